// Exchanges in words: a real on the wire shows as the shortest text that reads back as the same 32-bit value.
#include <gtest/gtest.h>

#include "buslink/big_endian.h"
#include "buslink/device_data_map.h"
#include "gauge/exchange_description.h"
#include "gauge/number_format.h"

namespace {

// One row gives the float put on the wire, the separator in force and the exact text expected, so
// the separator in the text must match the row's own.
struct RealCase {
    float value;
    QChar separator;
    const char *text;
};

class ExchangeRealTest : public ::testing::TestWithParam<RealCase> {
protected:
    // The separator is set outside the fixture and outlives a test, so each case sets its own
    // before any text is made.
    void SetUp() override { setDecimalSeparator(GetParam().separator); }
    // Without this, the row with the comma would leave it in force for later tests in the same
    // process.
    void TearDown() override { setDecimalSeparator(QChar('.')); }
};

// The CRC bytes at the end are not looked at.
ExchangeRecord readOf(std::uint8_t coefficient, float value) {
    ExchangeRecord r;
    r.request = {0xFA, BusFunction::ReadCoefficient, coefficient, 0, 0};
    r.answer = {0xFA, BusFunction::ReadCoefficient, 0, 0, 0, 0, 0, 0};
    // The value fills bytes 2 to 5, after address and function, most significant byte first: 16.0F
    // goes in as 41 80 00 00.
    PutBigEndian32(&r.answer[2], value);
    return r;
}

ExchangeRecord writeOf(std::uint8_t coefficient, float value) {
    ExchangeRecord r;
    r.request = {0xFA, BusFunction::WriteCoefficient, coefficient, 0, 0, 0, 0, 0, 0};
    // A write carries the value in the request, one byte later than in a read's answer because the
    // coefficient number comes first: bytes 3 to 6.
    PutBigEndian32(&r.request[3], value);
    // The answer to a write holds no value, so the text can only come from the request.
    r.answer = {0xFA, BusFunction::WriteCoefficient, 0, 0};
    return r;
}

TEST_P(ExchangeRealTest, ReadAndWrittenRealsShowTheirShortestExactText) {
    const RealCase &c = GetParam();
    const QString text = QString::fromLatin1(c.text);
    EXPECT_EQ(exchangeMeaning(readOf(Coefficient::AdjustGain, c.value)),
              QStringLiteral("F30 coefficient 65 (adjust gain): read ") + text);
    EXPECT_EQ(exchangeMeaning(writeOf(Coefficient::AdjustZero, c.value)),
              QStringLiteral("F31 coefficient 64 (adjust zero): write ") + text);
    // The longer description is only searched for the value, which leaves the rest of its wording
    // free to change.
    EXPECT_TRUE(describeExchange(readOf(Coefficient::AdjustGain, c.value)).contains(QStringLiteral("read ") + text));
}

INSTANTIATE_TEST_SUITE_P(Values, ExchangeRealTest,
                         ::testing::Values(RealCase{1.2345F, '.', "1.2345"},    // not 1.23450005054474
                                           RealCase{0.1F, '.', "0.1"},          // not 0.100000001490116
                                           RealCase{-273.15F, '.', "-273.15"},  //
                                           RealCase{16.0F, '.', "16"},          //
                                           RealCase{3.0e-6F, '.', "3E-6"},      // the exponent as elsewhere
                                           RealCase{16777216.0F, '.', "16777216"},
                                           RealCase{0.30000001F, '.', "0.3"},   // the nearest float to 0.3
                                           RealCase{1.2345F, ',', "1,2345"}));  // the locale's separator

}  // namespace

/*
 * Presses Write on the form against a simulated gauge and checks the bytes that went over the
 * line, the messages and what the page shows afterwards. A test usually reads the gauge first,
 * clears the recorded traffic, changes a control and calls WriteButtonClick; writesOf then picks
 * the write requests out of the traffic, and they are compared with expectedWrites or factorWrite.
 * The Read has to come first because it fills the controls the Write sends. Since a Write is
 * followed by another Read, checks on controls after it see values that came back from the gauge.
 */
#include <gtest/gtest.h>

#include <map>

#include "buslink/big_endian.h"
#include "gauge/number_format.h"
#include "gauge/user_char_sets.h"
#include "sim/gauge_model.h"
#include "tests/support/form_fixture.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// The data bytes (after address and function) of every request from the first F101 or F31 to the last one.
std::vector<Bytes> writesOf(const SimulatedGauge &gauge) {
    // An entry starts at the function byte and drops the last two bytes of the request: {address,
    // 101, 17, 0, 127, 31, 0, 20, x, y} becomes {101, 17, 0, 127, 31, 0, 20}. So [0] is the
    // function and [1] the index or coefficient number. Repeated attempts appear as entries of
    // their own.
    std::vector<Bytes> out;
    for (const TrafficEntry &e : gauge.traffic()) {
        // With at least five bytes, two or more remain after the cut, so [1] of an entry can be
        // read without a further check.
        if (e.request.size() > 4 && (e.request[1] == 101 || e.request[1] == 31)) {
            out.emplace_back(e.request.begin() + 1, e.request.end() - 2);
        }
    }
    return out;
}

// User unit n has its factor in coefficient 111 + n, so units 1 to 5 use 112 to 116.
// factorWrite(1, 0x3DCCCCCD) gives {31, 112, 0x3D, 0xCC, 0xCC, 0xCD}.
Bytes factorWrite(int unit, std::uint32_t bits) {
    std::uint8_t b[4];
    PutBigEndian32(b, bits);
    return {31, static_cast<std::uint8_t>(111 + unit), b[0], b[1], b[2], b[3]};
}

// The write of index 7 (types 1, 2) or 17 after a read of each type's preset, worked out by hand from the presets
// (index 7 = {0, 63, 0, 0, 30}; index 17 = {0, 127, 31, 0, 20}; index 15 d2 = 5 on type 6): start-up unit, LockFun2,
// LockFun3 (0 on types 3 and 5, index 15's on type 6, 255 with LockFun2 on types 11 and 12), 0, minutes.
// Types 7 and 9 write neither index.
const std::map<int, Bytes> kFlagWrites{
    {1, {101, 7, 0, 63, 0, 0, 30}},      {2, {101, 7, 0, 63, 0, 0, 30}},     {3, {101, 17, 0, 127, 0, 0, 20}},
    {4, {101, 17, 0, 127, 31, 0, 20}},   {5, {101, 17, 0, 127, 0, 0, 20}},   {6, {101, 17, 0, 127, 5, 0, 20}},
    {8, {101, 17, 0, 127, 31, 0, 20}},   {10, {101, 17, 0, 127, 31, 0, 20}}, {11, {101, 17, 0, 255, 255, 0, 20}},
    {12, {101, 17, 0, 255, 255, 0, 20}},
};

// What a write sends after a read of the preset gauge of this type.
std::vector<Bytes> expectedWrites(int type) {
    // The order is part of the expectation: the flag write first, then factor and characters of
    // unit 1, of unit 2 and so on. That makes 11 entries, or 10 on types 7 and 9, which have no
    // flag write.
    const GaugeModel m = gaugePreset(type);
    std::vector<Bytes> out;
    if (const auto flags = kFlagWrites.find(type); flags != kFlagWrites.end()) {
        out.push_back(flags->second);
    }
    const CharAlphabet &alphabet = type == 10 ? extendedAlphabet() : standardAlphabet();
    for (int n = 1; n <= 5; ++n) {
        const std::uint32_t bits = m.coefficients.at(static_cast<std::uint8_t>(111 + n));
        // Two bit patterns mean that a unit is not in use, and on type 9 no unit counts as used.
        // Whichever applies, all ones are sent, so a stored 0xFEFFFFFF is expected to come back as
        // 0xFFFFFFFF.
        const bool inUse = type != 9 && bits != 0xFFFFFFFFU && bits != 0xFEFFFFFFU;
        out.push_back(factorWrite(n, inUse ? bits : 0xFFFFFFFFU));
        Bytes chars{101, static_cast<std::uint8_t>(8 + n)};
        for (int c = 0; c < 4; ++c) {
            const std::uint8_t b = m.indexes.at(static_cast<std::uint8_t>(8 + n))[static_cast<std::size_t>(c)];
            // The byte takes the way it takes through the page, into a list position and back. One
            // that the alphabet lacks therefore changes: in the standard alphabet 0 lands on
            // position 35 and is sent as that entry's character.
            chars.push_back(charOfListPosition(alphabet.bytes, charListPosition(alphabet.bytes, alphabet.count, b)));
        }
        chars.push_back(0);
        out.push_back(chars);
    }
    return out;
}

class WriteEveryTypeTest : public FormFixture, public ::testing::WithParamInterface<int> {};

TEST_P(WriteEveryTypeTest, WritesWhatThePageShowsAndReadsItBack) {
    const int type = GetParam();
    useGauge(type);
    selectPort(3);
    read();
    // Cleared after the Read, so that front() below is the first request of the Write itself.
    gauge.clearTraffic();
    progress.clear();
    form().WriteButtonClick();

    EXPECT_EQ(writesOf(gauge), expectedWrites(type));
    ASSERT_FALSE(gauge.traffic().empty());
    EXPECT_EQ(gauge.traffic().front().request[1], 48);  // identified again first
    const QStringList reset{"Make Power-On-Reset to activate the changes"};
    EXPECT_EQ(host.messages, type == 1 || type == 2 ? reset : QStringList());
    EXPECT_EQ(form().LabelReadyBusyError->text(), "Ready");
    EXPECT_TRUE(form().Units->WriteButton->isEnabled());
    // The Read that follows brings the General page to the front.
    EXPECT_EQ(form().TabSheets->currentWidget(), form().General);
    // Function 48 is expected twice: once when the Write identifies the gauge, once in the Read
    // after it.
    const std::size_t reads = static_cast<std::size_t>(std::count_if(
        gauge.traffic().begin(), gauge.traffic().end(), [](const TrafficEntry &e) { return e.request[1] == 48; }));
    EXPECT_EQ(reads, 2U);
    EXPECT_EQ(gauge.traffic().back().request[2], 13);  // the Read ran to its end
    // One progress step per exchange, except before the characters of user units 1 and 4.
    const int steps = static_cast<int>(expectedWrites(type).size()) - 2 + 2;  // identification's two steps
    EXPECT_EQ(progress[static_cast<std::size_t>(steps)], 1 + steps);
}

INSTANTIATE_TEST_SUITE_P(Types, WriteEveryTypeTest, ::testing::Range(1, 13));

using WriteTest = FormFixture;

// Two tests share this table: one checks minutes through a whole Write, the other checks cleaned
// by calling CheckFloat alone.
struct PowerDownCase {
    const char *text;
    const char *cleaned;
    int minutes;  // -1: "Error PowerDown"
};

class PowerDownTest : public FormFixture, public ::testing::WithParamInterface<PowerDownCase> {};

TEST_P(PowerDownTest, CleansTheTextAndLimitsTheMinutes) {
    selectPort(3);
    read();
    gauge.clearTraffic();
    host.messages.clear();
    form().Units->EditAusschaltenNach->setText(GetParam().text);
    form().WriteButtonClick();
    const std::vector<Bytes> writes = writesOf(gauge);
    // A delay that cannot be used must stop the Write before its first write request, not just
    // skip the flag write.
    if (GetParam().minutes < 0) {
        EXPECT_EQ(host.messages, QStringList{"Error PowerDown"});
        EXPECT_TRUE(writes.empty());
    } else {
        ASSERT_FALSE(writes.empty());
        // The first write is the flag write, whose last byte holds the minutes: {101, 17, 0, 127,
        // 31, 0, 20} has 20 at [6].
        EXPECT_EQ(writes.front()[6], GetParam().minutes);
    }
}

// Whole numbers are limited to 5 to 255, so "3" gives 5 and "300" gives 255. Cleaning drops the
// minus and the E, which turns "1E3" into 13, but a remaining separator is an error. 2147483647 is
// the largest signed 32-bit value and is still limited to 255; one more is an error.
INSTANTIATE_TEST_SUITE_P(Table, PowerDownTest,
                         ::testing::Values(PowerDownCase{"12", "12", 12}, PowerDownCase{"3", "3", 5},
                                           PowerDownCase{"", "0", 5}, PowerDownCase{"abc", "0", 5},
                                           PowerDownCase{"-7", "7", 7}, PowerDownCase{"1E3", "13", 13},
                                           PowerDownCase{"300", "300", 255}, PowerDownCase{"12.5", "12.5", -1},
                                           PowerDownCase{"12,5", "12.5", -1}, PowerDownCase{"1.2.3", "1.23", -1},
                                           PowerDownCase{"2147483648", "2147483648", -1},
                                           PowerDownCase{"2147483647", "2147483647", 255}));

TEST_P(PowerDownTest, CheckFloatKeepsDigitsAndTheFirstSeparator) {
    QString text = GetParam().text;
    form().CheckFloat(text);
    EXPECT_EQ(text, GetParam().cleaned);
}

TEST_F(WriteTest, CheckFloatUsesTheLocalesSeparator) {
    // The first point becomes the locale's comma and the second is dropped, so "1.5.3" ends as
    // "1,53".
    setDecimalSeparator(QChar(','));
    QString text = "1.5.3";
    form().CheckFloat(text);
    EXPECT_EQ(text, "1,53");
}

TEST_F(WriteTest, AnotherGaugeAttachedIsNotWritten) {
    selectPort(3);
    read();
    useGauge(1);  // another gauge on the same port
    form().WriteButtonClick();
    EXPECT_EQ(host.messages, QStringList{"Error: Device changed"});
    EXPECT_TRUE(writesOf(gauge).empty());
    EXPECT_EQ(form().DeviceType, 1);  // and the Read that follows shows it
    EXPECT_EQ(form().LabelTyp->text(), "Tarn1 / Tarn2");
}

TEST_F(WriteTest, UserUnitNotInUseIsWrittenAsAllOnes) {
    selectPort(3);
    read();
    checkBox(15)->setChecked(false);  // its edit still shows 100000.00000
    gauge.clearTraffic();
    form().WriteButtonClick();
    // Entry 0 is the flag write, so entry 1 is the factor of user unit 1.
    EXPECT_EQ(writesOf(gauge)[1], factorWrite(1, 0xFFFFFFFFU));
    EXPECT_FALSE(checkBox(15)->isChecked());
    EXPECT_EQ(edit(4)->text(), "");
}

TEST_F(WriteTest, ExtendedAlphabetsLastEntryIsSentAsZero) {
    useGauge(10);
    selectPort(3);
    read();
    // Position 66 is the entry that stands for byte 0, and -1 is a list with nothing selected;
    // both must be sent as 0.
    comboBox(2)->setCurrentIndex(66);
    comboBox(3)->setCurrentIndex(-1);
    gauge.clearTraffic();
    form().WriteButtonClick();
    const Bytes chars = writesOf(gauge)[2];
    EXPECT_EQ(chars[1], 9);
    EXPECT_EQ(chars[2], 0);
    EXPECT_EQ(chars[3], 0);
}

TEST_F(WriteTest, FactorIsWrittenAsTheNearestSingle) {
    selectPort(3);
    read();
    edit(4)->setText("0.10000");
    gauge.clearTraffic();
    form().WriteButtonClick();
    // 0.1 has no exact binary form; 0x3DCCCCCD is the closest single, and with five decimals it
    // reads back as 0.10000.
    EXPECT_EQ(writesOf(gauge)[1], factorWrite(1, 0x3DCCCCCDU));
    EXPECT_EQ(edit(4)->text(), "0.10000");
}

TEST_F(WriteTest, FactorThatIsNoNumberSendsNothing) {
    // "1E39" is a number but exceeds the range of a single, about 3.4E38. "1,5" fails because the
    // separator here is the point.
    for (const char *bad : {"", "-", "E", "abc", "1E39", "1,5"}) {
        SCOPED_TRACE(bad);
        selectPort(3);
        read();
        host.messages.clear();
        gauge.clearTraffic();
        edit(5)->setText(bad);
        form().WriteButtonClick();
        ASSERT_EQ(host.messages.size(), 1);
        EXPECT_TRUE(host.messages.front().startsWith("The factor of user unit 2 is not a number"));
        EXPECT_TRUE(writesOf(gauge).empty());
        EXPECT_FALSE(form().PortOpen);
        EXPECT_TRUE(form().ReadButton->isEnabled());
        EXPECT_EQ(gauge.traffic().back().request[1], 100);  // the Read ran after it
    }
}

TEST_F(WriteTest, FailedWriteStopsAtTheFirstFinalFailure) {
    selectPort(3);
    read();
    gauge.clearTraffic();
    // Index 10 holds the characters of user unit 2. The rule has no "at", so the repeat fails as
    // well, and nothing for units 3 to 5 may follow.
    gauge.addFault(*FaultRule::parse("exception function=101 item=10 code=2"));
    form().WriteButtonClick();
    EXPECT_EQ(host.messages, QStringList{QString::fromUtf8("Communication-Error.  N\u00B0 101  Code 2")});
    const std::vector<Bytes> writes = writesOf(gauge);
    ASSERT_EQ(writes.size(), 6U);  // index 17, 112, 9, 113, index 10 twice
    EXPECT_EQ(writes[4][1], 10);
    EXPECT_EQ(writes[5][1], 10);
    EXPECT_TRUE(form().Units->WriteButton->isEnabled());

    host.messages.clear();
    gauge.clearFaults();
    // A gauge that stays silent is reported with code -4, whereas the exception above passes on
    // the gauge's own code 2.
    gauge.addFault(*FaultRule::parse("silence function=31 item=112"));
    form().WriteButtonClick();
    EXPECT_EQ(host.messages, QStringList{QString::fromUtf8("Communication-Error.  N\u00B0 31  Code -4")});
}

TEST_F(WriteTest, RetryOfAWriteCountsAsSuccess) {
    selectPort(3);
    read();
    // With at=1 only the first attempt is disturbed; the second goes through, and no message may
    // appear.
    gauge.addFault(*FaultRule::parse("flipbit function=101 item=17 at=1"));
    form().WriteButtonClick();
    EXPECT_TRUE(host.messages.isEmpty());
}

}  // namespace

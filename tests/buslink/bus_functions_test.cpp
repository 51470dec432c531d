#include <gtest/gtest.h>

#include <functional>

#include "buslink/big_endian.h"
#include "buslink/bus_link.h"
#include "buslink/device_data_map.h"
#include "tests/support/bus_fixture.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

struct WrapperCase {
    const char *name;
    std::function<BusResult(BusLink &)> call;
    Bytes request;  // without CRC
    int readCount;  // (L + 2) + (A + 2)
};

class BusFunctionRequestTest : public BusFixture, public ::testing::WithParamInterface<WrapperCase> {};

TEST_P(BusFunctionRequestTest, SendsItsRequestAndReadsItsLength) {
    openPort();
    EXPECT_EQ(GetParam().call(bus), 0);
    EXPECT_EQ(lastRequest(), withCrc(GetParam().request));
    EXPECT_EQ(line->lastReadCount, GetParam().readCount);
}

std::uint8_t b1, b2, b3, b4, b5, b6;
float real;
std::int32_t integer;

INSTANTIATE_TEST_SUITE_P(
    Table, BusFunctionRequestTest,
    ::testing::Values(
        WrapperCase{"F30", [](BusLink &bus) { return bus.BusF30(250, 80, real); }, {0xFA, 0x1E, 0x50}, 13},
        WrapperCase{"F31",
                    [](BusLink &bus) { return bus.BusF31(250, 64, 1.0F); },
                    {0xFA, 0x1F, 0x40, 0x3F, 0x80, 0x00, 0x00},
                    14},
        WrapperCase{"F48", [](BusLink &bus) { return bus.BusF48(250, b1, b2, b3, b4, b5, b6); }, {0xFA, 0x30}, 14},
        WrapperCase{"F48WithCode",
                    [](BusLink &bus) { return bus.BusF48WithCode(250, b1, b2, b3, b4, b5, b6); },
                    {0xFA, 0x30, kServiceWriteCode[0], kServiceWriteCode[1]},
                    16},
        WrapperCase{"F69", [](BusLink &bus) { return bus.BusF69(250, integer); }, {0xFA, 0x45}, 12},
        WrapperCase{"F73", [](BusLink &bus) { return bus.BusF73(250, 2, real, b1); }, {0xFA, 0x49, 0x02}, 14},
        WrapperCase{"F95",
                    [](BusLink &bus) { return bus.BusF95(250, 1, 0.0F); },
                    {0xFA, 0x5F, 0x01, 0x00, 0x00, 0x00, 0x00},
                    14},
        WrapperCase{
            "F100", [](BusLink &bus) { return bus.BusF100(250, 2, b1, b2, b3, b4, b5); }, {0xFA, 0x64, 0x02}, 14},
        WrapperCase{"F101",
                    [](BusLink &bus) { return bus.BusF101(250, 9, 'h', 'P', 'A', 0xB0, 0); },
                    {0xFA, 0x65, 0x09, 'h', 'P', 'A', 0xB0, 0x00},
                    15}),
    [](const auto &info) { return std::string(info.param.name); });

using BusFunctionTest = BusFixture;

TEST_F(BusFunctionTest, IdentificationRequestIsExactlyFA300443) {
    openPort();
    std::uint8_t d[6];
    ASSERT_EQ(bus.BusF48(250, d[0], d[1], d[2], d[3], d[4], d[5]), 0);
    EXPECT_EQ(lastRequest(), (Bytes{0xFA, 0x30, 0x04, 0x43}));
    EXPECT_EQ(Bytes(d, d + 6), (Bytes{10, 5, 13, 30, 0, 0}));
}

TEST_F(BusFunctionTest, ReadsDecodeTheAnswer) {
    gauge.model().serialNumber = -123456;
    gauge.model().channels[Channel::P2] = {2.75F, 7};
    gauge.model().indexes[ConfigIndex::ChannelFlags] = {0x02, 0x08, 3, 4, 5};
    openPort();

    float value = 0;
    ASSERT_EQ(bus.BusF30(250, Coefficient::PressureRangeMax, value), 0);
    EXPECT_EQ(value, 16.0F);

    std::int32_t serial = 0;
    ASSERT_EQ(bus.BusF69(250, serial), 0);
    EXPECT_EQ(serial, -123456);

    std::uint8_t status = 0;
    ASSERT_EQ(bus.BusF73(250, Channel::P2, value, status), 0);
    EXPECT_EQ(value, 2.75F);
    EXPECT_EQ(status, 7);

    std::uint8_t d[5];
    ASSERT_EQ(bus.BusF100(250, ConfigIndex::ChannelFlags, d[0], d[1], d[2], d[3], d[4]), 0);
    EXPECT_EQ(Bytes(d, d + 5), (Bytes{0x02, 0x08, 3, 4, 5}));
}

TEST_F(BusFunctionTest, WritesReachTheGauge) {
    openPort();
    ASSERT_EQ(bus.BusF31(250, Coefficient::userUnitFactor(3), 0.1F), 0);
    EXPECT_EQ(gauge.model().coefficients.at(112 + 2), 0x3DCCCCCDU);
    ASSERT_EQ(bus.BusF101(250, ConfigIndex::Display, 1, 2, 3, 0, 30), 0);
    EXPECT_EQ(gauge.model().indexes.at(17), (ConfigBytes{1, 2, 3, 0, 30}));
}

TEST_F(BusFunctionTest, ExceptionAnswerToAWriteGivesItsCode) {
    openPort();
    // Five bytes with function byte 0x9F, as long as a normal F31 answer.
    gauge.addFault(*FaultRule::parse("exception function=31 code=3"));
    EXPECT_EQ(bus.BusF31(250, Coefficient::AdjustGain, 1.0F), 3);
    EXPECT_EQ(gauge.traffic().back().answer.size(), 5U);
    EXPECT_EQ(gauge.traffic().back().answer[1], 0x9F);
}

TEST_F(BusFunctionTest, OutputsKeepTheirValuesOnFailure) {
    openPort();
    gauge.addFault(*FaultRule::parse("exception code=2"));
    float value = -7.0F;
    std::uint8_t status = 9;
    EXPECT_EQ(bus.BusF73(250, Channel::P1, value, status), 2);
    EXPECT_EQ(value, -7.0F);
    EXPECT_EQ(status, 9);

    EXPECT_EQ(bus.BusF30(250, Coefficient::AdjustZero, value), 2);
    EXPECT_EQ(value, -7.0F);

    std::int32_t serial = 42;
    EXPECT_EQ(bus.BusF69(250, serial), 2);
    EXPECT_EQ(serial, 42);

    std::uint8_t d[6] = {1, 2, 3, 4, 5, 6};
    EXPECT_EQ(bus.BusF48(250, d[0], d[1], d[2], d[3], d[4], d[5]), 2);
    EXPECT_EQ(bus.BusF48WithCode(250, d[0], d[1], d[2], d[3], d[4], d[5]), 2);
    EXPECT_EQ(bus.BusF100(250, 2, d[0], d[1], d[2], d[3], d[4]), 2);
    EXPECT_EQ(Bytes(d, d + 6), (Bytes{1, 2, 3, 4, 5, 6}));
}

TEST_F(BusFunctionTest, LinkFailureKeepsOutputsToo) {
    openPort();
    gauge.addFault(*FaultRule::parse("flipbit"));
    std::uint8_t d[5] = {7, 7, 7, 7, 7};
    EXPECT_EQ(bus.BusF100(250, 2, d[0], d[1], d[2], d[3], d[4]), BusCode::BadAnswer);
    EXPECT_EQ(Bytes(d, d + 5), (Bytes{7, 7, 7, 7, 7}));
}

}  // namespace

/*
 * Feeds raw request frames straight to a SimulatedGauge, with no serial line or bus between, and
 * checks its replies, its model and its traffic log. request() builds the frames and adds the CRC.
 * Each test makes its own gauge from a preset, so writes and faults don't carry over from one test
 * to the next. Faults and framing are checked by tables, where a new case is one more row.
 */
#include <gtest/gtest.h>

#include <set>

#include "buslink/device_data_map.h"
#include "sim/simulated_gauge.h"
#include "tests/support/bus_fixture.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes request(std::uint8_t function, std::vector<std::uint8_t> data = {}, std::uint8_t address = 250) {
    Bytes frame{address, function};
    frame.insert(frame.end(), data.begin(), data.end());
    return withCrc(frame);
}

// A refusal carries the function with its top bit set (100, or 0x64, comes back as 0xE4), so
// comparing byte 1 tells a real answer from an exception. The size is tested first, which keeps an
// empty answer from being indexed.
bool answered(SimulatedGauge &gauge, const Bytes &req) {
    const LineReply reply = gauge.handle(req);
    return reply.echo && reply.answer.size() > 2 && reply.answer[1] == req[1];
}

// Every preset answers everything the program reads from a gauge of its type.
TEST(SimulatedGaugePresets, AnswerTheWholeReadoutOfTheirType) {
    for (int type = kFirstDeviceType; type <= kLastDeviceType; ++type) {
        SCOPED_TRACE("device type " + std::to_string(type));
        SimulatedGauge gauge(gaugePreset(type));
        const GaugeModel &m = gauge.model();
        EXPECT_TRUE(answered(gauge, request(BusFunction::Identify)));
        EXPECT_TRUE(answered(gauge, request(BusFunction::ReadSerialNumber)));
        for (std::uint8_t c : {80, 81, 86, 87, 52, 64, 65, 112, 113, 114, 115, 116}) {
            EXPECT_TRUE(answered(gauge, request(BusFunction::ReadCoefficient, {c}))) << int(c);
        }
        std::set<std::uint8_t> indexes{2, 9, 10, 11, 12, 13};
        if (type == 1 || type == 2) {
            indexes.insert({5, 7});
        } else if (type != 7 && type != 9) {
            indexes.insert({15, 17});
        }
        if (type == 8) {
            indexes.insert(18);
        }
        if (m.identity.deviceClass == DeviceClassCode::Tarn) {
            indexes.insert({0, 3, 4});
        } else {
            EXPECT_TRUE(answered(gauge, request(BusFunction::ReadCoefficient, {Coefficient::Resolution})));
        }
        for (std::uint8_t i : indexes) {
            EXPECT_TRUE(answered(gauge, request(BusFunction::ReadConfiguration, {i}))) << int(i);
        }
        // Channel n sits at bit n, and a bit in either of the first two flag bytes is enough: a
        // mask of 0x06 has channels 1 and 2 read. at() throws if a preset lacks this index, which
        // fails the test.
        const ConfigBytes &flags = m.indexes.at(ConfigIndex::ChannelFlags);
        const std::uint8_t mask = flags[0] | flags[1];
        EXPECT_NE(mask & ChannelBit::P1, 0);
        for (std::uint8_t channel = 1; channel <= 5; ++channel) {
            if ((mask & (1U << channel)) != 0) {
                EXPECT_TRUE(answered(gauge, request(BusFunction::ReadChannel, {channel}))) << int(channel);
            }
        }
        if (type == 8) {
            EXPECT_TRUE(answered(gauge, request(BusFunction::ReadChannel, {Channel::LeakTime})));
        }
    }
}

TEST(SimulatedGaugePresets, SerialNumbersDiffer) {
    std::set<std::int32_t> serials;
    for (int type = kFirstDeviceType; type <= kLastDeviceType; ++type) {
        serials.insert(gaugePreset(type).serialNumber);
    }
    // The set drops duplicates, so two presets sharing a serial number leave too few entries. The
    // 12 has to follow when a device type is added.
    EXPECT_EQ(serials.size(), 12U);
}

TEST(SimulatedGauge, RemembersWritesAndAnswersWithTheirItem) {
    SimulatedGauge gauge(gaugePreset(8));
    const LineReply write = gauge.handle(request(BusFunction::WriteConfiguration, {18, 0x0E, 0x8D, 0, 0, 0}));
    EXPECT_EQ(write.answer, withCrc({250, 101, 18}));
    const LineReply read = gauge.handle(request(BusFunction::ReadConfiguration, {18}));
    EXPECT_EQ(read.answer, withCrc({250, 100, 0x0E, 0x8D, 0, 0, 0}));

    // The check is on the raw 32 bits: four 0xFF bytes taken as an IEEE float are a NaN, which is
    // unequal even to itself.
    gauge.handle(request(BusFunction::WriteCoefficient, {116, 0xFF, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(gauge.model().coefficients.at(116), 0xFFFFFFFFU);
}

// Each refusal is the function plus 0x80, then a code: 2 for an item the gauge lacks, 1 for a
// function it doesn't know, 3 for a request whose length or content doesn't fit. Coefficient 80
// read with a surplus zero byte gives 0x1E + 0x80 = 0x9E and code 3.
TEST(SimulatedGauge, RefusesWhatItDoesNotHave) {
    SimulatedGauge gauge(gaugePreset(1));
    EXPECT_EQ(gauge.handle(request(BusFunction::ReadConfiguration, {99})).answer, withCrc({250, 0xE4, 2}));
    EXPECT_EQ(gauge.handle(request(BusFunction::WriteCoefficient, {200, 0, 0, 0, 0})).answer, withCrc({250, 0x9F, 2}));
    EXPECT_EQ(gauge.handle(request(0x11)).answer, withCrc({250, 0x91, 1}));
    EXPECT_EQ(gauge.handle(request(BusFunction::ReadCoefficient, {80, 0})).answer, withCrc({250, 0x9E, 3}));
    EXPECT_EQ(gauge.handle(request(BusFunction::Command, {2, 0, 0, 0, 0})).answer, withCrc({250, 0xDF, 3}));
}

TEST(SimulatedGauge, StaysSilentToGarbledOrForeignRequests) {
    SimulatedGauge gauge(gaugePreset(1));
    Bytes garbled = request(BusFunction::Identify);
    // An Identify request is four bytes long, so this hits the second CRC byte and leaves address
    // and function intact.
    garbled[3] ^= 1;
    EXPECT_TRUE(gauge.handle(garbled).answer.empty());
    EXPECT_TRUE(gauge.handle(request(BusFunction::Identify, {}, 17)).answer.empty());
    EXPECT_TRUE(gauge.handle(Bytes{0xFA}).answer.empty());

    // A request to address 0 is carried out without an answer.
    EXPECT_TRUE(gauge.handle(request(BusFunction::WriteCoefficient, {64, 0x3F, 0x80, 0, 0}, 0)).answer.empty());
    EXPECT_EQ(gauge.model().coefficient(64), 1.0F);
    // Unanswered requests are logged too: the garbled one, the foreign one, the lone byte and the
    // one to address 0.
    EXPECT_EQ(gauge.traffic().size(), 4U);
}

struct FaultCase {
    const char *rule;
    bool echo;
    Bytes answer;
    int delayMs;
};

class SimulatedGaugeFaultTest : public ::testing::TestWithParam<FaultCase> {};

const Bytes kIdentity = withCrc({250, 48, 7, 0, 9, 5, 0, 0});

// Works on a frame that already has its CRC, so the result no longer matches its checksum. At
// index 4 of kIdentity the 9 becomes 8.
Bytes flipLowestBit(Bytes b, std::size_t at) {
    b[at] ^= 1;
    return b;
}

TEST_P(SimulatedGaugeFaultTest, ChangesWhatComesBack) {
    SimulatedGauge gauge(gaugePreset(1));
    gauge.addFault(*FaultRule::parse(GetParam().rule));
    const LineReply reply = gauge.handle(request(BusFunction::Identify));
    EXPECT_EQ(reply.echo, GetParam().echo);
    EXPECT_EQ(reply.answer, GetParam().answer);
    EXPECT_EQ(reply.delayMs, GetParam().delayMs);
    EXPECT_FALSE(gauge.traffic().back().fault.empty());
}

// silence keeps the echo, noecho loses echo and answer. short cuts from the end: ten bytes less
// three leave seven, without the CRC and the last data byte.
INSTANTIATE_TEST_SUITE_P(Table, SimulatedGaugeFaultTest,
                         ::testing::Values(FaultCase{"silence", true, {}, 0}, FaultCase{"noecho", false, {}, 0},
                                           FaultCase{"flipbit bytes=4", true, flipLowestBit(kIdentity, 4), 0},
                                           FaultCase{"exception code=32", true, withCrc({250, 0xB0, 32}), 0},
                                           FaultCase{"exception code=4", true, withCrc({250, 0xB0, 4}), 0},
                                           FaultCase{"short bytes=3", true,
                                                     Bytes(kIdentity.begin(), kIdentity.end() - 3), 0},
                                           FaultCase{"delay ms=180", true, kIdentity, 180}));

// at=2 counts only requests that match both function and item. Index 15 is read first, so a count
// over all of function 100 would already fail the first read of 17. The later rule names neither
// item nor occurrence and silences coefficients 80 and 81 alike.
TEST(SimulatedGauge, FaultsApplyToTheirFunctionItemAndOccurrence) {
    SimulatedGauge gauge(gaugePreset(4));
    gauge.addFault(*FaultRule::parse("exception function=100 item=17 at=2 code=3"));
    const Bytes index17 = request(BusFunction::ReadConfiguration, {17});
    const Bytes index15 = request(BusFunction::ReadConfiguration, {15});
    EXPECT_TRUE(answered(gauge, index15));
    EXPECT_TRUE(answered(gauge, index17));  // first occurrence passes
    EXPECT_TRUE(answered(gauge, request(BusFunction::Identify)));
    EXPECT_EQ(gauge.handle(index17).answer, withCrc({250, 0xE4, 3}));  // the second fails
    EXPECT_TRUE(answered(gauge, index17));                             // and the third passes again
    gauge.clearFaults();
    gauge.addFault(*FaultRule::parse("silence function=30"));
    EXPECT_FALSE(answered(gauge, request(BusFunction::ReadCoefficient, {80})));
    EXPECT_FALSE(answered(gauge, request(BusFunction::ReadCoefficient, {81})));
    EXPECT_TRUE(answered(gauge, index15));
}

TEST(SimulatedGauge, SilenceMeansTheWriteWasNotHeard) {
    SimulatedGauge gauge(gaugePreset(4));
    gauge.addFault(*FaultRule::parse("silence"));
    gauge.handle(request(BusFunction::WriteConfiguration, {17, 9, 9, 9, 9, 9}));
    EXPECT_NE(gauge.model().indexes.at(17), (ConfigBytes{9, 9, 9, 9, 9}));
}

// length covers the whole frame with its CRC; 0 means more bytes are needed to tell, -1 a function
// the framing doesn't know.
struct FramingCase {
    Bytes bytes;
    int length;
};

class RequestFramingTest : public ::testing::TestWithParam<FramingCase> {};

TEST_P(RequestFramingTest, TellsTheFrameLength) {
    EXPECT_EQ(requestFrameLength(GetParam().bytes), GetParam().length);
}

// Function 0x1E takes one item, so 2 + 1 + 2 = 5 bytes; 0x1F adds a four-byte value and makes 9.
// 0x30 alone stays at 0, because the two bytes after it decide between the four-byte request and
// the six-byte one that starts with 'S', 'V'.
INSTANTIATE_TEST_SUITE_P(Table, RequestFramingTest,
                         ::testing::Values(FramingCase{{}, 0}, FramingCase{{0xFA}, 0}, FramingCase{{0xFA, 0x30}, 0},
                                           FramingCase{{0xFA, 0x30, 0x04, 0x43}, 4},
                                           FramingCase{{0xFA, 0x30, 'S', 'V'}, 6}, FramingCase{{0xFA, 0x1E}, 5},
                                           FramingCase{{0xFA, 0x1F}, 9}, FramingCase{{0xFA, 0x45}, 4},
                                           FramingCase{{0xFA, 0x49}, 5}, FramingCase{{0xFA, 0x5F}, 9},
                                           FramingCase{{0xFA, 0x64}, 5}, FramingCase{{0xFA, 0x65}, 10},
                                           FramingCase{{0xFA, 0x12}, -1}));

}  // namespace

#include <gtest/gtest.h>

#include <array>
#include <random>
#include <set>
#include <tuple>

#include "buslink/bus_crc.h"
#include "buslink/bus_link.h"
#include "buslink/exchange_observer.h"
#include "tests/support/bus_fixture.h"
#include "tests/support/scripted_line.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

const Bytes kIdentifyEcho{0xFA, 0x30, 0x04, 0x43};

Bytes concat(Bytes a, const Bytes &b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

struct AnswerCase {
    const char *name;
    Bytes reply;  // everything the line gives back, echo included
    BusResult expected;
};

class BusExchangeAnswerTest : public BusFixture, public ::testing::WithParamInterface<AnswerCase> {};

// The identification exchange: request FA 30, answer of 8 bytes plus CRC.
TEST_P(BusExchangeAnswerTest, TurnsEveryAnswerIntoItsResultCode) {
    auto scripted = std::make_unique<ScriptedLine>();
    ScriptedLine *l = scripted.get();
    l->reply = GetParam().reply;
    useLine(std::move(scripted));
    openPort();

    std::array<std::uint8_t, 14> buffer{0xFA, 0x30};
    EXPECT_EQ(bus.BusExchange(buffer, 2, 8), GetParam().expected);
    EXPECT_EQ(l->written, kIdentifyEcho);
    EXPECT_EQ(l->lastReadCount, 14);
    EXPECT_EQ(clock.waits(), std::vector<int>{1});  // answer checks return without waiting
}

const Bytes kGoodAnswer = withCrc({0xFA, 0x30, 7, 1, 9, 5, 0, 0});

Bytes flipped(Bytes b, std::size_t at) {
    b[at] ^= 0x10;
    return b;
}

INSTANTIATE_TEST_SUITE_P(
    Table, BusExchangeAnswerTest,
    ::testing::Values(
        AnswerCase{"WellFormed", concat(kIdentifyEcho, kGoodAnswer), 0},
        AnswerCase{"EchoOnly", kIdentifyEcho, BusCode::NoAnswer}, AnswerCase{"Nothing", {}, BusCode::NoAnswer},
        AnswerCase{"PartOfTheEcho", {0xFA, 0x30}, BusCode::NoAnswer},
        AnswerCase{"OneByteAfterEcho", concat(kIdentifyEcho, {0xFA}), BusCode::BadAnswer},
        AnswerCase{"FourBytesAfterEcho", concat(kIdentifyEcho, {0xFA, 0x30, 0x01, 0x02}), BusCode::BadAnswer},
        AnswerCase{"FlippedBit", concat(kIdentifyEcho, flipped(kGoodAnswer, 4)), BusCode::BadAnswer},
        AnswerCase{"FlippedCrc", concat(kIdentifyEcho, flipped(kGoodAnswer, 9)), BusCode::BadAnswer},
        AnswerCase{"ExceptionTwo", concat(kIdentifyEcho, {0xFA, 0xB0, 0x02, 0xF0, 0xA5}), 2},
        AnswerCase{"ExceptionOne", concat(kIdentifyEcho, withCrc({0xFA, 0xB0, 1})), 1},
        AnswerCase{"ExceptionThree", concat(kIdentifyEcho, withCrc({0xFA, 0xB0, 3})), 3},
        AnswerCase{"ExceptionThirtyTwo", concat(kIdentifyEcho, withCrc({0xFA, 0xB0, 32})), 32},
        AnswerCase{"ExceptionFour", concat(kIdentifyEcho, withCrc({0xFA, 0xB0, 4})), BusCode::BadAnswer},
        AnswerCase{"ExceptionZero", concat(kIdentifyEcho, withCrc({0xFA, 0xB0, 0})), BusCode::BadAnswer},
        // Five bytes with the plain function code are an answer, not an exception.
        AnswerCase{"FiveBytePlainAnswer", concat(kIdentifyEcho, withCrc({0xFA, 0x30, 2})), 0},
        // Shorter than expected but well formed: a success; neither address nor echo is compared.
        AnswerCase{"ShortButValid", concat(kIdentifyEcho, withCrc({0x01, 0x30, 7, 1})), 0},
        AnswerCase{"GarbledEcho", concat({0x00, 0x00, 0x00, 0x00}, kGoodAnswer), 0},
        // The exception test compares with the echoed function code, not the one sent.
        AnswerCase{"ExceptionOfOtherEcho", concat({0xFA, 0x31, 0x04, 0x43}, withCrc({0xFA, 0xB1, 2})), 2}),
    [](const auto &info) { return std::string(info.param.name); });

using BusExchangeTest = BusFixture;

TEST_F(BusExchangeTest, SilentGaugeGivesNoAnswerAfterTheReadTimeoutOnly) {
    openPort();
    gauge.addFault(*FaultRule::parse("silence"));
    std::array<std::uint8_t, 14> buffer{0xFA, 0x30};
    const std::int64_t before = clock.nowMs();
    EXPECT_EQ(bus.BusExchange(buffer, 2, 8), BusCode::NoAnswer);
    EXPECT_EQ(clock.nowMs() - before, 1 + 200);  // the pre-write wait, then the read timeout
    EXPECT_EQ(clock.waits(), std::vector<int>{1});
}

TEST_F(BusExchangeTest, NoEchoNoAnswerGivesNoAnswer) {
    openPort();
    gauge.addFault(*FaultRule::parse("noecho"));
    std::array<std::uint8_t, 14> buffer{0xFA, 0x30};
    EXPECT_EQ(bus.BusExchange(buffer, 2, 8), BusCode::NoAnswer);
}

TEST_F(BusExchangeTest, NoPortOpenFailsAfterOneAnswerTimeout) {
    bus.SetBusTimeout(300);
    std::array<std::uint8_t, 14> buffer{0xFA, 0x30};
    EXPECT_EQ(bus.BusExchange(buffer, 2, 8), BusCode::PortError);
    EXPECT_EQ(clock.waits(), std::vector<int>{300});
    EXPECT_TRUE(gauge.traffic().empty());
}

struct LineFailureCase {
    const char *name;
    void (*breakLine)(SimulatedLine::LineFaults &);
    BusResult expected;
    std::vector<int> waits;
    bool requestSent;
};

class BusExchangeLineFailureTest : public BusFixture, public ::testing::WithParamInterface<LineFailureCase> {};

TEST_P(BusExchangeLineFailureTest, WaitsOneAnswerTimeoutAndReportsTheStep) {
    openPort();
    GetParam().breakLine(line->faults);
    std::array<std::uint8_t, 14> buffer{0xFA, 0x30};
    EXPECT_EQ(bus.BusExchange(buffer, 2, 8), GetParam().expected);
    EXPECT_EQ(clock.waits(), GetParam().waits);
    EXPECT_EQ(!gauge.traffic().empty(), GetParam().requestSent);
}

INSTANTIATE_TEST_SUITE_P(
    Table, BusExchangeLineFailureTest,
    ::testing::Values(
        LineFailureCase{"ErrorState", [](auto &f) { f.clearError = true; }, BusCode::PortError, {200}, false},
        LineFailureCase{"Purge", [](auto &f) { f.purge = true; }, BusCode::PortError, {200}, false},
        LineFailureCase{"ShortWrite", [](auto &f) { f.writeShortBy = 1; }, BusCode::WriteFailed, {1, 200}, true},
        LineFailureCase{"Read", [](auto &f) { f.read = true; }, BusCode::ReadFailed, {1, 200}, true}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(BusExchangeTest, RequestToAddressZeroReadsNothingAndWaits) {
    auto scripted = std::make_unique<ScriptedLine>();
    ScriptedLine *l = scripted.get();
    useLine(std::move(scripted));
    openPort();
    bus.SetBusTimeout(250);  // the wait follows the current answer timeout
    std::array<std::uint8_t, 14> buffer{0x00, 0x30};
    EXPECT_EQ(bus.BusExchange(buffer, 2, 8), BusCode::Broadcast);
    EXPECT_EQ(l->lastReadCount, -1);
    EXPECT_EQ(clock.waits(), (std::vector<int>{1, 250}));
}

TEST_F(BusExchangeTest, LeavesEchoAndAnswerInTheBuffer) {
    openPort();
    std::array<std::uint8_t, 14> buffer{0xFA, 0x30};
    ASSERT_EQ(bus.BusExchange(buffer, 2, 8), 0);
    const Bytes expected = concat(kIdentifyEcho, withCrc({0xFA, 0x30, 10, 5, 13, 30, 0, 0}));
    EXPECT_EQ(Bytes(buffer.begin(), buffer.end()), expected);
}

class RecordingObserver : public ExchangeObserver {
public:
    void exchanged(const ExchangeRecord &record) override { records.push_back(record); }
    std::vector<ExchangeRecord> records;
};

// The observer sees each exchange with what came back and how it ended; detached, it sees nothing more.
TEST_F(BusExchangeTest, ObserverSeesEveryExchange) {
    gauge.model().serialNumber = 0x01020304;
    openPort();
    RecordingObserver observer;
    bus.setObserver(&observer);
    std::int32_t serial = 0;
    ASSERT_EQ(bus.BusF69(250, serial), 0);
    gauge.addFault(*FaultRule::parse("silence function=69 at=1"));
    gauge.addFault(*FaultRule::parse("noecho function=69 at=2"));
    gauge.addFault(*FaultRule::parse("flipbit function=69 at=3 bytes=2"));
    EXPECT_EQ(bus.BusF69(250, serial), BusCode::NoAnswer);
    EXPECT_EQ(bus.BusF69(250, serial), BusCode::NoAnswer);
    EXPECT_EQ(bus.BusF69(250, serial), BusCode::BadAnswer);
    bus.setObserver(nullptr);
    EXPECT_EQ(bus.BusF69(250, serial), 0);

    ASSERT_EQ(observer.records.size(), 4U);
    const Bytes request = withCrc({0xFA, 0x45});
    const Bytes answer = withCrc({0xFA, 0x45, 1, 2, 3, 4});
    Bytes flipped = answer;
    flipped[2] ^= 0x01;
    const std::vector<std::tuple<EchoVerdict, Bytes, BusResult>> expected{
        {EchoVerdict::Complete, answer, 0},
        {EchoVerdict::Complete, {}, BusCode::NoAnswer},
        {EchoVerdict::Missing, {}, BusCode::NoAnswer},
        {EchoVerdict::Complete, flipped, BusCode::BadAnswer},
    };
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const ExchangeRecord &r = observer.records[i];
        EXPECT_EQ(r.request, request) << i;
        EXPECT_EQ(r.echo, std::get<0>(expected[i])) << i;
        EXPECT_EQ(r.answer, std::get<1>(expected[i])) << i;
        EXPECT_EQ(r.result, std::get<2>(expected[i])) << i;
        EXPECT_GE(r.endMs - r.startMs, 1) << i;  // the wait before the write at least
    }
    // A silent gauge keeps the read waiting for its whole timeout.
    EXPECT_EQ(observer.records[1].endMs - observer.records[1].startMs, 1 + 200);
}

TEST_F(BusExchangeTest, RetrySwitchOffExchangesOnce) {
    openPort();
    gauge.addFault(*FaultRule::parse("silence"));
    std::array<std::uint8_t, 14> buffer{0xFA, 0x30};
    EXPECT_EQ(bus.BusTransfer(buffer, 2, 8), BusCode::NoAnswer);
    EXPECT_EQ(gauge.traffic().size(), 1U);
}

TEST_F(BusExchangeTest, RetrySwitchOnIsBoundedAgainstASilentGauge) {
    openPort();
    bus.SetBusRetry(true);
    gauge.addFault(*FaultRule::parse("silence"));
    std::array<std::uint8_t, 14> buffer{0xFA, 0x30};
    EXPECT_EQ(bus.BusTransfer(buffer, 2, 8), BusCode::NoAnswer);
    EXPECT_EQ(gauge.traffic().size(), static_cast<std::size_t>(1 + BusLink::kBusRetryLimit));
}

TEST_F(BusExchangeTest, RetrySwitchOnStopsAtTheFirstAnswer) {
    openPort();
    bus.SetBusRetry(true);
    gauge.addFault(*FaultRule::parse("flipbit at=1"));
    std::array<std::uint8_t, 14> buffer{0xFA, 0x30};
    EXPECT_EQ(bus.BusTransfer(buffer, 2, 8), 0);
    EXPECT_EQ(gauge.traffic().size(), 2U);
}

// Whatever comes back, the exchange ends with a result code of the link, reads within its buffer and
// calls a success only what carries a valid CRC.
TEST_F(BusExchangeTest, ArbitraryAnswersGiveOnlyLinkResultCodes) {
    auto scripted = std::make_unique<ScriptedLine>();
    ScriptedLine *l = scripted.get();
    useLine(std::move(scripted));
    openPort();

    const std::set<BusResult> allowed{0, 1, 2, 3, 32, BusCode::NoAnswer, BusCode::BadAnswer};
    std::mt19937 random(20261216);
    std::uniform_int_distribution<int> byte(0, 255);
    std::set<BusResult> seen;
    for (int round = 0; round < 20000; ++round) {
        Bytes reply(static_cast<std::size_t>(random() % 24));
        for (auto &b : reply) {
            b = static_cast<std::uint8_t>(byte(random));
        }
        // Often a plausible frame, so that the deeper checks are reached too.
        if (reply.size() >= 7 && random() % 2 == 0) {
            const std::size_t answerLength = reply.size() - 4;
            if (random() % 2 == 0 && answerLength == 5) {
                reply[1] = 0x30;  // an exception answer to the echoed function
                reply[5] = 0xB0;
                reply[6] = static_cast<std::uint8_t>(random() % 2 == 0 ? random() % 4 : 32);
            }
            const std::uint16_t crc = BusCrc16(reply, 4, static_cast<int>(answerLength) - 2);
            reply[reply.size() - 2] = static_cast<std::uint8_t>(crc >> 8);
            reply[reply.size() - 1] = static_cast<std::uint8_t>(crc & 0xFF);
        }
        l->reply = reply;
        std::array<std::uint8_t, 14 + 8> guarded{};
        guarded.fill(0xAA);
        guarded[0] = 0xFA;
        guarded[1] = 0x30;
        const BusResult r = bus.BusExchange(std::span(guarded).first(14), 2, 8);
        ASSERT_TRUE(allowed.contains(r)) << "result " << r;
        ASSERT_LE(l->lastReadCount, 14);
        for (std::size_t i = 14; i < guarded.size(); ++i) {
            ASSERT_EQ(guarded[i], 0xAA);
        }
        seen.insert(r);
    }
    EXPECT_TRUE(seen.contains(0));
    EXPECT_TRUE(seen.contains(BusCode::NoAnswer));
    EXPECT_TRUE(seen.contains(BusCode::BadAnswer));
}

}  // namespace

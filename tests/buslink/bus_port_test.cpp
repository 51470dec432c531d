/*
 * Tests opening and closing of a bus port on a simulated line, judging each call by its return
 * code, the state left behind and the waits the clock recorded. Together the cases pin an order
 * inside OpenComPort: a bad baud rate is refused while the old port is still open, a bad port
 * number once it is closed but before the new answer timeout is stored, and a device that cannot
 * be opened after that. A fault is either built into a line handed over beforehand or set on the
 * line already open.
 */
#include <gtest/gtest.h>

#include "buslink/bus_link.h"
#include "tests/support/bus_fixture.h"

namespace {

using BusPortTest = BusFixture;

// The fault is set before the bus gets the line, so it already acts during the first open. The
// line keeps the clock's address, so the clock must outlive it.
std::unique_ptr<SimulatedLine> brokenLine(SimulatedGauge &gauge, VirtualClock &clock,
                                          void (*breakIt)(SimulatedLine::LineFaults &)) {
    auto l = std::make_unique<SimulatedLine>(gauge, &clock);
    breakIt(l->faults);
    return l;
}

TEST_F(BusPortTest, OpensTheResolvedDeviceAndSettles) {
    EXPECT_EQ(bus.OpenComPort(kPort, 200, 9600), 0);
    ASSERT_NE(line, nullptr);
    EXPECT_TRUE(line->isOpen());
    EXPECT_EQ(line->device(), "/dev/simulated3");
    EXPECT_EQ(line->baud(), 9600);
    EXPECT_EQ(line->readTimeoutMs(), 200);
    EXPECT_EQ(bus.answerTimeout(), 200);
    // The settling wait is 500 ms although the answer timeout is 200; the two are independent.
    EXPECT_EQ(clock.waits(), std::vector<int>{500});
}

TEST_F(BusPortTest, ZeroTimeoutMeansFiveHundredMilliseconds) {
    EXPECT_EQ(bus.OpenComPort(kPort, 0, 9600), 0);
    EXPECT_EQ(bus.answerTimeout(), 500);
    EXPECT_EQ(line->readTimeoutMs(), 500);
}

TEST_F(BusPortTest, UnknownBaudRateTouchesNothing) {
    openPort();
    // Keeps hold of the first line, so the check below still looks at it should the refused call
    // make another.
    SimulatedLine *open = line;
    EXPECT_EQ(bus.OpenComPort(kPort, 100, 14400), BusCode::PortError);
    EXPECT_EQ(linesMade, 1);
    EXPECT_TRUE(bus.isOpen());  // the open port stays open
    EXPECT_TRUE(open->isOpen());
    EXPECT_EQ(bus.answerTimeout(), 200);
    EXPECT_TRUE(clock.waits().empty());
}

TEST_F(BusPortTest, AllowsTheListedBaudRatesOnly) {
    for (std::int32_t baud : {1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200}) {
        EXPECT_EQ(bus.OpenComPort(kPort, 200, baud), 0) << baud;
        EXPECT_EQ(line->baud(), baud);
    }
    for (std::int32_t baud : {0, -9600, 300, 14400, 230400}) {
        EXPECT_EQ(bus.OpenComPort(kPort, 200, baud), BusCode::PortError) << baud;
    }
}

TEST_F(BusPortTest, PortOutsideOneTo256ClosesTheOpenPortAndKeepsTheTimeout) {
    for (std::int16_t port : {0, 257, -1}) {
        // Each refused port number closes the port, so every round needs a fresh one.
        openPort();
        EXPECT_EQ(bus.OpenComPort(port, 1000, 9600), BusCode::PortError) << port;
        EXPECT_FALSE(bus.isOpen());
        EXPECT_EQ(bus.answerTimeout(), 200);
        EXPECT_TRUE(clock.waits().empty());
    }
}

TEST_F(BusPortTest, DeviceThatCannotBeOpenedFailsAfterTheNewAnswerTimeout) {
    EXPECT_EQ(bus.OpenComPort(7, 300, 9600), BusCode::PortError);  // COM7 resolves to nothing
    EXPECT_FALSE(bus.isOpen());
    EXPECT_EQ(bus.answerTimeout(), 300);
    EXPECT_EQ(clock.waits(), std::vector<int>{300});

    useLine(brokenLine(gauge, clock, [](auto &f) { f.open = true; }));
    // Drops the 300 recorded above; the 500 expected next is then the zero timeout's default,
    // waited after the failure.
    clock.clearWaits();
    EXPECT_EQ(bus.OpenComPort(kPort, 0, 9600), BusCode::PortError);
    EXPECT_EQ(clock.waits(), std::vector<int>{500});
}

struct SetupFailureCase {
    const char *name;
    void (*breakIt)(SimulatedLine::LineFaults &);
    std::vector<int> waits;
};

class BusPortSetupFailureTest : public BusFixture, public ::testing::WithParamInterface<SetupFailureCase> {};

TEST_P(BusPortSetupFailureTest, FailsAndLeavesThePortOpenUntilClosed) {
    useLine(brokenLine(gauge, clock, GetParam().breakIt));
    EXPECT_EQ(bus.OpenComPort(kPort, 200, 9600), BusCode::PortError);
    EXPECT_EQ(clock.waits(), GetParam().waits);
    EXPECT_TRUE(bus.isOpen());
    EXPECT_EQ(bus.CloseComPort(), 0);
    EXPECT_FALSE(bus.isOpen());
}

INSTANTIATE_TEST_SUITE_P(Table, BusPortSetupFailureTest,
                         ::testing::Values(SetupFailureCase{"LineSettings", [](auto &f) { f.configure = true; }, {200}},
                                           SetupFailureCase{"Dtr", [](auto &f) { f.dtr = true; }, {200}},
                                           SetupFailureCase{"Timeouts", [](auto &f) { f.timeouts = true; }, {500}}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(BusPortTest, OpeningAgainClosesThePortFirst) {
    openPort();
    EXPECT_EQ(bus.OpenComPort(kPort, 200, 9600), 0);
    EXPECT_EQ(linesMade, 2);
    EXPECT_TRUE(bus.isOpen());
    EXPECT_TRUE(line->isOpen());
}

TEST_F(BusPortTest, CloseReportsARefusedCloseAndForgetsThePortAnyway) {
    EXPECT_EQ(bus.CloseComPort(), 0);  // nothing open
    openPort();
    line->faults.close = true;
    EXPECT_EQ(bus.CloseComPort(), BusCode::PortError);
    EXPECT_FALSE(bus.isOpen());
    // Succeeds because the refused close already dropped the line, leaving nothing to close.
    EXPECT_EQ(bus.CloseComPort(), 0);
}

TEST_F(BusPortTest, OpenFailsWhenTheOpenPortRefusesToClose) {
    openPort();
    line->faults.close = true;
    EXPECT_EQ(bus.OpenComPort(kPort, 200, 9600), BusCode::PortError);
    EXPECT_EQ(linesMade, 1);
}

}  // namespace

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "buslink/bus_link.h"
#include "buslink/device_data_map.h"
#include "gauge/adjust_factors.h"
#include "gauge/gauge_session.h"
#include "sim/built_in_bench.h"
#include "sim/simulated_line.h"
#include "sim/virtual_clock.h"
#include "tests/support/forwarding_line.h"

namespace {

constexpr int kGaugePort = 3;
constexpr int kReferencePort = 4;

// The program's simulated gauge and reference on their bench, each on its port, with the virtual clock.
class BuiltInBenchTest : public ::testing::Test {
protected:
    explicit BuiltInBenchTest(int deviceType = 4)
        : simulated(
              deviceType, [this] { return clock.nowMs(); }, BenchMode::Moving),
          gaugeLine(simulated.gauge(), &clock),
          referenceLine(simulated.reference(), &clock),
          bus(
              clock, [](int port) { return std::optional<std::string>("/dev/simulated" + std::to_string(port)); },
              [this](const std::string &path) -> std::unique_ptr<SerialLine> {
                  return std::make_unique<ForwardingLine>(path == "/dev/simulated3" ? gaugeLine : referenceLine);
              }) {}

    // P1 over the bus, as the program reads it.
    ChannelReading readP1(int port) {
        ChannelReading reading;
        EXPECT_EQ(bus.OpenComPort(static_cast<std::int16_t>(port), 200, 9600), 0);
        EXPECT_EQ(bus.BusF73(kDeviceBusAddress, Channel::P1, reading.value, reading.status), 0);
        bus.CloseComPort();
        return reading;
    }
    double truePressure() { return simulated.bench()->readAt(clock.nowMs()).truePressure; }
    void settleAt(double bar) {
        simulated.bench()->setSetPoint(clock.nowMs(), bar);
        clock.advance(60000);
    }

    VirtualClock clock;
    BuiltInBench simulated;
    SimulatedLine gaugeLine;
    SimulatedLine referenceLine;
    BusLink bus;
};

TEST_F(BuiltInBenchTest, PressureMovesByItselfAndEveryChannelFollowsTheBench) {
    const ChannelReading first = readP1(kGaugePort);
    // Settled at the low end of the motion from the start: a tenth of type 4's 16 bar, through the gauge's errors.
    EXPECT_NEAR(first.value, 1.6 * (1.0 + gaugeNeedingAdjust().gain) + gaugeNeedingAdjust().zero, 0.002);
    clock.advance(15000);
    const ChannelReading later = readP1(kGaugePort);
    EXPECT_GT(later.value - first.value, 0.5F);  // a quarter of the demonstration's minute: well on the way up

    settleAt(8.0);
    const GaugeErrors errors = gaugeNeedingAdjust();
    ASSERT_EQ(bus.OpenComPort(kGaugePort, 200, 9600), 0);
    for (const std::uint8_t channel : {Channel::P1, Channel::P2}) {
        float value = 0.0F;
        std::uint8_t status = 9;
        ASSERT_EQ(bus.BusF73(kDeviceBusAddress, channel, value, status), 0);
        EXPECT_NEAR(value, 8.0 * (1.0 + errors.gain) + errors.zero, 0.005) << int(channel);
        EXPECT_EQ(status, 0);
    }
    const double ambient = simulated.bench()->readAt(clock.nowMs()).temperatureC;
    for (const auto &[channel, warmth] : {std::pair{Channel::T, 1.5}, {Channel::Tob1, 2.25}, {Channel::Tob2, 3.0}}) {
        float value = 0.0F;
        std::uint8_t status = 9;
        ASSERT_EQ(bus.BusF73(kDeviceBusAddress, channel, value, status), 0);
        EXPECT_NEAR(value, ambient + warmth, 0.006) << int(channel);
    }
    bus.CloseComPort();
}

TEST_F(BuiltInBenchTest, OutsideTheRangeTheGaugeReportsOverloadAtTheRangeEnd) {
    struct Case {
        double setPoint;
        float shown;
        std::uint8_t status;
    };
    // Type 4 measures 0 to 16 bar; the sensor goes a tenth of the span past either end before it gives up.
    for (const Case &c : {Case{30.0, 16.0F, kChannelStatusOverload}, Case{-2.0, 0.0F, kChannelStatusOverload},
                          Case{1000.0, 16.0F, kChannelStatusOverload}, Case{16.5, 16.5F, 0}}) {
        SCOPED_TRACE(c.setPoint);
        settleAt(c.setPoint);
        const ChannelReading shown = readP1(kGaugePort);
        EXPECT_EQ(shown.status, c.status);
        if (c.status != 0) {
            EXPECT_EQ(shown.value, c.shown);
        } else {
            EXPECT_NEAR(shown.value, c.shown * (1.0 + gaugeNeedingAdjust().gain) + gaugeNeedingAdjust().zero, 0.005);
        }
    }
}

// The digital adjust as a technician makes it: factory settings, the gauge's readings at zero and at full scale
// against the reference's, the factors written. The gauge then shows what the reference shows.
TEST_F(BuiltInBenchTest, TheTwoPointAdjustCorrectsTheSimulatedGauge) {
    GaugeSession session(bus);
    ASSERT_EQ(session.open(kGaugePort), 0);
    ASSERT_TRUE(session.identify().ok());
    ASSERT_EQ(session.writeAdjustFactors(0.0F, 1.0F), std::nullopt);
    session.close();
    const float fullScale = simulated.gauge().model().coefficient(Coefficient::PressureRangeMax);

    struct Point {
        double truth;
        float gauge;
        float reference;
    };
    const auto pointAt = [&](double bar) {
        settleAt(bar);
        const double truth = truePressure();
        return Point{truth, readP1(kGaugePort).value, readP1(kReferencePort).value};
    };
    const Point zeroBefore = pointAt(0.0);
    const Point fullBefore = pointAt(fullScale);
    const GaugeErrors errors = gaugeNeedingAdjust();
    const double bound = errors.resolution + 4.0 * errors.noise;
    EXPECT_GT(std::fabs(zeroBefore.gauge - zeroBefore.truth), 10.0 * bound);
    EXPECT_GT(std::fabs(fullBefore.gauge - fullBefore.truth), 10.0 * bound);
    EXPECT_LE(std::fabs(zeroBefore.reference - zeroBefore.truth), bound / 2.0);
    EXPECT_LE(std::fabs(fullBefore.reference - fullBefore.truth), bound / 2.0);

    QString error;
    const std::optional<AdjustFactors> factors =
        computeAdjustFactors(fullBefore.gauge, zeroBefore.gauge, fullBefore.reference, zeroBefore.reference, error);
    ASSERT_TRUE(factors) << error.toStdString();
    ASSERT_EQ(session.open(kGaugePort), 0);
    ASSERT_EQ(session.writeAdjustFactors(factors->zero, factors->gain), std::nullopt);
    session.close();

    const Point zeroAfter = pointAt(0.0);
    const Point fullAfter = pointAt(fullScale);
    EXPECT_LE(std::fabs(zeroAfter.gauge - zeroAfter.truth), bound);
    EXPECT_LE(std::fabs(fullAfter.gauge - fullAfter.truth), bound);
    RecordProperty("zero_error_before", std::to_string(zeroBefore.gauge - zeroBefore.truth));
    RecordProperty("full_scale_error_before", std::to_string(fullBefore.gauge - fullBefore.truth));
    RecordProperty("zero_error_after", std::to_string(zeroAfter.gauge - zeroAfter.truth));
    RecordProperty("full_scale_error_after", std::to_string(fullAfter.gauge - fullAfter.truth));
    RecordProperty("factors", std::to_string(factors->zero) + " " + std::to_string(factors->gain));
}

// The leak-test gauge's leak values are the leak test's, not the bench's.
class LeakGaugeOnBenchTest : public BuiltInBenchTest {
protected:
    LeakGaugeOnBenchTest() : BuiltInBenchTest(8) {}
};

TEST_F(LeakGaugeOnBenchTest, KeepsItsLeakValuesWhileP1FollowsTheBench) {
    const GaugeModel preset = gaugePreset(8);
    settleAt(5.0);
    ASSERT_EQ(bus.OpenComPort(kGaugePort, 200, 9600), 0);
    for (const std::uint8_t channel : {Channel::LeakTime, Channel::P2, Channel::Tob2}) {
        float value = 0.0F;
        std::uint8_t status = 0;
        ASSERT_EQ(bus.BusF73(kDeviceBusAddress, channel, value, status), 0);
        EXPECT_EQ(value, preset.channels.at(channel).value) << int(channel);
        EXPECT_EQ(status, preset.channels.at(channel).status) << int(channel);
    }
    float p1 = 0.0F;
    std::uint8_t status = 0;
    ASSERT_EQ(bus.BusF73(kDeviceBusAddress, Channel::P1, p1, status), 0);
    EXPECT_NEAR(p1, 5.0 * (1.0 + gaugeNeedingAdjust().gain) + gaugeNeedingAdjust().zero, 0.005);
    bus.CloseComPort();
}

TEST(BuiltInBenchStill, ShowsTheFixedValuesOfItsModel) {
    BuiltInBench still(
        4, [] { return std::int64_t{0}; }, BenchMode::Still);
    EXPECT_EQ(still.bench(), nullptr);
    EXPECT_EQ(still.gaugeOnBench(), nullptr);
    const std::vector<std::uint8_t> request = [] {
        std::vector<std::uint8_t> r{kDeviceBusAddress, BusFunction::ReadChannel, Channel::P1};
        appendCrc(r);
        return r;
    }();
    const LineReply reply = still.gauge().handle(request);
    std::vector<std::uint8_t> expected{kDeviceBusAddress, BusFunction::ReadChannel, 0x3F, 0x9E, 0x04, 0x19, 0};
    appendCrc(expected);
    EXPECT_EQ(reply.answer, expected);  // 1.2345
    EXPECT_NE(still.reference().model().serialNumber, still.gauge().model().serialNumber);
}

}  // namespace

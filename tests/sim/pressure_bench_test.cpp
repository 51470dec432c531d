#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "gauge/adjust_factors.h"
#include "sim/gauge_errors.h"
#include "sim/local_bench.h"
#include "sim/pressure_bench.h"
#include "sim/virtual_clock.h"

namespace {

// A bench driven by a virtual clock, as the simulator will drive it.
struct ClockedBench {
    explicit ClockedBench(PressureBenchSettings settings) : bench(settings, clock.nowMs()) {}
    void wait(double seconds) {
        clock.advance(std::llround(seconds * 1000.0));
        bench.advanceTo(clock.nowMs());
    }
    VirtualClock clock;
    PressureBench bench;
};

ChannelReading read(const PressureBench &bench, const GaugeErrors &errors, AdjustFactors adjust, float rangeMin,
                    float rangeMax, GaussianNoise &noise) {
    const double sensed =
        sensedPressure(bench.truePressure(), bench.direction(), bench.temperature(), errors, rangeMin, rangeMax, noise);
    return shownPressure(sensed, errors, adjust.zero, adjust.gain, rangeMin, rangeMax);
}

constexpr AdjustFactors kFactory{0.0F, 1.0F};

TEST(GaugeErrorsShown, WithFactoryCoefficientsShowTheSensedValueWithItsErrors) {
    struct Case {
        const char *errors;
        double pressure;
        PressureDirection direction;
        double temperatureC;
        float shown;
    };
    const Case cases[] = {
        {"resolution=0.001", 5.0, PressureDirection::Rising, 20.0, 5.0F},
        {"zero=0.05,resolution=0.001", 5.0, PressureDirection::Rising, 20.0, 5.05F},
        {"gain=0.004,resolution=0.001", 10.0, PressureDirection::Rising, 20.0, 10.04F},
        {"nonlinearity=0.002,resolution=0.001", 5.0, PressureDirection::Rising, 20.0, 5.002F},  // mid-scale
        {"nonlinearity=0.002,resolution=0.001", 10.0, PressureDirection::Rising, 20.0, 10.0F},  // range end
        {"hysteresis=0.004,resolution=0.001", 5.0, PressureDirection::Rising, 20.0, 4.998F},
        {"hysteresis=0.004,resolution=0.001", 5.0, PressureDirection::Falling, 20.0, 5.002F},
        {"tempco=0.001,resolution=0.001", 5.0, PressureDirection::Rising, 30.0, 5.01F},
        {"tempco=0.001,resolution=0.001", 5.0, PressureDirection::Rising, 10.0, 4.99F},
        {"resolution=0.01", 1.234, PressureDirection::Rising, 20.0, 1.23F},
        {"zero=-0.02,gain=0.001,resolution=0.001", 0.0, PressureDirection::Rising, 20.0, -0.02F},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.errors) + " at " + std::to_string(c.pressure));
        const std::optional<GaugeErrors> errors = GaugeErrors::parse(c.errors);
        ASSERT_TRUE(errors);
        GaussianNoise noise(1);
        const double sensed = sensedPressure(c.pressure, c.direction, c.temperatureC, *errors, 0.0, 10.0, noise);
        const ChannelReading shown = shownPressure(sensed, *errors, kFactory.zero, kFactory.gain, 0.0F, 10.0F);
        EXPECT_NEAR(shown.value, c.shown, 1e-6);
        EXPECT_EQ(shown.status, 0);
    }
}

// Readings at zero and at full scale against the bench's true pressure as reference, as a calibration takes them.
struct TwoPoints {
    ChannelReading zero;
    double zeroReference;
    ChannelReading fullScale;
    double fullScaleReference;
};

TwoPoints readTwoPoints(const GaugeErrors &errors, AdjustFactors adjust, float rangeMin, float rangeMax,
                        GaussianNoise &noise) {
    PressureBenchSettings settings;
    settings.noiseBar = 0.0005;
    settings.driftCPerHour = 1.0;
    ClockedBench b(settings);
    b.wait(30.0);
    TwoPoints points{};
    points.zero = read(b.bench, errors, adjust, rangeMin, rangeMax, noise);
    points.zeroReference = b.bench.truePressure();
    b.bench.setSetPoint(rangeMax);
    b.wait(60.0);
    points.fullScale = read(b.bench, errors, adjust, rangeMin, rangeMax, noise);
    points.fullScaleReference = b.bench.truePressure();
    return points;
}

TEST(GaugeErrorsShown, TwoPointAdjustBringsZeroAndFullScaleWithinResolutionAndNoise) {
    struct Case {
        GaugeErrors errors;
        float rangeMin;
        float rangeMax;
    };
    GaugeErrors vacuumGauge = gaugeNeedingAdjust();
    vacuumGauge.zero = -0.08;
    vacuumGauge.gain = -0.006;
    const Case cases[] = {{gaugeNeedingAdjust(), 0.0F, 10.0F}, {vacuumGauge, -1.0F, 25.0F}};
    for (const Case &c : cases) {
        SCOPED_TRACE("range " + std::to_string(c.rangeMin) + " to " + std::to_string(c.rangeMax));
        const double bound = c.errors.resolution + 4.0 * c.errors.noise;
        GaussianNoise noise(7);
        const TwoPoints before = readTwoPoints(c.errors, kFactory, c.rangeMin, c.rangeMax, noise);
        EXPECT_GT(std::fabs(before.zero.value - before.zeroReference), bound);
        EXPECT_GT(std::fabs(before.fullScale.value - before.fullScaleReference), bound);

        QString error;
        const std::optional<AdjustFactors> adjust = computeAdjustFactors(
            before.fullScale.value, before.zero.value, static_cast<float>(before.fullScaleReference),
            static_cast<float>(before.zeroReference), error);
        ASSERT_TRUE(adjust) << error.toStdString();

        const TwoPoints after = readTwoPoints(c.errors, *adjust, c.rangeMin, c.rangeMax, noise);
        EXPECT_LE(std::fabs(after.zero.value - after.zeroReference), bound);
        EXPECT_LE(std::fabs(after.fullScale.value - after.fullScaleReference), bound);
    }
}

TEST(GaugeErrorsShown, HysteresisShowsBetweenRisingAndFallingReadingsOfOnePressure) {
    for (const double hysteresis : {0.0, 0.004, 0.02}) {
        SCOPED_TRACE(hysteresis);
        GaugeErrors errors;
        errors.hysteresis = hysteresis;
        errors.resolution = 0.001;
        GaussianNoise noise(3);
        ClockedBench b({});
        b.bench.setSetPoint(5.0);
        b.wait(60.0);
        ASSERT_EQ(b.bench.direction(), PressureDirection::Rising);
        const float rising = read(b.bench, errors, kFactory, 0.0F, 10.0F, noise).value;
        b.bench.setSetPoint(9.0);
        b.wait(60.0);
        b.bench.setSetPoint(5.0);
        b.wait(60.0);
        ASSERT_EQ(b.bench.direction(), PressureDirection::Falling);
        const float falling = read(b.bench, errors, kFactory, 0.0F, 10.0F, noise).value;
        EXPECT_NEAR(falling - rising, hysteresis, 1e-5);
    }
}

TEST(PressureBenchTest, LagFollowsTheSetPointAndSettlesWithinResolution) {
    struct Case {
        double timeConstantS;
        double setPoint;
        double stepS;  // how time is cut: the result must not depend on it
    };
    const Case cases[] = {{2.0, 10.0, 0.1}, {2.0, 10.0, 2.0}, {5.0, 25.0, 0.25}, {3.0, -0.9, 0.5}};
    for (const Case &c : cases) {
        SCOPED_TRACE("tau " + std::to_string(c.timeConstantS) + " steps " + std::to_string(c.stepS));
        PressureBenchSettings settings;
        settings.timeConstantS = c.timeConstantS;
        ClockedBench b(settings);
        b.bench.setSetPoint(c.setPoint);
        const auto waitFor = [&](double seconds) {
            for (double t = 0.0; t < seconds - 1e-9; t += c.stepS) {
                b.wait(c.stepS);
            }
        };
        waitFor(c.timeConstantS);
        EXPECT_NEAR(b.bench.truePressure(), c.setPoint * (1.0 - std::exp(-1.0)), 1e-3);
        // After ln(step / resolution) time constants the rest is below the resolution.
        waitFor(c.timeConstantS * (std::log(std::fabs(c.setPoint) / goodGauge().resolution)));
        EXPECT_LT(std::fabs(b.bench.truePressure() - c.setPoint), goodGauge().resolution);
        EXPECT_EQ(b.bench.direction(), c.setPoint > 0 ? PressureDirection::Rising : PressureDirection::Falling);
    }
}

TEST(PressureBenchTest, WithoutALagThePressureIsAtTheSetPointAtOnce) {
    PressureBenchSettings settings;
    settings.timeConstantS = 0.0;
    PressureBench bench(settings, 1000);
    bench.setSetPoint(4.0);
    EXPECT_EQ(bench.truePressure(), 4.0);
    EXPECT_EQ(bench.direction(), PressureDirection::Rising);
    bench.setSetPoint(1.0);
    EXPECT_EQ(bench.truePressure(), 1.0);
    EXPECT_EQ(bench.direction(), PressureDirection::Falling);
}

TEST(PressureBenchTest, ClosedSourceLeaksTowardAmbientAtTheSetRate) {
    struct Case {
        double start;
        double leakBarPerMin;
        bool closed;
        double minutes;
        double expected;
    };
    const Case cases[] = {
        {5.0, 0.06, true, 10.0, 4.4},   // falls at the rate
        {5.0, 0.0, true, 10.0, 5.0},    // a tight system holds
        {5.0, 0.06, false, 10.0, 5.0},  // the open source makes up for the leak
        {0.5, 1.0, true, 2.0, 0.0},     // stops at ambient
        {-0.5, 1.0, true, 2.0, 0.0},    // a vacuum rises to ambient
    };
    for (const Case &c : cases) {
        SCOPED_TRACE("from " + std::to_string(c.start) + " leak " + std::to_string(c.leakBarPerMin));
        PressureBenchSettings settings;
        settings.leakBarPerMin = c.leakBarPerMin;
        ClockedBench b(settings);
        b.bench.setSetPoint(c.start);
        b.wait(120.0);
        if (c.closed) {
            b.bench.close();
        }
        const double start = b.bench.truePressure();
        ASSERT_NEAR(start, c.start, 1e-9);
        b.wait(c.minutes * 60.0);
        EXPECT_NEAR(b.bench.truePressure(), c.expected, 1e-9);
    }
}

TEST(PressureBenchTest, AmbientDriftReachesTheReadingThroughTheTempco) {
    PressureBenchSettings settings;
    settings.ambientC = 22.0;
    settings.driftCPerHour = 2.0;
    ClockedBench b(settings);
    b.bench.setSetPoint(5.0);
    GaugeErrors errors;
    errors.tempco = 0.001;
    errors.resolution = 0.001;
    GaussianNoise noise(1);
    b.wait(60.0);
    const float early = read(b.bench, errors, kFactory, 0.0F, 10.0F, noise).value;
    b.wait(3.0 * 3600.0);
    EXPECT_NEAR(b.bench.temperature(), 28.0 + 2.0 / 60.0, 1e-9);
    const float late = read(b.bench, errors, kFactory, 0.0F, 10.0F, noise).value;
    EXPECT_NEAR(late - early, 0.006, 1e-5);
}

TEST(GaugeErrorsShown, NoiseHasTheSetDeviationAndRepeatsWithTheSeed) {
    GaugeErrors errors;
    errors.noise = 0.002;
    const auto deviation = [&](std::uint32_t seed, double &first) {
        GaussianNoise noise(seed);
        double sum = 0.0;
        double squares = 0.0;
        const int n = 4000;
        for (int i = 0; i < n; ++i) {
            const double e = sensedPressure(5.0, PressureDirection::Rising, 20.0, errors, 0.0, 10.0, noise) - 5.0;
            first = i == 0 ? e : first;
            sum += e;
            squares += e * e;
        }
        return std::sqrt(squares / n - (sum / n) * (sum / n));
    };
    double a = 0.0;
    double b = 0.0;
    double c = 0.0;
    EXPECT_NEAR(deviation(11, a), errors.noise, 0.1 * errors.noise);
    deviation(11, b);
    deviation(12, c);
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);
}

TEST(GaugeErrorsText, ReadsEveryError) {
    const std::optional<GaugeErrors> e = GaugeErrors::parse(
        "zero=0.05,gain=0.002, nonlinearity=0.001,hysteresis=0.002,noise=0.0005,resolution=0.001,tempco=-0.0001");
    ASSERT_TRUE(e);
    EXPECT_EQ(e->zero, 0.05);
    EXPECT_EQ(e->gain, 0.002);
    EXPECT_EQ(e->nonlinearity, 0.001);
    EXPECT_EQ(e->hysteresis, 0.002);
    EXPECT_EQ(e->noise, 0.0005);
    EXPECT_EQ(e->resolution, 0.001);
    EXPECT_EQ(e->tempco, -0.0001);
}

TEST(GaugeErrorsText, RefusesDamagedTextWithTheReason) {
    struct Case {
        const char *text;
        const char *message;
    };
    const Case cases[] = {
        {"", "no gauge errors given"},
        {"zero", "'zero' is not name=value"},
        {"zero=0.05,gain=", "'' for gain is not a number"},
        {"zero=0.05;gain=0.002", "'0.05;gain=0.002' for zero is not a number"},
        {"zero=0,05", "'05' is not name=value"},
        {"zero=1,,gain=1", "an empty entry between commas"},
        {"zero=1,", "an empty entry between commas"},
        {"offset=0.05", "unknown gauge error 'offset'"},
        {"zero=nan", "'nan' for zero is not a number"},
        {"noise=-0.001", "noise cannot be negative"},
        {"zero=1,zero=2", "'zero' is given twice"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        std::string error;
        EXPECT_FALSE(GaugeErrors::parse(c.text, &error));
        EXPECT_EQ(error, c.message);
    }
}

TEST(GaugeErrorsShown, OutOfRangeGivesTheOverloadStatus) {
    struct Case {
        double sensed;
        float rangeMin;
        float rangeMax;
        float value;
        std::uint8_t status;
    };
    const Case cases[] = {
        {11.5, 0.0F, 10.0F, 10.0F, kChannelStatusOverload},
        {-1.5, 0.0F, 10.0F, 0.0F, kChannelStatusOverload},
        {30.0, -1.0F, 25.0F, 25.0F, kChannelStatusOverload},
        {-4.0, -1.0F, 25.0F, -1.0F, kChannelStatusOverload},
        {10.5, 0.0F, 10.0F, 10.5F, 0},  // a little past full scale is still shown
        {-0.05, 0.0F, 10.0F, -0.05F, 0},
    };
    GaugeErrors errors;
    errors.resolution = 0.001;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.sensed);
        const ChannelReading shown = shownPressure(c.sensed, errors, 0.0F, 1.0F, c.rangeMin, c.rangeMax);
        EXPECT_EQ(shown.status, c.status);
        EXPECT_NEAR(shown.value, c.value, 1e-6);
    }
}

// Whatever the program writes into the adjust coefficients or the range, the gauge answers a number, with the
// overload status where it cannot measure.
TEST(GaugeErrorsShown, CoefficientsItCannotWorkWithGiveOverloadNeverANonNumber) {
    constexpr float kInf = std::numeric_limits<float>::infinity();
    constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        float zero;
        float gain;
        float rangeMin;
        float rangeMax;
        std::uint8_t status;
    };
    const Case cases[] = {{kNaN, 1.0F, 0.0F, 10.0F, kChannelStatusOverload},
                          {0.0F, kInf, 0.0F, 10.0F, kChannelStatusOverload},
                          {0.0F, 3e38F, 0.0F, 10.0F, kChannelStatusOverload},
                          {0.0F, 1.0F, -kInf, 10.0F, kChannelStatusOverload},
                          {0.0F, 1.0F, 0.0F, kNaN, 0}};
    GaugeErrors errors;
    errors.resolution = 0.001;
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.zero) + " " + std::to_string(c.gain) + " " + std::to_string(c.rangeMin) + " " +
                     std::to_string(c.rangeMax));
        GaussianNoise noise(1);
        const double sensed =
            sensedPressure(5.0, PressureDirection::Rising, 20.0, errors, c.rangeMin, c.rangeMax, noise);
        const ChannelReading shown = shownPressure(sensed, errors, c.zero, c.gain, c.rangeMin, c.rangeMax);
        EXPECT_EQ(shown.status, c.status);
        EXPECT_TRUE(std::isfinite(shown.value)) << shown.value;
    }
}

TEST(LocalBenchTest, RefusesWhatNoSourceCanDoAndKeepsItsPressure) {
    LocalBench bench({}, 0);
    bench.setSetPoint(0, 4.0);
    bench.readAt(60000);
    bench.setSetPoint(60000, std::numeric_limits<double>::quiet_NaN());
    bench.setSetPoint(60000, std::numeric_limits<double>::infinity());
    bench.closeWithLeak(60000, -1.0);
    bench.setMotion(60000, BenchMotion{0.0, 1.0, 0.0});
    EXPECT_EQ(bench.setPoint(), 4.0);
    EXPECT_TRUE(bench.sourceOpen());
    EXPECT_FALSE(bench.motion());
    EXPECT_NEAR(bench.readAt(120000).truePressure, 4.0, 1e-6);
}

}  // namespace

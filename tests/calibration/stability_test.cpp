#include "calibration/stability.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace {

constexpr double kStep = 0.001;

double quantized(double value) {
    return std::round(value / kStep) * kStep;
}

// Feeds samples four times a second from fromMs until the watch takes a reading or untilMs passes; the time of
// the sample that was taken, or nullopt.
std::optional<std::int64_t> firstTakenMs(StabilityWatch &watch, std::int64_t fromMs, std::int64_t untilMs,
                                         const std::function<double(std::int64_t)> &value) {
    for (std::int64_t ms = fromMs; ms <= untilMs; ms += kSampleIntervalMs) {
        watch.add({ms, value(ms)});
        if (watch.reading()) {
            return ms;
        }
    }
    return std::nullopt;
}

}  // namespace

TEST(CalibrationStabilityTest, ASteadyReadingIsTakenWhenTheHoldHasPassedNotBefore) {
    StabilityWatch watch({kStep}, 1000, 30000);
    EXPECT_EQ(firstTakenMs(watch, 1000, 200000, [](std::int64_t) { return 4.002; }), 31000);
}

TEST(CalibrationStabilityTest, ASettlingReadingIsTakenOnlyOnceItsWindowIsWithinTheLimit) {
    // 5 bar approached from 5.1 with a time constant of 10 s: at 30 s the window still falls by some 9 mbar.
    StabilityWatch watch({kStep}, 0, 30000);
    const auto settling = [](std::int64_t ms) { return quantized(5.0 + 0.1 * std::exp(-ms / 10000.0)); };
    const std::optional<std::int64_t> taken = firstTakenMs(watch, 0, 120000, settling);
    ASSERT_TRUE(taken);
    // The spread over the 10 s before t is 0.1 (1 - 1/e) exp(-(t - 10 s) / 10 s): two steps from t = 44.5 s on,
    // give or take the rounding to steps.
    EXPECT_GT(*taken, 40000);
    EXPECT_LT(*taken, 50000);
    const StableReading r = *watch.reading();
    EXPECT_LE(r.spread, 2 * kStep + 1e-9);
    EXPECT_NEAR(r.mean, 5.0, 0.003);

    // One sample earlier it was not yet stable.
    StabilityWatch earlier({kStep}, 0, 30000);
    EXPECT_FALSE(firstTakenMs(earlier, 0, *taken - kSampleIntervalMs, settling));
}

TEST(CalibrationStabilityTest, NoiseWithinTheLimitIsTakenWithTheMeanCountAndSpreadOfTheWindow) {
    // Flickering over two steps, 3.000 3.001 3.002 3.001 ...: the window of 10 s holds 40 samples, ten rounds.
    const double pattern[] = {3.000, 3.001, 3.002, 3.001};
    StabilityWatch watch({kStep}, 0, 30000);
    const auto flicker = [&](std::int64_t ms) { return pattern[(ms / kSampleIntervalMs) % 4]; };
    EXPECT_EQ(firstTakenMs(watch, 0, 100000, flicker), 30000);
    const StableReading r = *watch.reading();
    EXPECT_EQ(r.count, 40);
    EXPECT_EQ(r.takenMs, 30000);
    EXPECT_NEAR(r.mean, 3.001, 1e-12);
    EXPECT_NEAR(r.spread, 0.002, 1e-12);
    // Each round: squares 1e-6 + 0 + 1e-6 + 0; forty samples: 20e-6 over 39.
    EXPECT_NEAR(r.standardDeviation, std::sqrt(20e-6 / 39), 1e-12);
}

TEST(CalibrationStabilityTest, NoiseBeyondTheLimitIsNotTakenUnlessAllowedFor) {
    const double pattern[] = {3.000, 3.003};  // three steps apart
    const auto noisy = [&](std::int64_t ms) { return pattern[(ms / kSampleIntervalMs) % 2]; };
    StabilityWatch strict({kStep}, 0, 30000);
    EXPECT_FALSE(firstTakenMs(strict, 0, 300000, noisy));
    EXPECT_NEAR(strict.spread(), 0.003, 1e-12);

    StabilityWatch allowing({kStep, kStep}, 0, 30000);
    EXPECT_EQ(firstTakenMs(allowing, 0, 300000, noisy), 30000);
}

TEST(CalibrationStabilityTest, SamplesFromBeforeTheSetPointWasReachedDoNotCount) {
    StabilityWatch watch({kStep}, 20000, 30000);
    for (std::int64_t ms = 0; ms < 20000; ms += kSampleIntervalMs) {
        watch.add({ms, 1.0 + ms / 10000.0});  // still rising toward the set-point
    }
    EXPECT_EQ(firstTakenMs(watch, 20000, 200000, [](std::int64_t) { return 3.0; }), 50000);
    EXPECT_EQ(watch.reading()->count, 40);
    EXPECT_EQ(watch.reading()->mean, 3.0);
}

TEST(CalibrationStabilityTest, AWindowWithTooFewSamplesIsNotTaken) {
    // A read every 2 s (most of them lost): five samples a window, fewer than the twenty needed.
    StabilityWatch watch({kStep}, 0, 30000);
    for (std::int64_t ms = 0; ms <= 120000; ms += 2000) {
        watch.add({ms, 2.0});
    }
    EXPECT_FALSE(watch.reading());
}

TEST(CalibrationStabilityTest, StatisticsOfSamples) {
    const StableReading r = statisticsOf({{0, 1.0}, {250, 2.0}, {500, 4.0}, {750, 5.0}});
    // Mean 3; squares 4 + 1 + 1 + 4 = 10; s = sqrt(10 / 3).
    EXPECT_EQ(r.count, 4);
    EXPECT_DOUBLE_EQ(r.mean, 3.0);
    EXPECT_DOUBLE_EQ(r.spread, 4.0);
    EXPECT_DOUBLE_EQ(r.standardDeviation, std::sqrt(10.0 / 3.0));
    EXPECT_EQ(r.takenMs, 750);
    EXPECT_EQ(statisticsOf({}).count, 0);
}

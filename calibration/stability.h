#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

// When a reading is stable enough to be taken, judged from samples the caller feeds with their times.
//
// The gauge is read four times a second. A point is taken when both
//  - the hold time has passed since the set-point was reached, and
//  - over the window (the last windowMs, all of it after the set-point was reached) the spread of the samples,
//    max - min, is at most two resolution steps plus the noise allowance, with at least minimumSamples in it.
// Two steps because a steady pressure between two shown values flickers across one step and noise adds a step
// now and then; the allowance is for a gauge whose own noise spans more than that (in bar, 0 for none).
// The spread is compared with a hundredth of a step to spare: values that came as 32-bit reals (as the gauge sends
// them) are not refused for their rounding.
// The value taken is the mean of the window's samples, with their count and standard deviation.
constexpr std::int64_t kSampleIntervalMs = 250;

struct StabilityRule {
    double resolution = 0.0;      // bar: the step of the shown value
    double noiseAllowance = 0.0;  // bar
    std::int64_t windowMs = 10 * 1000;
    // Half the samples a window holds at four a second: a few lost reads do not matter, many do.
    int minimumSamples = 20;
};

double spreadLimit(const StabilityRule &rule);

struct Sample {
    std::int64_t ms;
    double value;  // bar
};

struct StableReading {
    double mean = 0.0;
    int count = 0;
    double standardDeviation = 0.0;  // of the samples (n - 1)
    double spread = 0.0;             // max - min
    std::int64_t takenMs = 0;        // time of the last sample of the window
};

// Mean, count, standard deviation and spread of samples; count 0 for none.
StableReading statisticsOf(const std::vector<Sample> &samples);

// Whether the statistics of a window meet the rule: enough samples, and a spread within the limit.
bool meetsRule(const StableReading &window, const StabilityRule &rule);

class StabilityWatch {
public:
    StabilityWatch(const StabilityRule &rule, std::int64_t setPointReachedMs, std::int64_t holdMs);

    // Samples come in time order; those from before the set-point was reached do not count.
    void add(const Sample &sample);

    // The reading to take, once the point is stable and held; nullopt before.
    std::optional<StableReading> reading() const;
    // The spread of the window so far, for a stability bar (0 without samples).
    double spread() const;

private:
    std::vector<Sample> windowSamples() const;

    StabilityRule rule_;
    std::int64_t reachedMs_;
    std::int64_t holdMs_;
    std::deque<Sample> window_;
};

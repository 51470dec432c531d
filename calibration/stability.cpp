#include "calibration/stability.h"

#include <algorithm>
#include <cmath>

double spreadLimit(const StabilityRule &rule) {
    return 2.0 * rule.resolution + rule.noiseAllowance;
}

StableReading statisticsOf(const std::vector<Sample> &samples) {
    StableReading r;
    r.count = static_cast<int>(samples.size());
    if (samples.empty()) {
        return r;
    }
    double sum = 0.0;
    double low = samples.front().value;
    double high = low;
    for (const Sample &s : samples) {
        sum += s.value;
        low = std::min(low, s.value);
        high = std::max(high, s.value);
    }
    r.mean = sum / r.count;
    r.spread = high - low;
    if (r.count > 1) {
        double squares = 0.0;
        for (const Sample &s : samples) {
            squares += (s.value - r.mean) * (s.value - r.mean);
        }
        r.standardDeviation = std::sqrt(squares / (r.count - 1));
    }
    r.takenMs = samples.back().ms;
    return r;
}

bool meetsRule(const StableReading &window, const StabilityRule &rule) {
    return window.count >= rule.minimumSamples && window.spread <= spreadLimit(rule) + 0.01 * rule.resolution;
}

StabilityWatch::StabilityWatch(const StabilityRule &rule, std::int64_t setPointReachedMs, std::int64_t holdMs)
    : rule_(rule), reachedMs_(setPointReachedMs), holdMs_(holdMs) {}

void StabilityWatch::add(const Sample &sample) {
    if (sample.ms < reachedMs_) {
        return;
    }
    window_.push_back(sample);
    while (window_.front().ms <= sample.ms - rule_.windowMs) {
        window_.pop_front();
    }
}

std::vector<Sample> StabilityWatch::windowSamples() const {
    return {window_.begin(), window_.end()};
}

std::optional<StableReading> StabilityWatch::reading() const {
    if (window_.empty()) {
        return std::nullopt;
    }
    const std::int64_t elapsed = window_.back().ms - reachedMs_;
    if (elapsed < holdMs_ || elapsed < rule_.windowMs) {
        return std::nullopt;
    }
    StableReading r = statisticsOf(windowSamples());
    if (!meetsRule(r, rule_)) {
        return std::nullopt;
    }
    return r;
}

double StabilityWatch::spread() const {
    return statisticsOf(windowSamples()).spread;
}

#pragma once

#include <cmath>
#include <cstdint>
#include <numbers>
#include <random>

// Normally distributed noise from a seed. The draw is computed here rather than by std::normal_distribution, whose
// results differ between standard libraries: the same seed gives the same noise everywhere.
class GaussianNoise {
public:
    explicit GaussianNoise(std::uint32_t seed) : engine_(seed) {}

    // One sample with mean 0 and the given standard deviation; 0 without a draw when the deviation is 0.
    double next(double standardDeviation) {
        if (standardDeviation == 0.0) {
            return 0.0;
        }
        const double u1 = unitOpen();
        const double u2 = unitOpen();
        return standardDeviation * std::sqrt(-2.0 * std::log(u1)) * std::cos(2.0 * std::numbers::pi * u2);
    }

private:
    // Uniform in (0, 1): never 0, so that the logarithm is finite.
    double unitOpen() { return (static_cast<double>(engine_()) + 0.5) / 4294967296.0; }

    std::mt19937 engine_;
};

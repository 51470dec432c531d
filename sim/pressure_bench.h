#pragma once

#include <cstdint>

#include "sim/gaussian_noise.h"

// Whether the pressure came from below or from above, which a gauge with hysteresis shows differently.
enum class PressureDirection { Rising, Falling };

struct PressureBenchSettings {
    double timeConstantS = 3.0;  // of the pump and its controller following the set-point
    double noiseBar = 0.0;       // standard deviation of the ripple on the pressure
    double leakBarPerMin = 0.0;  // how fast the pressure returns toward ambient once the source is closed
    double ambientC = 20.0;      // temperature at the start
    double driftCPerHour = 0.0;  // slow change of the ambient temperature
    std::uint32_t seed = 1;      // of the ripple
};

// A pressure source on a bench: a set-point the true pressure follows with a first-order lag while the source
// is open; once closed, the pressure holds or, with a leak, returns toward ambient (0 gauge pressure) at the set
// rate. Time passes only by advanceTo, driven by the caller's clock.
class PressureBench {
public:
    explicit PressureBench(PressureBenchSettings settings = {}, std::int64_t startMs = 0);

    // Opens the source toward this pressure (bar).
    void setSetPoint(double bar);
    // Closes the source: the pressure stays where it is, less the leak.
    void close();
    // Moves time on to ms; an earlier time than the last is ignored.
    void advanceTo(std::int64_t ms);

    double setPoint() const { return setPoint_; }
    bool open() const { return open_; }
    // Bar, gauge pressure, ripple included.
    double truePressure() const { return pressure_ + ripple_; }
    double temperature() const;
    // The way the pressure last moved; rising before it has moved at all.
    PressureDirection direction() const { return direction_; }

private:
    PressureBenchSettings settings_;
    std::int64_t startMs_;
    std::int64_t nowMs_;
    double setPoint_ = 0.0;
    bool open_ = true;
    double pressure_ = 0.0;  // without the ripple
    double ripple_ = 0.0;
    PressureDirection direction_ = PressureDirection::Rising;
    GaussianNoise noise_;
};

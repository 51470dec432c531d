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

// Where the bench stands at one moment: what a bench shared between processes keeps between their turns.
struct PressureBenchState {
    std::int64_t startMs = 0;  // of the temperature drift
    std::int64_t nowMs = 0;
    double setPoint = 0.0;
    bool open = true;
    double pressure = 0.0;  // without the ripple
    double ripple = 0.0;
    PressureDirection direction = PressureDirection::Rising;
};

// What the gauges on a bench measure at one moment.
struct BenchReading {
    double truePressure = 0.0;  // bar, gauge pressure
    PressureDirection direction = PressureDirection::Rising;
    double temperatureC = 20.0;
};

// A pressure source on a bench: a set-point the true pressure follows with a first-order lag while the source
// is open; once closed, the pressure holds or, with a leak, returns toward ambient (0 gauge pressure) at the set
// rate. Time passes only by advanceTo, driven by the caller's clock.
class PressureBench {
public:
    explicit PressureBench(PressureBenchSettings settings = {}, std::int64_t startMs = 0);
    // A bench that goes on from a state it had; the ripple's noise starts afresh from the settings' seed.
    PressureBench(PressureBenchSettings settings, const PressureBenchState &state);

    // Opens the source toward this pressure (bar).
    void setSetPoint(double bar);
    // Closes the source: the pressure stays where it is, less the leak.
    void close();
    // From now on, the leak of a closed source (bar per minute, not negative).
    void setLeak(double barPerMinute) { settings_.leakBarPerMin = barPerMinute; }
    // Moves time on to ms; an earlier time than the last is ignored.
    void advanceTo(std::int64_t ms);

    double setPoint() const { return setPoint_; }
    bool open() const { return open_; }
    // Bar, gauge pressure, ripple included.
    double truePressure() const { return pressure_ + ripple_; }
    double temperature() const;
    // The way the pressure last moved; rising before it has moved at all.
    PressureDirection direction() const { return direction_; }
    BenchReading reading() const { return {truePressure(), direction_, temperature()}; }
    const PressureBenchSettings &settings() const { return settings_; }
    PressureBenchState state() const;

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

#include "sim/pressure_bench.h"

#include <algorithm>
#include <cmath>

PressureBench::PressureBench(PressureBenchSettings settings, std::int64_t startMs)
    : settings_(settings), startMs_(startMs), nowMs_(startMs), noise_(settings.seed) {}

PressureBench::PressureBench(PressureBenchSettings settings, const PressureBenchState &state)
    : settings_(settings),
      startMs_(state.startMs),
      nowMs_(state.nowMs),
      setPoint_(state.setPoint),
      open_(state.open),
      pressure_(state.pressure),
      ripple_(state.ripple),
      direction_(state.direction),
      noise_(settings.seed) {}

PressureBenchState PressureBench::state() const {
    return {startMs_, nowMs_, setPoint_, open_, pressure_, ripple_, direction_};
}

void PressureBench::setSetPoint(double bar) {
    setPoint_ = bar;
    open_ = true;
    if (settings_.timeConstantS <= 0.0) {
        // Without a lag the pressure is there at once, not only once the clock has moved on.
        direction_ = bar > pressure_   ? PressureDirection::Rising
                     : bar < pressure_ ? PressureDirection::Falling
                                       : direction_;
        pressure_ = bar;
    }
}

void PressureBench::close() {
    open_ = false;
}

void PressureBench::advanceTo(std::int64_t ms) {
    if (ms <= nowMs_) {
        return;
    }
    const double seconds = static_cast<double>(ms - nowMs_) / 1000.0;
    nowMs_ = ms;
    const double before = pressure_;
    if (open_) {
        // The exact step of the lag, so that the result does not depend on how time was cut into steps.
        const double remaining = settings_.timeConstantS > 0.0 ? std::exp(-seconds / settings_.timeConstantS) : 0.0;
        pressure_ = setPoint_ + (pressure_ - setPoint_) * remaining;
    } else {
        // A leak takes the pressure toward ambient and stops there, from above as from a vacuum.
        const double fall = settings_.leakBarPerMin * seconds / 60.0;
        pressure_ = pressure_ > 0.0 ? std::max(0.0, pressure_ - fall) : std::min(0.0, pressure_ + fall);
    }
    if (pressure_ > before) {
        direction_ = PressureDirection::Rising;
    } else if (pressure_ < before) {
        direction_ = PressureDirection::Falling;
    }
    ripple_ = noise_.next(settings_.noiseBar);
}

double PressureBench::temperature() const {
    const double hours = static_cast<double>(nowMs_ - startMs_) / 3600000.0;
    return settings_.ambientC + settings_.driftCPerHour * hours;
}

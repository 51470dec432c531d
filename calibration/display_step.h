#pragma once

#include <cstdint>
#include <optional>

#include "gauge/gauge_values.h"

class GaugeSession;

// The pressure of one display step of a gauge, the resolution a calibration counts with. Gauges of device classes
// 10 and 11 hold it as coefficient 92; the others show pressures with three decimals.
constexpr double kThreeDecimalsStep = 0.001;  // bar

// Whether a gauge of this device class holds its display step (coefficient 92).
bool holdsDisplayStep(std::uint8_t deviceClass);

// The display step in bar: the coefficient as read on a class that holds it, when it is a step at all (finite and
// above 0); else three decimals.
double displayStepOf(std::uint8_t deviceClass, std::optional<float> resolutionCoefficient);

struct DisplayStep {
    double bar = kThreeDecimalsStep;
    std::optional<GaugeError> error;  // coefficient 92 could not be read
};

// The display step of the gauge of an open session: coefficient 92 read (F30) on a class that holds it, nothing
// sent otherwise.
DisplayStep readDisplayStep(GaugeSession &session, std::uint8_t deviceClass);

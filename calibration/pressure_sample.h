#pragma once

#include <cstdint>
#include <optional>

#include "gauge/gauge_values.h"

class GaugeSession;

// One reading of a pressure channel (P1 or P2) as a calibration samples it: the value; none while the gauge
// reports a status for the channel (overload), since such a value is the end of the range, not the pressure;
// or why the exchange failed.
struct PressureSample {
    std::optional<float> value;
    std::optional<GaugeError> error;
};

// Reads the channel once, with the session's rules (the request tried twice). Channels other than P1 and P2 are
// refused with nothing sent.
PressureSample readPressureSample(GaugeSession &session, std::uint8_t channel);

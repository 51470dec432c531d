#pragma once

#include <optional>

#include "gauge/gauge_event.h"
#include "gauge/gauge_values.h"

class GaugeSession;

// What the gauge holds, read as a calibration records it before and after: the display configuration as the changes
// record it. The reading comes with it, for a face that keeps the configuration it last read.
struct HeldSnapshot {
    UnitConfigurationReading reading;
    std::optional<GaugeSnapshot> snapshot;  // none when the read failed or found nothing
};

HeldSnapshot readHeldSnapshot(GaugeSession &session, int deviceType);

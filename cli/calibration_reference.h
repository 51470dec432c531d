#pragma once

#include <optional>

#include "buslink/bus_link.h"
#include "calibration/reference_source.h"
#include "calibration/reference_standard.h"
#include "gauge/gauge_session.h"

// The reference of a calibration as the command line chose it, with what it reads from: a file's values, a gauge on
// a port of its own, or the operator typing. Its port is closed however the calibration ends.
struct CalibrationReference {
    std::optional<BusLink> link;
    std::optional<GaugeSession> session;
    std::optional<ReferenceList> list;
    std::optional<ReferenceGauge> gauge;
    std::optional<TypedReference> typed;
    ReferenceSource *source = nullptr;
    std::optional<ReferenceInstrument> instrument;  // the gauge read on the reference port, as it identified itself

    CalibrationReference() = default;
    CalibrationReference(const CalibrationReference &) = delete;
    CalibrationReference &operator=(const CalibrationReference &) = delete;
    ~CalibrationReference() {
        if (session) {
            session->close();
        }
    }
};

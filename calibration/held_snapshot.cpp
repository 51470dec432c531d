#include "calibration/held_snapshot.h"

#include "gauge/gauge_session.h"

HeldSnapshot readHeldSnapshot(GaugeSession &session, int deviceType) {
    HeldSnapshot held{session.readUnitConfiguration(deviceType), std::nullopt};
    if (!held.reading.error && !held.reading.memory.empty()) {
        held.snapshot = snapshotOf(deviceType, held.reading.memory);
    }
    return held;
}

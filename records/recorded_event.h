#pragma once

#include <QDateTime>
#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

#include "gauge/gauge_event.h"

// The keys of the snapshots a record names whose content is not what the key says: damaged, or forged. Such a
// snapshot is left out of what is read, so that it is never shown, compared or restored; its key stays here to be
// reported. Empty when the snapshots are sound.
struct DamagedSnapshots {
    QString before;
    QString after;
    bool any() const { return !before.isEmpty() || !after.isEmpty(); }
    bool operator==(const DamagedSnapshots &) const = default;
};

// An event as the records hold it: the event with its key and who, where and through which face.
struct RecordedEvent {
    QString id;  // a UUID as text, without braces; made when recorded if empty
    GaugeEvent event;
    QString user;
    QString host;
    QString face;              // "window" or "command line"
    DamagedSnapshots damaged;  // as read: the snapshots left out of event.before and event.after
};

// A gauge the records know: one per device type and serial number.
struct GaugeSummary {
    QString id;  // a UUID as text
    std::int32_t serialNumber = 0;
    int deviceType = 0;
    std::uint8_t deviceClass = 0;
    std::uint8_t deviceGroup = 0;
    QString firmware;     // "08.12", of the newest event that knew it
    QDateTime firstSeen;  // UTC
    QDateTime lastSeen;   // UTC
};

// One gauge with its events, oldest first.
struct GaugeHistory {
    GaugeSummary gauge;
    std::vector<RecordedEvent> events;
};

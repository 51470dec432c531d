#pragma once

#include <QDateTime>
#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

#include "gauge/gauge_event.h"

// An event as the records hold it: the event with its key and who, where and through which face.
struct RecordedEvent {
    QString id;  // a UUID as text, without braces; made when recorded if empty
    GaugeEvent event;
    QString user;
    QString host;
    QString face;  // "window" or "command line"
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

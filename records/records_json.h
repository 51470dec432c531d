#pragma once

#include <QByteArray>
#include <optional>
#include <vector>

#include "records/recorded_event.h"

// The documents of `presvik-cli gauges --json` and `history --json`: times in UTC as ISO 8601, snapshots with
// their raw bytes by index ("2": [1, 2, 3, 4, 5]) and coefficient ("80": "3F800000") and their *.Tarn text.
QByteArray gaugesJson(const std::vector<GaugeSummary> &gauges);
QByteArray historyJson(const std::vector<GaugeHistory> &histories);

// One event with everything it holds, as the documents above and the spool keep it; and back.
class QJsonObject;
QJsonObject eventObject(const RecordedEvent &event);
std::optional<RecordedEvent> eventOfObject(const QJsonObject &object);

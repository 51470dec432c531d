#pragma once

#include <QByteArray>
#include <QDateTime>
#include <cstdint>

#include "gauge/gauge_values.h"

// Live values as CSV rows: the local time (ISO 8601 with milliseconds), the seconds since the start, and the
// five channels with a point as the decimal mark, whatever the locale; empty for a channel the gauge does not
// have or that gave no value. Every row ends with CR LF.
QByteArray liveValuesCsvHeader();
QByteArray liveValuesCsvRow(const QDateTime &time, double secondsSinceStart, const LiveValues &live,
                            std::uint8_t channelMask);

// A 32-bit real in the shortest text that reads back as the same value, with a point.
QByteArray shortestReal(float value);

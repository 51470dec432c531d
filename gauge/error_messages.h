#pragma once

#include <QString>
#include <cstdint>

#include "gauge/gauge_values.h"

// The communication error texts of the window, with their code. The readouts and the Units page print the
// code as a signed number; the adjust, leak and service commands print its low byte, so -1 shows as 255.
inline QString withCode(const QString &text, BusResult code) {
    return text + QString::number(code);
}
inline QString withLowByte(const QString &text, BusResult code) {
    return text + QString::number(static_cast<std::uint8_t>(code & 0xFF));
}
// "Communication-Error.  N° <function>  Code ", the text of most failed requests.
// The readout after an adjust write failed: the code shown is 0.
inline QString adjustReadbackError() {
    return QStringLiteral("Communication-Error.  N\u00B0 Init  Code 0");
}

inline QString communicationError(const char *function) {
    return QStringLiteral("Communication-Error.  N\u00B0 %1  Code ").arg(QLatin1String(function));
}

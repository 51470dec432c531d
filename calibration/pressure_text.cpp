#include "calibration/pressure_text.h"

#include "gauge/number_format.h"

QString barText(double value) {
    return formatFixed(value, 4);
}

QString signedBarText(double value) {
    const QString text = formatFixed(value, 4);
    return text.startsWith(QLatin1Char('-')) ? text : QStringLiteral("+") + text;
}

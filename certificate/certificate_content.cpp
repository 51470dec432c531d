#include "certificate/certificate_content.h"

#include <algorithm>
#include <cmath>

QString instrumentReadText(const CertificateInstrumentRead &read) {
    QString text = QStringLiteral("device type %1, serial number %2").arg(read.deviceType).arg(read.serialNumber);
    if (!read.firmware.isEmpty()) {
        text += QStringLiteral(", firmware ") + read.firmware;
    }
    return text;
}

const CertificatePhase *finalPhase(const CertificateContent &content) {
    if (content.asLeft) {
        return &*content.asLeft;
    }
    return content.asFound ? &*content.asFound : nullptr;
}

bool anyFloorApplied(const CertificatePhase &phase) {
    return std::any_of(phase.points.begin(), phase.points.end(),
                       [](const CertificatePoint &p) { return p.floorApplied; });
}

QString floorNote() {
    return QStringLiteral("U and error span stated at the least the sequence allows (DKD-R 6-1)");
}

int pressureDecimals(const CertificateContent &content) {
    const double resolution = content.gauge.resolution;
    if (!(resolution > 0.0) || !std::isfinite(resolution)) {
        return 4;
    }
    // A step of 0.001 has 3 decimals; a little slack keeps 0.001 from reading as 0.00099999.
    const int ofResolution = static_cast<int>(std::ceil(-std::log10(resolution) - 1e-9));
    return std::clamp(ofResolution + 1, 1, 6);
}

double statedUncertainty(double expanded, int decimals) {
    const double scale = std::pow(10.0, decimals);
    // Rounded up, but a value already on the grid (up to the noise of binary fractions) stays.
    return std::ceil(expanded * scale - 1e-6) / scale;
}

QString statedNumber(double value, int decimals) {
    QString text = QString::number(value, 'f', decimals);
    // "-0.0000" says a sign the value does not have.
    if (text.startsWith(QLatin1Char('-')) && text.mid(1).count(QLatin1Char('0')) + 1 == text.size() - 1) {
        text.remove(0, 1);
    }
    return text;
}

QString plainNumber(double value) {
    QString text = QString::number(value, 'f', 6);
    while (text.endsWith(QLatin1Char('0'))) {
        text.chop(1);
    }
    if (text.endsWith(QLatin1Char('.'))) {
        text.chop(1);
    }
    return text == QStringLiteral("-0") ? QStringLiteral("0") : text;
}

#include "gauge/adjust_factors.h"

#include <cmath>

const char *adjustValueCaption(AdjustValue value) {
    switch (value) {
        case AdjustValue::ZeroActual:
            return "Value @ Zero :";
        case AdjustValue::FsActual:
            return "Value @ FS :";
        case AdjustValue::ZeroTarget:
            return "Target Zero  :";
        case AdjustValue::FsTarget:
            return "Target FS :";
    }
    return "";
}

QString adjustValueNotANumber(AdjustValue value, const QString &text) {
    return QStringLiteral("%1 \"%2\" is not a number.").arg(QString::fromLatin1(adjustValueCaption(value)), text);
}

std::optional<AdjustFactors> computeAdjustFactors(float fsActual, float zeroActual, float fsTarget, float zeroTarget,
                                                  QString &error) {
    // Each named result is kept as a 32-bit real; the product in the zero is not rounded on its own.
    const float actualSpan = fsActual - zeroActual;
    const float targetSpan = fsTarget - zeroTarget;
    if (actualSpan == 0.0F) {
        error = QStringLiteral(
            "The actual values at zero and at full scale are equal: "
            "no gain can be computed.");
        return std::nullopt;
    }
    const float gain = static_cast<float>(static_cast<long double>(targetSpan) / actualSpan);
    const float zero =
        static_cast<float>(static_cast<long double>(zeroTarget) - static_cast<long double>(zeroActual) * gain);
    if (!std::isfinite(gain) || !std::isfinite(zero)) {
        error = QStringLiteral("The computed gain or zero is out of range: nothing was written.");
        return std::nullopt;
    }
    return AdjustFactors{zero, gain};
}

/*
 * Derives the zero and gain of a two-point adjustment from four values and words what is wrong or
 * suspicious about them. computeAdjustFactors refuses equal actual values and results that are not
 * finite; doubtfulAdjustFactors judges finished factors, and joinedDoubts makes one phrase of its
 * list. The functions share no state, and a doubt blocks nothing here.
 */
#include "gauge/adjust_factors.h"

#include <cmath>

#include "gauge/live_values_csv.h"
#include "gauge/number_format.h"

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
    // The two-argument arg() fills both places in one pass, so a %1 inside text stays as it is.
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
    // With actual values 2 and 12 and targets 0 and 20, gain is 20 / 10 = 2 and zero is 0 - 2 * 2
    // = -4; a shown 12 then becomes 12 * 2 - 4 = 20.
    const float gain = static_cast<float>(static_cast<long double>(targetSpan) / actualSpan);
    const float zero =
        static_cast<float>(static_cast<long double>(zeroTarget) - static_cast<long double>(zeroActual) * gain);
    // A NaN input passes the equality test above but reaches gain through the spans, and is
    // stopped here.
    if (!std::isfinite(gain) || !std::isfinite(zero)) {
        error = QStringLiteral("The computed gain or zero is out of range: nothing was written.");
        return std::nullopt;
    }
    return AdjustFactors{zero, gain};
}

namespace {

// A factor as short as it reads back, with the locale's separator: 15999.999, not 15999.9990234375.
QString factorText(float value) {
    return QString::fromLatin1(shortestReal(value)).replace(QChar('.'), decimalSeparator());
}

}  // namespace

QStringList doubtfulAdjustFactors(const AdjustFactors &factors, std::optional<float> pressureMin,
                                  std::optional<float> pressureMax) {
    QStringList doubts;
    // Negated so that a NaN gain is doubted too.
    if (!(factors.gain > 0.0F)) {
        doubts << QStringLiteral("The gain %1 is not positive").arg(factorText(factors.gain));
    } else if (factors.gain < kUsualGainMin || factors.gain > kUsualGainMax) {
        doubts << QStringLiteral("The gain %1 is far from 1 (%2 to %3 is usual)")
                      .arg(factorText(factors.gain), factorText(kUsualGainMin), factorText(kUsualGainMax));
    }
    if (pressureMin && pressureMax && *pressureMin < *pressureMax) {
        const float span = *pressureMax - *pressureMin;
        // The sign does not matter and the span itself is accepted: for -1 to 3 bar, -4.5 is
        // doubted and 4 is not.
        if (std::fabs(factors.zero) > span) {
            doubts << QStringLiteral(
                          "The zero offset %1 bar is larger than the whole range of the gauge (%2 to %3 bar)")
                          .arg(factorText(factors.zero), factorText(*pressureMin), factorText(*pressureMax));
        }
    }
    return doubts;
}

QString joinedDoubts(const QStringList &doubts) {
    QString text;
    for (const QString &doubt : doubts) {
        // A later doubt loses its capital after the joining word; it must not be empty, because
        // front() needs a character.
        text += text.isEmpty() ? doubt : QStringLiteral(" and ") + doubt.front().toLower() + doubt.mid(1);
    }
    return text;
}

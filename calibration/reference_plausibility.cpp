#include "calibration/reference_plausibility.h"

#include <cmath>

#include "calibration/pressure_text.h"

QString referenceRefusal(double reference, double nominal, double span, const std::optional<ReferenceRange> &range) {
    if (!std::isfinite(reference)) {
        return QStringLiteral("The reference value is no number.");
    }
    const double offsetLimit = kReferenceOffsetOfSpan * span;
    if (std::abs(reference - nominal) > offsetLimit) {
        return QStringLiteral(
                   "The reference value %1 bar is %2 bar off the pressure %3 bar: more than %4 bar (5 % of "
                   "the span) is no reading of it.")
            .arg(barText(reference), barText(std::abs(reference - nominal)), barText(nominal), barText(offsetLimit));
    }
    if (range) {
        const double margin = kReferenceRangeMarginOfSpan * (range->max - range->min);
        if (reference < range->min - margin || reference > range->max + margin) {
            return QStringLiteral("The reference value %1 bar lies outside the standard's range, %2 to %3 bar.")
                .arg(barText(reference), barText(range->min), barText(range->max));
        }
    }
    return {};
}

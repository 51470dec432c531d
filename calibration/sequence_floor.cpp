#include "calibration/sequence_floor.h"

#include <algorithm>
#include <limits>

#include "calibration/pressure_text.h"

std::optional<StatedFloor> statedFloorOf(SequenceKind kind) {
    switch (kind) {
        case SequenceKind::B:
            return StatedFloor{0.04, 0.06};
        case SequenceKind::C:
            return StatedFloor{0.3, 0.6};
        case SequenceKind::A:
        case SequenceKind::Quick:
            break;
    }
    return std::nullopt;
}

std::optional<QString> sequenceFloorWarning(SequenceKind kind, const PermissibleError &error, double rangeMin,
                                            double rangeMax, DecisionRule rule) {
    const std::optional<StatedFloor> floor = statedFloorOf(kind);
    const double span = rangeMax - rangeMin;
    if (!floor || !(span > 0.0)) {
        return std::nullopt;
    }
    const bool guardBand = rule == DecisionRule::GuardBandU;
    const double percent = guardBand ? floor->errorSpanPercentOfSpan : floor->expandedPercentOfSpan;
    const double least = percent / 100.0 * span;
    // The smallest and the largest limit over the points the sequence takes.
    double smallest = std::numeric_limits<double>::infinity();
    double smallestAt = rangeMin;
    double largest = 0.0;
    for (double fraction : sequenceOf(kind).points) {
        const double pressure = rangeMin + fraction * span;
        const double limit = permissibleErrorAt(error, pressure, span);
        if (limit < smallest) {
            smallest = limit;
            smallestAt = pressure;
        }
        largest = std::max(largest, limit);
    }
    if (!(least > smallest)) {
        return std::nullopt;
    }
    const QString stated =
        QStringLiteral("Sequence %1 states %2 of at least %3 % of span (%4 bar)")
            .arg(sequenceKindName(kind), guardBand ? QStringLiteral("an error span") : QStringLiteral("U"))
            .arg(percent)
            .arg(barText(least));
    const QString where = least > largest
                              ? QStringLiteral("more than the permissible error anywhere in the range (at most %1 bar)")
                                    .arg(barText(largest))
                              : QStringLiteral("more than the permissible error at %1 bar (%2 bar)")
                                    .arg(barText(smallestAt), barText(smallest));
    const QString consequence =
        guardBand
            ? (least > largest ? QStringLiteral("under the guard band U no point can conform")
                               : QStringLiteral("under the guard band U that point, and so the gauge, cannot conform"))
            : QStringLiteral("under simple acceptance a deviation within the limit says little");
    const QString fewer = kind == SequenceKind::C ? QStringLiteral("Sequences B and A state less.")
                                                  : QStringLiteral("Sequence A states less.");
    return QStringLiteral("%1, %2: %3. %4").arg(stated, where, consequence, fewer);
}

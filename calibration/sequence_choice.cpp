#include "calibration/sequence_choice.h"

SequenceKind sequenceForUncertainty(double targetUncertaintyPercentOfSpan) {
    if (targetUncertaintyPercentOfSpan < kSequenceALimitPercent) {
        return SequenceKind::A;
    }
    if (targetUncertaintyPercentOfSpan <= kSequenceBLimitPercent) {
        return SequenceKind::B;
    }
    return SequenceKind::C;
}

std::optional<SequenceKind> chooseSequence(const SequenceRequest &request, QString &error) {
    if (request.chosen) {
        return request.chosen;
    }
    if (request.targetUncertaintyPercentOfSpan) {
        return sequenceForUncertainty(*request.targetUncertaintyPercentOfSpan);
    }
    if (request.permissibleError) {
        const double span = request.rangeMax - request.rangeMin;
        if (!(span > 0.0)) {
            error = QStringLiteral("The permissible error cannot choose a sequence without the gauge's range.");
            return std::nullopt;
        }
        const double limit = permissibleErrorAt(*request.permissibleError, request.rangeMax, span);
        return sequenceForUncertainty(limit / span * 100.0 / kUncertaintyRatio);
    }
    error = QStringLiteral("Choose a sequence, or give a target uncertainty or the gauge's permissible error.");
    return std::nullopt;
}

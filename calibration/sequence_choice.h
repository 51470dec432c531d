#pragma once

#include <QString>
#include <optional>

#include "calibration/calibration_sequence.h"
#include "calibration/permissible_error.h"

// Which sequence a calibration follows. The operator's choice wins; else the target expanded uncertainty decides
// (DKD-R 6-1: A below 0.1 % of span, B from 0.1 to 0.6 %, C above); else the gauge's maximum permissible error
// does, through a target uncertainty of a quarter of it (a test uncertainty ratio of 4:1, so that the
// calibration's own uncertainty takes little of the tolerance it judges). The permissible error counts as it is
// at full scale.
struct SequenceRequest {
    std::optional<SequenceKind> chosen;
    std::optional<double> targetUncertaintyPercentOfSpan;  // U with k = 2
    std::optional<PermissibleError> permissibleError;
    double rangeMin = 0.0;  // bar
    double rangeMax = 0.0;
};

constexpr double kSequenceALimitPercent = 0.1;  // target U below this: A
constexpr double kSequenceBLimitPercent = 0.6;  // up to this: B; above: C
constexpr double kUncertaintyRatio = 4.0;       // target U = permissible error / this

SequenceKind sequenceForUncertainty(double targetUncertaintyPercentOfSpan);

// nullopt with the reason when nothing decides: no choice, no target and no permissible error, or a permissible
// error without a range.
std::optional<SequenceKind> chooseSequence(const SequenceRequest &request, QString &error);

#pragma once

#include <QString>
#include <optional>

#include "calibration/calibration_sequence.h"
#include "calibration/permissible_error.h"

// The least a calibration may state after sequences B and C (DKD-R 6-1): their fewer series cannot back a smaller
// uncertainty, whatever the budget of the readings comes to. A and the quick check set none.
struct StatedFloor {
    double expandedPercentOfSpan = 0.0;   // U
    double errorSpanPercentOfSpan = 0.0;  // |deviation| + U
};

std::optional<StatedFloor> statedFloorOf(SequenceKind kind);

// What to tell the operator before a run whose sequence cannot state a figure small enough to judge the gauge
// against its permissible error at every point of the sequence over the range: under the guard band U, the error
// span's floor above the limit (the point, and so the calibration, can never conform); under simple acceptance,
// U's floor above the limit (a deviation inside it says little). Nothing when the sequence serves, or the range is
// empty.
std::optional<QString> sequenceFloorWarning(SequenceKind kind, const PermissibleError &error, double rangeMin,
                                            double rangeMax, DecisionRule rule);

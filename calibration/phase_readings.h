#pragma once

#include <QString>
#include <optional>
#include <vector>

#include "calibration/calibration_evaluation.h"
#include "calibration/stability.h"

// A point taken: the stable indication of the gauge under test and the reference value with it.
struct TakenPoint {
    int step = -1;             // its step in planOf(sequence) of its phase; -1 for a point of the adjust
    double nominal = 0.0;      // bar
    StableReading indication;  // its takenMs is the time of the point
    double reference = 0.0;    // bar
};

// The readings of a complete phase, for evaluatePhase: each reading step of the plan put at its point and series,
// and the zero readings at the start and end of each cycle. nullopt with the reason when a reading step of the
// plan has no point taken, or a point names no reading step.
std::optional<PhaseReadings> phaseReadingsOf(const CalibrationSequence &sequence, const std::vector<TakenPoint> &points,
                                             QString &error);

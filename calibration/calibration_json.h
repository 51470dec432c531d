#pragma once

#include <QJsonObject>

#include "calibration/calibration_evaluation.h"

enum class CalibrationPhase { AsFound, AsLeft };

// "as_found", "as_left"
QString calibrationPhaseName(CalibrationPhase phase);

// One phase as `presvik-cli calibrate --json` prints it, pressures in bar:
// {"phase": "as_found", "decision_rule": "guard_band_u", "conforms": false, "points": [{"nominal",
//  "readings": {"M1": ...}, "references": {"M1": ...}, "mean", "reference", "deviation", "hysteresis",
//  "repeatability", "zero_deviation", "u": {"reference", "resolution", "zero", "repeatability", "hysteresis"},
//  "U", "k", "error_span", "permissible_error", "conforms"}]}.
// "reference" is the mean of the reference values; a hysteresis or repeatability the sequence does not determine
// is null.
QJsonObject phaseJson(CalibrationPhase phase, const PhaseEvaluation &evaluation);

#pragma once

#include <QJsonObject>

#include "calibration/calibration_evaluation.h"

struct AdjustRecord;

enum class CalibrationPhase { AsFound, AsLeft };

// "as_found", "as_left"
QString calibrationPhaseName(CalibrationPhase phase);

// One phase as `presvik-cli calibrate --json` prints it, pressures in bar:
// {"phase": "as_found", "decision_rule": "guard_band_u", "conforms": false, "points": [{"nominal",
//  "readings": {"M1": ...}, "references": {"M1": ...}, "mean", "reference", "deviation", "hysteresis",
//  "repeatability", "zero_deviation", "u": {"reference", "resolution", "zero", "repeatability", "hysteresis"},
//  "U", "k", "error_span", "floor_applied", "permissible_error", "conforms"}]}.
// "mean", "reference" (of the reference values) and "deviation" weigh the rising and falling branches alike; a
// hysteresis or repeatability the sequence does not determine is null; "floor_applied": U or the error span is
// the least the sequence may state, not what the budget came to. Records written before it was kept lack it: no
// floor.
QJsonObject phaseJson(CalibrationPhase phase, const PhaseEvaluation &evaluation);

// The digital adjust as far as it went, each key only when known:
// {"before": {"zero", "gain"}, "zero": {"nominal", "mean", "reference"}, "full_scale": {...}, "after": {...}}.
QJsonObject adjustJson(const AdjustRecord &adjust);

#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "buslink/device_data_map.h"
#include "calibration/calibration_evaluation.h"
#include "calibration/calibration_sequence.h"
#include "calibration/phase_readings.h"
#include "calibration/pressure_setter.h"
#include "calibration/reference_source.h"
#include "calibration/stability.h"
#include "gauge/adjust_factors.h"

class GaugeSession;

// A calibration of a gauge against a reference: the as-found phase, and with an adjust the adjust and the as-left
// phase. Each phase walks the plan of the sequence: at every reading step the pressure is set, the channel is read
// four times a second, and once the reading is stable and held the point is taken with the reference's value.
//
// The adjust makes the gauge's own two-point adjust from stable readings: the factors it holds are read, factory
// settings (0, 1) written, the zero point and full scale taken against the reference, the factors computed as the
// adjust page computes them, written and read back. A resumed adjust that lacks its zero or full-scale point writes
// factory settings again before it takes them. An adjust that wrote to the gauge and does not finish (stopped or
// failed) writes back the factors the gauge held before and reads them back, stop or not: the gauge is never left
// at factory settings or half adjusted without the outcome saying so.

// The digital adjust as far as it went.
struct AdjustRecord {
    std::optional<AdjustFactors> before;  // as the gauge held them
    std::optional<TakenPoint> zero;       // at factory settings
    std::optional<TakenPoint> fullScale;
    std::optional<AdjustFactors> after;  // computed, written and read back
};

// Everything taken so far: what a face keeps after every point, and what a resumed calibration goes on from.
struct CalibrationProgress {
    std::vector<TakenPoint> asFound;
    std::optional<AdjustRecord> adjust;
    std::vector<TakenPoint> asLeft;
};

struct CalibrationSetup {
    CalibrationSequence sequence;
    std::uint8_t channel = Channel::P1;  // or Channel::P2
    double rangeMin = 0.0;               // of the gauge, bar: the points are fractions of the range
    double rangeMax = 0.0;
    StabilityRule stability;
    EvaluationSettings evaluation;  // its span is the range's
    bool adjust = false;
    // How long after its hold a point may take to become stable; a reading that does not ends the calibration.
    std::int64_t settleWithinMs = 10 * 60 * 1000;
};

// A sample of the gauge under test, for a live reading and a stability bar.
struct LiveSample {
    RunStage stage = RunStage::AsFound;
    double nominal = 0.0;  // bar
    std::int64_t ms = 0;
    std::optional<float> value;  // none when the gauge reports the channel's status
    double spread = 0.0;         // of the stability window so far; stable at spreadLimit(rule) or less
};

struct CalibrationHooks {
    std::function<void(const CalibrationProgress &)> progress;  // after every point taken and every adjust step
    std::function<bool()> stopRequested;                        // asked between samples
    std::function<void(const LiveSample &)> live;
};

enum class RunEnd { Finished, Stopped, Failed };

// The step of the error of an adjust whose write-back of the factors held before failed: the gauge was changed.
inline constexpr const char *kWriteBackStep = "write back";

// The points of a progress: as found, the adjust's zero and full scale, as left.
std::size_t pointsTaken(const CalibrationProgress &progress);

struct CalibrationOutcome {
    RunEnd end = RunEnd::Finished;
    // Failed: why. The code is the exchange's; 0 when no exchange failed (a reference missing, a reading that
    // would not settle, factors that cannot be computed or were not kept).
    std::optional<GaugeError> error;
    // When an unfinished adjust had written to the gauge: whether the factors it held before were written back and
    // read back. When not, the error says so and names them.
    std::optional<bool> restoredBefore;
    CalibrationProgress progress;            // every point taken, those resumed from included
    std::optional<PhaseEvaluation> asFound;  // once the phase is complete
    std::optional<PhaseEvaluation> asLeft;
};

// Runs a calibration on the gauge of `gauge` (open, its gauge identified), going on from `resumeFrom` with the same
// setup: steps already taken are skipped, and so are the pre-loads of a phase that has points. Time is the clock
// of the gauge's link.
CalibrationOutcome runCalibration(GaugeSession &gauge, PressureSetter &setter, ReferenceSource &reference,
                                  const CalibrationSetup &setup, const CalibrationHooks &hooks = {},
                                  const CalibrationProgress &resumeFrom = {});

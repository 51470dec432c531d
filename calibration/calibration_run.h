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
#include "calibration/reference_plausibility.h"
#include "calibration/reference_source.h"
#include "calibration/stability.h"
#include "gauge/adjust_factors.h"

class GaugeSession;

// A calibration of a gauge against a reference: the as-found phase, and with an adjust the adjust and the as-left
// phase. Each phase walks the plan of the sequence: at every reading step the pressure is set, the channel is read
// four times a second, and once the reading is stable and held the point is taken with the reference's value, when
// that value is plausible (referenceRefusal).
//
// The adjust (adjust_procedure.h) reads what the gauge holds before it writes and when a calibration goes on, so
// that no point is used that was taken under other factors than those the adjust wrote, and the gauge is never
// left at factory settings or half adjusted without the outcome saying so.

// The digital adjust as far as it went.
struct AdjustRecord {
    std::optional<AdjustFactors> before;  // as the gauge held them before the calibration first wrote to it
    std::optional<TakenPoint> zero;       // at factory settings
    std::optional<TakenPoint> fullScale;
    std::optional<AdjustFactors> after;  // computed, written and read back
};

// A point taken and then not used: taken back by the operator, or taken under adjust factors the gauge no longer
// holds. The records keep it, marked withdrawn with the reason.
struct WithdrawnPoint {
    RunStage stage = RunStage::AsFound;
    TakenPoint point;
    QString reason;
};

// Everything taken so far: what a face keeps after every point, and what a resumed calibration goes on from.
struct CalibrationProgress {
    std::vector<TakenPoint> asFound;
    std::optional<AdjustRecord> adjust;
    std::vector<TakenPoint> asLeft;
    std::vector<WithdrawnPoint> withdrawn;  // in the order withdrawn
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
    // The standard's range, when one is named; not recorded with the setup: the face gives it from the standard.
    std::optional<ReferenceRange> referenceRange;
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
    // Asked between samples while a phase's points are being taken: true to take back the last point of the phase
    // (it is withdrawn and taken again).
    std::function<bool()> takeBackRequested;
};

enum class RunEnd { Finished, Stopped, Failed };

// What failed, so that a face can say it and choose its exit status without reading texts.
enum class RunFailure {
    None,
    Setup,             // the setup cannot be run
    Exchange,          // the gauge under test did not answer as it should (the error's code is the exchange's)
    Declined,          // a change was declined before it was sent (no backup could be kept): nothing was written
    Reference,         // the reference gauge failed, or the reference values ran out
    ReferenceRefused,  // a reference value that cannot be right, from a source that cannot be asked again
    Stability,         // a reading that did not settle
    AdjustRefused,     // factors that cannot be computed or are too doubtful to write: the gauge keeps its own
    NotVerified,       // factors written but read back otherwise
    FactorsChanged,    // the gauge no longer holds the adjust's factors: its as-left points are not used
    WriteBack,         // writing back the factors held before failed: the gauge was changed
    Evaluation,        // the points cannot be evaluated
};

// The step of the error of an adjust whose write-back of the factors held before failed: the gauge was changed.
inline constexpr const char *kWriteBackStep = "write back";

// The nominal pressure of every point of a calibration of the setup by its ordinal (PointRequest::ordinal): the
// readings as found, and with the adjust its zero and full scale and the readings as left.
std::vector<double> pointPressures(const CalibrationSetup &setup);

// The points of a progress: as found, the adjust's zero and full scale, as left.
std::size_t pointsTaken(const CalibrationProgress &progress);

struct CalibrationOutcome {
    RunEnd end = RunEnd::Finished;
    // Failed: why. The code is the exchange's; 0 when no exchange failed (a reference missing, a reading that
    // would not settle, factors that cannot be computed or were not kept).
    std::optional<GaugeError> error;
    RunFailure failure = RunFailure::None;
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

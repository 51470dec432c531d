#pragma once

#include <cstdint>
#include <optional>

#include "calibration/calibration_run.h"

class GaugeSession;

// Why a calibration does not go on.
struct RunHalt {
    RunEnd end = RunEnd::Failed;
    RunFailure failure = RunFailure::None;
    std::optional<GaugeError> error;
    std::optional<bool> restoredBefore = std::nullopt;
    bool takenBack = false;  // within the run: the operator takes back the last point; never an outcome
};

// What the adjust needs of the run around it: a point taken at a pressure, and a word after every step.
class AdjustPoints {
public:
    virtual ~AdjustPoints() = default;
    virtual std::optional<RunHalt> take(const PointRequest &request, std::int64_t holdMs, TakenPoint &point) = 0;
    virtual void tell() = 0;
};

struct AdjustPlan {
    double zeroBar = 0.0;  // the adjust's zero point: 0 bar, or the range's start when it lies above 0
    double fullScaleBar = 0.0;
    int zeroOrdinal = 0;  // the full scale's is the next
    std::int64_t holdMs = 0;
    double rangeMin = 0.0;  // of the gauge, for doubting the factors
    double rangeMax = 0.0;
};

// The adjust factors the gauge holds now (two F30 requests); nullopt with the error when they cannot be read.
std::optional<AdjustFactors> readHeldFactors(GaugeSession &gauge, std::optional<GaugeError> &error);

bool sameFactors(const AdjustFactors &a, const AdjustFactors &b);
bool isFactorySettings(const AdjustFactors &factors);

// The gauge's own two-point adjust, as a state machine over what the gauge holds:
//
//   Read held -> (held = after)                      -> Done
//             -> (held = factory, no after)          -> Take points
//             -> (held other)                        -> Write factory -> Take points
//   Take points -> Compute -> (doubtful)             -> Give up
//                          -> Write factors          -> Done
//
// Reading what it holds first means a calibration that goes on never trusts the record: points taken under other
// factors than the gauge holds now (the adjust's at factory settings, the as-left ones at the adjust's) are withdrawn
// and taken again. Once this adjust has written to the gauge, any end but Done gives up: the factors held before
// the calibration are written back and read back (restoredBefore says whether that held).
std::optional<RunHalt> runAdjust(GaugeSession &gauge, AdjustPoints &points, CalibrationProgress &progress,
                                 const AdjustPlan &plan);

// After the as-left points: the gauge must still hold the adjust's factors, or the as-left points are withdrawn.
std::optional<RunHalt> confirmFactorsHeld(GaugeSession &gauge, CalibrationProgress &progress);

// What a calibration left the gauge with when it does not go on (abandoned, or before it goes on): the factors
// held before it are written back when the gauge holds others.
struct WriteBackResult {
    bool needed = false;                 // the gauge held other factors than before the calibration
    std::optional<AdjustFactors> holds;  // what the gauge holds now, read back; none when it could not be read
    std::optional<GaugeError> error;     // reading or writing back failed
};
WriteBackResult writeBackBefore(GaugeSession &gauge, const AdjustRecord &adjust);

// "zero 0.012 bar, gain 0.99871" as messages name factors.
QString factorsText(const AdjustFactors &factors);

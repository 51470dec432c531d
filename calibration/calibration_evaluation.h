#pragma once

#include <QString>
#include <optional>
#include <vector>

#include "calibration/calibration_sequence.h"
#include "calibration/permissible_error.h"

// The evaluation of one phase of a calibration (as found or as left), as DKD-R 6-1 describes it. All in bar.
//
// Every reading is held against the reference read with it, so that a point set a little off its nominal
// pressure still compares like with like: d = indication - reference. Per point:
//   mean          of the indications, the rising and falling branches weighed alike: the mean over the directions
//                 of each direction's mean (B: ((M1 + M3) / 2 + M2) / 2; A: ((M1 + M3) / 2 + (M2 + M4) / 2) / 2);
//                 the reference's mean and the deviation (of d) likewise, so that deviation = mean - reference
//   hysteresis    h: |d(falling) - d(rising)| of each falling series and the rising one before it, the mean of
//                 these (A: (|M2 - M1| + |M4 - M3|) / 2); not determined without a falling series
//   repeatability b': |d(later) - d(first)| of the series of one direction, the largest of these
//                 (A: max(|M3 - M1|, |M4 - M2|), B: |M3 - M1|); not determined with one series a direction
//   zero deviation f0: |d(end) - d(start)| of the zero readings of each cycle, the largest; the same at every point
// The uncertainty budget: the reference's U_ref / k_ref, and rectangular intervals of full width w with
// u = w / (2 sqrt 3) for the resolution (w = one step of the display), f0, b' and h; combined as the root of
// the sum of squares, expanded with k = 2. Error span: |deviation| + U. After sequences B and C, U and the error
// span are stated at least at the sequence's floor (sequence_floor.h). Conformity against the permissible error
// at the point under the decision rule, with the figures stated; the phase conforms when every point does.
struct SeriesReading {
    double indication = 0.0;  // the gauge: the mean of the stable samples
    double reference = 0.0;   // the reference standard at the same moment
};

struct PointReadings {
    double nominal = 0.0;
    std::vector<SeriesReading> bySeries;  // one per series of the phase, in its order
};

struct ZeroCycle {
    SeriesReading start;
    SeriesReading end;
};

struct ReferenceUncertainty {
    double expanded = 0.0;  // U_ref, bar
    double k = 2.0;
};

struct EvaluationSettings {
    double resolution = 0.0;  // bar
    double span = 0.0;        // of the gauge's range, bar
    ReferenceUncertainty reference;
    PermissibleError permissibleError;
    DecisionRule rule = DecisionRule::GuardBandU;
};

struct PhaseReadings {
    SequenceKind kind = SequenceKind::A;  // the sequence read: whether a floor holds for what it states
    std::vector<CalibrationSeries> series;
    std::vector<PointReadings> points;
    std::vector<ZeroCycle> zeroCycles;
};

constexpr double kCoverageFactor = 2.0;

// Standard uncertainties, bar.
struct UncertaintyBudget {
    double reference = 0.0;
    double resolution = 0.0;
    double zero = 0.0;
    double repeatability = 0.0;
    double hysteresis = 0.0;
    double combined = 0.0;
};

struct EvaluatedPoint {
    double nominal = 0.0;
    std::vector<SeriesReading> bySeries;
    double mean = 0.0;           // of the indications
    double referenceMean = 0.0;  // of the reference values
    double deviation = 0.0;
    std::optional<double> hysteresis;
    std::optional<double> repeatability;
    double zeroDeviation = 0.0;
    UncertaintyBudget u;
    double expanded = 0.0;  // U as stated: k u, or the sequence's floor when that is larger
    double k = kCoverageFactor;
    double errorSpan = 0.0;         // as stated: |deviation| + U, or the sequence's floor when that is larger
    bool floorApplied = false;      // U or the error span was raised to the sequence's floor
    double permissibleError = 0.0;  // the limit at the point
    bool conforms = false;
};

struct PhaseEvaluation {
    SequenceKind kind = SequenceKind::A;
    std::vector<CalibrationSeries> series;
    std::vector<EvaluatedPoint> points;
    double zeroDeviation = 0.0;
    DecisionRule rule = DecisionRule::GuardBandU;
    bool conforms = false;
};

// w / (2 sqrt 3): the standard uncertainty of a rectangular interval of full width w.
double rectangularUncertainty(double width);

// nullopt with the reason when the readings cannot be evaluated: no series, no points, a point without a reading
// for every series, no zero cycle, a reference k not above 0, a negative resolution or span.
std::optional<PhaseEvaluation> evaluatePhase(const PhaseReadings &readings, const EvaluationSettings &settings,
                                             QString &error);

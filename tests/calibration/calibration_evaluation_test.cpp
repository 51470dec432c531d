#include "calibration/calibration_evaluation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "calibration/calibration_plan.h"

namespace {

constexpr double kTolerance = 1e-12;

// One point read alike against the same reference in every series.
PointReadings pointOf(double nominal, std::vector<double> indications, std::vector<double> references) {
    PointReadings p{nominal, {}};
    for (std::size_t i = 0; i < indications.size(); ++i) {
        p.bySeries.push_back({indications[i], references[i]});
    }
    return p;
}

ZeroCycle zeroCycle(double start, double end) {
    return {{start, 0.0}, {end, 0.0}};
}

struct HandWorked {
    const char *name;
    PhaseReadings readings;
    EvaluationSettings settings;
    double mean;
    double deviation;
    std::optional<double> hysteresis;
    std::optional<double> repeatability;
    double zeroDeviation;
    UncertaintyBudget u;
    double expanded;  // as stated
    double errorSpan;
    bool floorApplied;
};

void expectPoint(const HandWorked &c, const EvaluatedPoint &p) {
    EXPECT_NEAR(p.mean, c.mean, kTolerance);
    EXPECT_NEAR(p.deviation, c.deviation, kTolerance);
    ASSERT_EQ(p.hysteresis.has_value(), c.hysteresis.has_value());
    if (c.hysteresis) {
        EXPECT_NEAR(*p.hysteresis, *c.hysteresis, kTolerance);
    }
    ASSERT_EQ(p.repeatability.has_value(), c.repeatability.has_value());
    if (c.repeatability) {
        EXPECT_NEAR(*p.repeatability, *c.repeatability, kTolerance);
    }
    EXPECT_NEAR(p.zeroDeviation, c.zeroDeviation, kTolerance);
    EXPECT_NEAR(p.u.reference, c.u.reference, kTolerance);
    EXPECT_NEAR(p.u.resolution, c.u.resolution, kTolerance);
    EXPECT_NEAR(p.u.zero, c.u.zero, kTolerance);
    EXPECT_NEAR(p.u.repeatability, c.u.repeatability, kTolerance);
    EXPECT_NEAR(p.u.hysteresis, c.u.hysteresis, kTolerance);
    EXPECT_NEAR(p.u.combined, c.u.combined, kTolerance);
    EXPECT_EQ(p.k, 2.0);
    EXPECT_NEAR(p.expanded, c.expanded, kTolerance);
    EXPECT_NEAR(p.errorSpan, c.errorSpan, kTolerance);
    EXPECT_EQ(p.floorApplied, c.floorApplied);
}

EvaluationSettings settingsOf(double resolution, double referenceU, double referenceK) {
    EvaluationSettings s;
    s.resolution = resolution;
    s.span = 10.0;
    s.reference = {referenceU, referenceK};
    s.permissibleError = {0.0, 1.0, 0.0};
    return s;
}

}  // namespace

// Each case worked out by hand; 2 sqrt 3 = 3.4641016151.
TEST(CalibrationEvaluationTest, OnePointWorkedOutByHand) {
    const HandWorked cases[] = {
        // A digital gauge reading 5.003 in every series of B against 5.000: nothing differs between series.
        // mean 5.003, deviation 0.003; h = |0 - 0| = 0, b' = |0.003 - 0.003| = 0, f0 = 0.
        // u_ref = 0.002 / 2 = 0.001
        // u_res = 0.001 / 3.4641016 = 0.000288675135
        // u_zero = u_rep = u_h = 0
        // u = sqrt(1e-6 + 1e-6 / 12) = sqrt(1.0833333e-6) = 0.001040832999733
        // k u = 0.002081665999466, below B's floor of 0.04 % of 10 bar: U = 0.004; error span = 0.003 + U = 0.007
        {"digital gauge repeating exactly, B",
         {SequenceKind::B,
          sequenceB().series,
          {pointOf(5.0, {5.003, 5.003, 5.003}, {5.0, 5.0, 5.0})},
          {zeroCycle(0, 0), zeroCycle(0, 0)}},
         settingsOf(0.001, 0.002, 2.0),
         5.003,
         0.003,
         0.0,
         0.0,
         0.0,
         {0.001, 0.000288675134595, 0.0, 0.0, 0.0, 0.001040832999733},
         0.004,
         0.007,
         true},
        // Sequence A at 4 bar: M1 4.010, M2 4.016, M3 4.012, M4 4.020 against 4.000 each.
        // mean = 16.058 / 4 = 4.0145, deviation 0.0145
        // h = (|0.016 - 0.010| + |0.020 - 0.012|) / 2 = (0.006 + 0.008) / 2 = 0.007
        // b' = max(|0.012 - 0.010|, |0.020 - 0.016|) = max(0.002, 0.004) = 0.004
        // zero cycles 0.000 -> 0.002 and 0.001 -> 0.004: f0 = max(0.002, 0.003) = 0.003
        // u_ref = 0.004 / 2 = 0.002
        // u_res = 0.001 / 3.4641016 = 0.000288675135
        // u_zero = 0.003 / 3.4641016 = 0.000866025404
        // u_rep = 0.004 / 3.4641016 = 0.001154700538
        // u_h = 0.007 / 3.4641016 = 0.002020725942
        // u^2 = 4e-6 + (1 + 9 + 16 + 49) e-6 / 12 = 4e-6 + 6.25e-6 = 10.25e-6; u = 0.003201562119
        // U = 0.006403124237; error span = 0.0145 + U = 0.020903124237
        {"sequence A with hysteresis, repeatability and zero drift",
         {SequenceKind::A,
          sequenceA().series,
          {pointOf(4.0, {4.010, 4.016, 4.012, 4.020}, {4.0, 4.0, 4.0, 4.0})},
          {zeroCycle(0.000, 0.002), zeroCycle(0.001, 0.004)}},
         settingsOf(0.001, 0.004, 2.0),
         4.0145,
         0.0145,
         0.007,
         0.004,
         0.003,
         {0.002, 0.000288675134595, 0.000866025403784, 0.001154700538379, 0.002020725942164, 0.003201562118716},
         0.006403124237433,
         0.020903124237433,
         false},
        // Sequence C at 2 bar, the reference a little off: M1 2.013 at 2.010, M2 2.011 at 2.004.
        // d1 = 0.003, d2 = 0.007; mean = 2.012, deviation = (0.003 + 0.007) / 2 = 0.005
        // h = |0.007 - 0.003| = 0.004 (the raw readings alone would say 0.002); b' not determined (one series
        // a direction); zero 0.000 -> 0.001: f0 = 0.001
        // u_ref = 0.003 / 2 = 0.0015
        // u_res = u_zero = 0.001 / 3.4641016 = 0.000288675135
        // u_h = 0.004 / 3.4641016 = 0.001154700538
        // u^2 = 2.25e-6 + (1 + 1 + 16) e-6 / 12 = 2.25e-6 + 1.5e-6 = 3.75e-6; u = 0.001936491673
        // k u = 0.003872983346, below C's floor of 0.3 % of 10 bar: U = 0.03; error span = 0.005 + U = 0.035,
        // below C's floor of 0.6 %: 0.06
        {"sequence C against a reference off its nominal",
         {SequenceKind::C,
          sequenceC().series,
          {pointOf(2.0, {2.013, 2.011}, {2.010, 2.004})},
          {zeroCycle(0.000, 0.001)}},
         settingsOf(0.001, 0.003, 2.0),
         2.012,
         0.005,
         0.004,
         std::nullopt,
         0.001,
         {0.0015, 0.000288675134595, 0.000288675134595, 0.0, 0.001154700538379, 0.001936491673104},
         0.03,
         0.06,
         true},
        // A quick check at 10 bar: M1 10.02 against 10.00, a display step of 0.01 bar, zero 0.000 -> 0.002.
        // deviation 0.02; h and b' not determined; f0 = 0.002
        // u_ref = 0.01 / 2 = 0.005
        // u_res = 0.01 / 3.4641016 = 0.002886751346
        // u_zero = 0.002 / 3.4641016 = 0.000577350269
        // u^2 = 25e-6 + (100 + 4) e-6 / 12 = 25e-6 + 8.6666667e-6 = 33.6666667e-6; u = 0.005802298395
        // U = 0.011604596790; error span = 0.02 + U = 0.031604596790
        {"quick check",
         {SequenceKind::Quick, quickCheck(3)->series, {pointOf(10.0, {10.02}, {10.0})}, {zeroCycle(0.000, 0.002)}},
         settingsOf(0.01, 0.01, 2.0),
         10.02,
         0.02,
         std::nullopt,
         std::nullopt,
         0.002,
         {0.005, 0.002886751345948, 0.000577350269190, 0.0, 0.0, 0.005802298395176},
         0.011604596790353,
         0.031604596790353,
         false},
        // The reference's U with another k: U_ref 0.003 at k = 3 gives u_ref = 0.001; otherwise the first case.
        // u = sqrt(1e-6 + 1e-6 / 12) = 0.001040832999733
        {"reference with k = 3",
         {SequenceKind::B,
          sequenceB().series,
          {pointOf(5.0, {5.003, 5.003, 5.003}, {5.0, 5.0, 5.0})},
          {zeroCycle(0, 0), zeroCycle(0, 0)}},
         settingsOf(0.001, 0.003, 3.0),
         5.003,
         0.003,
         0.0,
         0.0,
         0.0,
         {0.001, 0.000288675134595, 0.0, 0.0, 0.0, 0.001040832999733},
         0.004,
         0.007,
         true},
    };
    for (const HandWorked &c : cases) {
        SCOPED_TRACE(c.name);
        QString error;
        const std::optional<PhaseEvaluation> phase = evaluatePhase(c.readings, c.settings, error);
        ASSERT_TRUE(phase) << error.toStdString();
        EXPECT_TRUE(error.isEmpty());
        ASSERT_EQ(phase->points.size(), 1U);
        expectPoint(c, phase->points.front());
    }
}

// A sequence A run on a gauge that reads 0.02 bar + 0.5 % high, the same up and down: every point's deviation is
// that error at its pressure, with no hysteresis or repeatability.
TEST(CalibrationEvaluationTest, SequenceAFindsAZeroAndGainErrorAtEveryPoint) {
    const CalibrationSequence sequence = sequenceA();
    PhaseReadings readings{SequenceKind::A, sequence.series, {}, {}};
    for (double fraction : sequence.points) {
        const double pressure = 10.0 * fraction;
        const double shown = 0.02 + 1.005 * pressure;
        readings.points.push_back(pointOf(pressure, std::vector<double>(4, shown), std::vector<double>(4, pressure)));
    }
    readings.zeroCycles.assign(zeroCycleCount(sequence), zeroCycle(0.02, 0.02));
    QString error;
    const std::optional<PhaseEvaluation> phase = evaluatePhase(readings, settingsOf(0.001, 0.002, 2.0), error);
    ASSERT_TRUE(phase) << error.toStdString();
    ASSERT_EQ(phase->points.size(), 9U);
    for (const EvaluatedPoint &p : phase->points) {
        SCOPED_TRACE(p.nominal);
        EXPECT_NEAR(p.deviation, 0.02 + 0.005 * p.nominal, 1e-9);
        EXPECT_NEAR(*p.hysteresis, 0.0, 1e-9);
        EXPECT_NEAR(*p.repeatability, 0.0, 1e-9);
        EXPECT_EQ(p.zeroDeviation, 0.0);
    }
}

// The mean weighs the rising and falling branches alike, whatever the number of series in each; the reference's
// mean and the deviation likewise, so that the deviation is the one less the other. Each read with a hysteresis.
TEST(CalibrationEvaluationTest, TheMeanWeighsTheRisingAndFallingBranchesAlike) {
    struct Case {
        const char *name;
        SequenceKind kind;
        PointReadings point;
        double mean;
        double referenceMean;
        double deviation;
    };
    const Case cases[] = {
        // Rising (4.010 + 4.012) / 2 = 4.011, falling (4.016 + 4.020) / 2 = 4.018: 4.0145. The reference
        // (4.000 + 4.002) / 2 = 4.001 and (4.001 + 3.999) / 2 = 4.000: 4.0005. Two series a branch: the plain mean.
        {"A", SequenceKind::A, pointOf(4.0, {4.010, 4.016, 4.012, 4.020}, {4.000, 4.001, 4.002, 3.999}), 4.0145, 4.0005,
         0.014},
        // ((5.000 + 5.000) / 2 + 5.006) / 2 = 5.003 (the plain mean: 5.002); the reference
        // ((5.001 + 5.002) / 2 + 5.000) / 2 = 5.00075 (plain: 5.001); deviation 5.003 - 5.00075 = 0.00225
        {"B", SequenceKind::B, pointOf(5.0, {5.000, 5.006, 5.000}, {5.001, 5.000, 5.002}), 5.003, 5.00075, 0.00225},
        {"C", SequenceKind::C, pointOf(2.0, {2.013, 2.011}, {2.010, 2.004}), 2.012, 2.007, 0.005},
        {"quick", SequenceKind::Quick, pointOf(10.0, {10.02}, {10.00}), 10.02, 10.00, 0.02},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const PhaseReadings readings{c.kind, sequenceOf(c.kind).series, {c.point}, {zeroCycle(0, 0)}};
        QString error;
        const std::optional<PhaseEvaluation> phase = evaluatePhase(readings, settingsOf(0.001, 0.001, 2.0), error);
        ASSERT_TRUE(phase) << error.toStdString();
        const EvaluatedPoint &p = phase->points.front();
        EXPECT_NEAR(p.mean, c.mean, kTolerance);
        EXPECT_NEAR(p.referenceMean, c.referenceMean, kTolerance);
        EXPECT_NEAR(p.deviation, c.deviation, kTolerance);
        EXPECT_NEAR(p.deviation, p.mean - p.referenceMean, kTolerance);
    }
}

// After B and C, U and the error span are stated at least at the sequence's floor (0 to 10 bar: B 0.004 and
// 0.006 bar, C 0.03 and 0.06 bar), and conformity is decided with what is stated. The readings alike in every
// series and no resolution: k u is the reference's U.
TEST(CalibrationEvaluationTest, SequencesBAndCStateAtLeastTheirFloor) {
    struct Case {
        const char *name;
        SequenceKind kind;
        double deviation;
        double referenceU;
        DecisionRule rule;
        double expanded;
        double errorSpan;
        bool floorApplied;
        bool conforms;  // against 0.1 % of span, 0.01 bar
    };
    const DecisionRule guardBand = DecisionRule::GuardBandU;
    const Case cases[] = {
        // 0.001 + 0.004 = 0.005, raised to 0.006
        {"B, U below its floor", SequenceKind::B, 0.001, 0.001, guardBand, 0.004, 0.006, true, true},
        // 0.0005 + 0.005 = 0.0055, raised to 0.006
        {"B, the error span below its floor", SequenceKind::B, 0.0005, 0.005, guardBand, 0.005, 0.006, true, true},
        {"B above both floors", SequenceKind::B, 0.002, 0.005, guardBand, 0.005, 0.007, false, true},
        {"B, negative deviation", SequenceKind::B, -0.003, 0.001, guardBand, 0.004, 0.007, true, true},
        // 0.001 + 0.03 = 0.031, raised to 0.06: more than the limit
        {"C under the guard band", SequenceKind::C, 0.001, 0.001, guardBand, 0.03, 0.06, true, false},
        {"C under simple acceptance", SequenceKind::C, 0.001, 0.001, DecisionRule::SimpleAcceptance, 0.03, 0.06, true,
         true},
        {"A sets no floor", SequenceKind::A, 0.001, 0.001, guardBand, 0.001, 0.002, false, true},
        {"the quick check sets none", SequenceKind::Quick, 0.001, 0.001, guardBand, 0.001, 0.002, false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t n = sequenceOf(c.kind).series.size();
        const PhaseReadings readings{
            c.kind,
            sequenceOf(c.kind).series,
            {pointOf(5.0, std::vector<double>(n, 5.0 + c.deviation), std::vector<double>(n, 5.0))},
            {zeroCycle(0, 0)}};
        EvaluationSettings settings = settingsOf(0.0, c.referenceU, 2.0);
        settings.permissibleError = {0.0, 0.1, 0.0};
        settings.rule = c.rule;
        QString error;
        const std::optional<PhaseEvaluation> phase = evaluatePhase(readings, settings, error);
        ASSERT_TRUE(phase) << error.toStdString();
        EXPECT_EQ(phase->kind, c.kind);
        const EvaluatedPoint &p = phase->points.front();
        EXPECT_NEAR(p.k * p.u.combined, c.referenceU, kTolerance) << "the budget is as computed";
        EXPECT_NEAR(p.expanded, c.expanded, kTolerance);
        EXPECT_NEAR(p.errorSpan, c.errorSpan, kTolerance);
        EXPECT_EQ(p.floorApplied, c.floorApplied);
        EXPECT_EQ(p.conforms, c.conforms);
    }
}

// A gauge of 0 to 10 bar with a permissible error of 0.1 % of span, 0.01 bar, read alike in the four series of
// A (no floor to what it states) against a reference of U 0.001 bar (k = 2) with a display step of 0.0001 bar:
// u = sqrt(0.0005^2 + (0.0001 / 3.4641016)^2) = sqrt(2.5e-7 + 8.33e-10) = 0.000500833; U = 0.001001666.
TEST(CalibrationEvaluationTest, AGaugeAtTheEdgeOfItsPermissibleErrorUnderEachDecisionRule) {
    struct Case {
        const char *name;
        double deviation;
        PermissibleError permissibleError;
        DecisionRule rule;
        bool conforms;
    };
    const PermissibleError spanPercent{0.0, 0.1, 0.0};     // 0.01 bar
    const PermissibleError readingPercent{0.0, 0.0, 0.2};  // at 5 bar 0.01 bar
    const Case cases[] = {
        // |d| = 0.0095 <= 0.01, but 0.0095 + 0.0010017 = 0.0105017 > 0.01
        {"just inside, simple acceptance", 0.0095, spanPercent, DecisionRule::SimpleAcceptance, true},
        {"just inside, guard band U", 0.0095, spanPercent, DecisionRule::GuardBandU, false},
        {"just inside below, simple acceptance", -0.0095, spanPercent, DecisionRule::SimpleAcceptance, true},
        {"just inside below, guard band U", -0.0095, spanPercent, DecisionRule::GuardBandU, false},
        // 0.0085 + 0.0010017 = 0.0095017 <= 0.01
        {"inside by more than U, guard band U", 0.0085, spanPercent, DecisionRule::GuardBandU, true},
        // 0.0105 > 0.01
        {"just outside, simple acceptance", 0.0105, spanPercent, DecisionRule::SimpleAcceptance, false},
        // 0.2 % of the reference 5 bar = 0.01 bar: the same verdicts
        {"per cent of reading, simple acceptance", 0.0095, readingPercent, DecisionRule::SimpleAcceptance, true},
        {"per cent of reading, guard band U", 0.0095, readingPercent, DecisionRule::GuardBandU, false},
        // 0.005 bar + 0.05 % of span (0.005) = 0.01 bar
        {"bar and per cent of span", 0.0095, {0.005, 0.05, 0.0}, DecisionRule::SimpleAcceptance, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const double shown = 5.0 + c.deviation;
        PhaseReadings readings{SequenceKind::A,
                               sequenceA().series,
                               {pointOf(5.0, {shown, shown, shown, shown}, {5.0, 5.0, 5.0, 5.0})},
                               {zeroCycle(0, 0), zeroCycle(0, 0)}};
        EvaluationSettings settings = settingsOf(0.0001, 0.001, 2.0);
        settings.permissibleError = c.permissibleError;
        settings.rule = c.rule;
        QString error;
        const std::optional<PhaseEvaluation> phase = evaluatePhase(readings, settings, error);
        ASSERT_TRUE(phase) << error.toStdString();
        const EvaluatedPoint &p = phase->points.front();
        EXPECT_NEAR(p.expanded, 0.001001666, 1e-9);
        EXPECT_NEAR(p.permissibleError, 0.01, 1e-12);
        EXPECT_EQ(p.conforms, c.conforms);
        EXPECT_EQ(phase->conforms, c.conforms);
        EXPECT_EQ(phase->rule, c.rule);
    }
}

TEST(CalibrationEvaluationTest, ThePhaseConformsOnlyWhenEveryPointDoes) {
    // 0 to 10 bar, 0.1 % of span = 0.01 bar, simple acceptance: 5 bar is off by 0.005, 10 bar by 0.012 or 0.008.
    for (const auto &[fullScaleShown, conforms] : {std::pair{10.012, false}, std::pair{10.008, true}}) {
        PhaseReadings readings{
            SequenceKind::C,
            sequenceC().series,
            {pointOf(5.0, {5.005, 5.005}, {5.0, 5.0}), pointOf(10.0, {fullScaleShown, fullScaleShown}, {10.0, 10.0})},
            {zeroCycle(0, 0)}};
        EvaluationSettings settings = settingsOf(0.001, 0.001, 2.0);
        settings.permissibleError = {0.0, 0.1, 0.0};
        settings.rule = DecisionRule::SimpleAcceptance;
        QString error;
        const std::optional<PhaseEvaluation> phase = evaluatePhase(readings, settings, error);
        ASSERT_TRUE(phase);
        EXPECT_TRUE(phase->points[0].conforms);
        EXPECT_EQ(phase->points[1].conforms, conforms);
        EXPECT_EQ(phase->conforms, conforms);
    }
}

TEST(CalibrationEvaluationTest, ReadingsThatCannotBeEvaluatedAreRefusedWithTheReason) {
    const PhaseReadings good{
        SequenceKind::C, sequenceC().series, {pointOf(5.0, {5.0, 5.0}, {5.0, 5.0})}, {zeroCycle(0, 0)}};
    const EvaluationSettings settings = settingsOf(0.001, 0.001, 2.0);
    struct Case {
        const char *name;
        std::function<void(PhaseReadings &, EvaluationSettings &)> damage;
    };
    const Case cases[] = {
        {"no series", [](PhaseReadings &r, EvaluationSettings &) { r.series.clear(); }},
        {"no points", [](PhaseReadings &r, EvaluationSettings &) { r.points.clear(); }},
        {"a reading missing", [](PhaseReadings &r, EvaluationSettings &) { r.points[0].bySeries.pop_back(); }},
        {"no zero readings", [](PhaseReadings &r, EvaluationSettings &) { r.zeroCycles.clear(); }},
        {"k zero", [](PhaseReadings &, EvaluationSettings &s) { s.reference.k = 0.0; }},
        {"negative resolution", [](PhaseReadings &, EvaluationSettings &s) { s.resolution = -0.001; }},
        {"resolution no number", [](PhaseReadings &, EvaluationSettings &s) { s.resolution = std::nan(""); }},
        {"infinite span",
         [](PhaseReadings &, EvaluationSettings &s) { s.span = std::numeric_limits<double>::infinity(); }},
        {"span no number", [](PhaseReadings &, EvaluationSettings &s) { s.span = std::nan(""); }},
    };
    QString error;
    ASSERT_TRUE(evaluatePhase(good, settings, error));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PhaseReadings readings = good;
        EvaluationSettings damaged = settings;
        c.damage(readings, damaged);
        error.clear();
        EXPECT_FALSE(evaluatePhase(readings, damaged, error));
        EXPECT_FALSE(error.isEmpty());
    }
}

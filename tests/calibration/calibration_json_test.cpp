/*
 * Checks that an evaluated calibration phase is written to JSON with the right keys and values. A
 * fixture evaluates one fixed set of readings, and the test compares the JSON mostly with that
 * evaluation's own fields. It therefore proves which field lands under which key, not that the
 * arithmetic behind the fields is right.
 */
#include "calibration/calibration_json.h"

#include <gtest/gtest.h>

#include <QJsonArray>

namespace {

PhaseEvaluation evaluatedC() {
    // Sequence C, one point at 5 bar: M1 5.004 at 5.001, M2 5.006 at 5.001; zero 0 -> 0.003. Every value
    // differs from the others, so that no two keys can be swapped unseen.
    PhaseReadings readings{
        SequenceKind::C, sequenceC().series, {{5.0, {{5.004, 5.001}, {5.006, 5.001}}}}, {{{0, 0}, {0.003, 0}}}};
    EvaluationSettings settings;
    settings.resolution = 0.001;
    settings.span = 10.0;
    settings.reference = {0.002, 2.0};
    // The middle term is a percentage of the span: 0.1 % of 10 bar permits 0.01 bar.
    settings.permissibleError = {0.0, 0.1, 0.0};
    // Judged without a guard band: C's floor for U, 0.03 bar, is already wider than the 0.01 bar
    // permitted.
    settings.rule = DecisionRule::SimpleAcceptance;
    QString error;
    return *evaluatePhase(readings, settings, error);
}

}  // namespace

TEST(CalibrationJsonTest, APhaseCarriesEveryValueOfItsPointsUnderItsKeys) {
    const PhaseEvaluation evaluation = evaluatedC();
    const EvaluatedPoint &e = evaluation.points.front();
    const QJsonObject phase = phaseJson(CalibrationPhase::AsLeft, evaluation);
    // QJsonObject keeps its keys sorted, so the expected list must be too. Comparing the whole
    // list also catches a key added or dropped.
    EXPECT_EQ(phase.keys(), (QStringList{"conforms", "decision_rule", "phase", "points"}));
    EXPECT_EQ(phase[QStringLiteral("phase")].toString(), QStringLiteral("as_left"));
    EXPECT_EQ(phase[QStringLiteral("decision_rule")].toString(), QStringLiteral("simple_acceptance"));
    EXPECT_EQ(phase[QStringLiteral("conforms")].toBool(), evaluation.conforms);

    const QJsonArray points = phase[QStringLiteral("points")].toArray();
    ASSERT_EQ(points.size(), 1);
    const QJsonObject p = points[0].toObject();
    // Capital U sorts ahead of the lowercase keys.
    EXPECT_EQ(p.keys(), (QStringList{"U", "conforms", "deviation", "error_span", "floor_applied", "hysteresis", "k",
                                     "mean", "nominal", "permissible_error", "readings", "reference", "references",
                                     "repeatability", "u", "zero_deviation"}));
    EXPECT_EQ(p[QStringLiteral("nominal")].toDouble(), 5.0);
    // Exact comparison holds because the readings are passed through without arithmetic.
    EXPECT_EQ(p[QStringLiteral("readings")].toObject(), (QJsonObject{{"M1", 5.004}, {"M2", 5.006}}));
    EXPECT_EQ(p[QStringLiteral("references")].toObject(), (QJsonObject{{"M1", 5.001}, {"M2", 5.001}}));
    EXPECT_EQ(p[QStringLiteral("mean")].toDouble(), e.mean);
    EXPECT_EQ(p[QStringLiteral("reference")].toDouble(), e.referenceMean);
    EXPECT_EQ(p[QStringLiteral("deviation")].toDouble(), e.deviation);
    EXPECT_EQ(p[QStringLiteral("hysteresis")].toDouble(), *e.hysteresis);
    // Sequence C has one series a direction: no repeatability.
    EXPECT_TRUE(p[QStringLiteral("repeatability")].isNull());
    EXPECT_EQ(p[QStringLiteral("zero_deviation")].toDouble(), e.zeroDeviation);
    // The budget keeps its repeatability entry even though the point's own repeatability is null.
    EXPECT_EQ(p[QStringLiteral("u")].toObject(), (QJsonObject{{"reference", e.u.reference},
                                                              {"resolution", e.u.resolution},
                                                              {"zero", e.u.zero},
                                                              {"repeatability", e.u.repeatability},
                                                              {"hysteresis", e.u.hysteresis}}));
    EXPECT_EQ(p[QStringLiteral("U")].toDouble(), e.expanded);
    EXPECT_EQ(p[QStringLiteral("k")].toDouble(), 2.0);
    EXPECT_EQ(p[QStringLiteral("error_span")].toDouble(), e.errorSpan);
    // C's floor of 0.3 % of 10 bar is above the budget's U.
    ASSERT_TRUE(e.floorApplied);
    // toBool() gives false for a missing key as well, so only a point with the floor applied can
    // show that the key was written.
    EXPECT_TRUE(p[QStringLiteral("floor_applied")].toBool());
    EXPECT_EQ(p[QStringLiteral("permissible_error")].toDouble(), e.permissibleError);
    EXPECT_EQ(p[QStringLiteral("conforms")].toBool(), e.conforms);
    // The same evaluation under the other phase: the name follows the argument alone.
    EXPECT_EQ(phaseJson(CalibrationPhase::AsFound, evaluation)[QStringLiteral("phase")].toString(),
              QStringLiteral("as_found"));
}

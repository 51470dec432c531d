#include "calibration/sequence_floor.h"
#include "gauge/number_format.h"

#include <gtest/gtest.h>

// The warning before a run, for a gauge of 0 to 16 bar unless said otherwise: B states at least U 0.0064 and an
// error span of 0.0096 bar, C 0.048 and 0.096 bar.
TEST(SequenceFloorTest, WarnsWhenTheSequenceCannotJudgeThePermissibleError) {
    setDecimalSeparator(QChar('.'));  // the texts below are those of a point locale
    struct Case {
        const char *name;
        SequenceKind kind;
        PermissibleError error;
        double rangeMin;
        DecisionRule rule;
        const char *warning;  // a part of it; nullptr: none
    };
    const DecisionRule guardBand = DecisionRule::GuardBandU;
    const DecisionRule simple = DecisionRule::SimpleAcceptance;
    const PermissibleError tenth{0.0, 0.1, 0.0};  // 0.016 bar
    const Case cases[] = {
        {"C, 0.1 % under the guard band", SequenceKind::C, tenth, 0.0, guardBand,
         "Sequence C states an error span of at least 0.6 % of span (0.0960 bar), more than the permissible error "
         "anywhere in the range (at most 0.0160 bar): under the guard band U no point can conform. Sequences B and A "
         "state less."},
        // 1 % of span: 0.16 bar
        {"C, 1 % under the guard band", SequenceKind::C, {0.0, 1.0, 0.0}, 0.0, guardBand, nullptr},
        {"C, 0.1 % under simple acceptance", SequenceKind::C, tenth, 0.0, simple,
         "Sequence C states U of at least 0.3 % of span (0.0480 bar), more than the permissible error anywhere in the "
         "range (at most 0.0160 bar): under simple acceptance a deviation within the limit says little."},
        // 0.5 % of span: 0.08 bar
        {"C, 0.5 % under simple acceptance", SequenceKind::C, {0.0, 0.5, 0.0}, 0.0, simple, nullptr},
        {"B, 0.1 % under the guard band", SequenceKind::B, tenth, 0.0, guardBand, nullptr},
        // 0.05 % of span: 0.008 bar
        {"B, 0.05 % under the guard band", SequenceKind::B, {0.0, 0.05, 0.0}, 0.0, guardBand, "no point can conform"},
        // 0.1 % of reading and 1 mbar: 0.001 bar at the zero point, 0.017 bar at full scale
        {"B, per cent of reading",
         SequenceKind::B,
         {0.001, 0.0, 0.1},
         0.0,
         guardBand,
         "more than the permissible error at 0.0000 bar (0.0010 bar): under the guard band U that point, and so the "
         "gauge, cannot conform"},
        // -0.5 to 15.5 bar: B's points from -0.5 bar by 2 bar; the limit smallest at -0.5 bar
        {"B, per cent of reading, a range below zero",
         SequenceKind::B,
         {0.001, 0.0, 0.1},
         -0.5,
         guardBand,
         "at -0.5000 bar (0.0015 bar)"},
        {"A", SequenceKind::A, {0.0, 0.001, 0.0}, 0.0, guardBand, nullptr},
        {"quick check", SequenceKind::Quick, {0.0, 0.001, 0.0}, 0.0, guardBand, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<QString> warning =
            sequenceFloorWarning(c.kind, c.error, c.rangeMin, c.rangeMin + 16.0, c.rule);
        ASSERT_EQ(warning.has_value(), c.warning != nullptr) << warning.value_or(QString()).toStdString();
        if (c.warning != nullptr) {
            EXPECT_TRUE(warning->contains(QString::fromUtf8(c.warning))) << warning->toStdString();
        }
    }
    EXPECT_FALSE(sequenceFloorWarning(SequenceKind::C, tenth, 0.0, 0.0, guardBand)) << "no range: no warning";
}

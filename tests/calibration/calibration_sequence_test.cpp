#include "calibration/calibration_sequence.h"
#include "calibration/calibration_plan.h"
#include "calibration/sequence_choice.h"

#include <gtest/gtest.h>

#include <set>
#include <utility>

namespace {

int countOf(const std::vector<PlanStep> &steps, PlanStepKind kind) {
    int n = 0;
    for (const PlanStep &s : steps) {
        n += s.kind == kind ? 1 : 0;
    }
    return n;
}

QString directions(const CalibrationSequence &sequence) {
    QString text;
    for (const CalibrationSeries &s : sequence.series) {
        text += s.name + (s.direction == SeriesDirection::Rising ? QStringLiteral("+") : QStringLiteral("-"));
    }
    return text;
}

}  // namespace

TEST(CalibrationSequenceTest, PlansHaveTheGuidelinesPointsSeriesPreLoadsAndZeroReadings) {
    struct Case {
        CalibrationSequence sequence;
        int points;
        const char *series;
        int preLoads;
        int zeroReadings;
        int setPoints;       // every point but the zero point, once per series
        int fullScaleHolds;  // one at the top of every falling series
    };
    const Case cases[] = {
        {sequenceA(), 9, "M1+M2-M3+M4-", 3, 4, 4 * 8, 2}, {sequenceB(), 9, "M1+M2-M3+", 2, 4, 3 * 8, 1},
        {sequenceC(), 5, "M1+M2-", 1, 2, 2 * 4, 1},       {*quickCheck(3), 3, "M1+", 0, 2, 2, 0},
        {*quickCheck(5), 5, "M1+", 0, 2, 4, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.sequence.version.toStdString());
        const std::vector<PlanStep> plan = planOf(c.sequence);
        EXPECT_EQ(c.sequence.points.size(), static_cast<std::size_t>(c.points));
        EXPECT_EQ(directions(c.sequence), QString::fromLatin1(c.series));
        EXPECT_EQ(countOf(plan, PlanStepKind::PreLoad), c.preLoads);
        EXPECT_EQ(countOf(plan, PlanStepKind::ReadZero), c.zeroReadings);
        EXPECT_EQ(countOf(plan, PlanStepKind::SetPoint), c.setPoints);
        int fullScaleHolds = 0;
        for (const PlanStep &s : plan) {
            fullScaleHolds += s.holdMs == 120000 ? 1 : 0;
            EXPECT_TRUE(s.holdMs == 30000 || s.holdMs == 120000);
        }
        EXPECT_EQ(fullScaleHolds, c.fullScaleHolds);
        EXPECT_EQ(c.sequence.points.front(), 0.0);
        EXPECT_EQ(c.sequence.points.back(), 1.0);
    }
}

TEST(CalibrationSequenceTest, EverySeriesReadsEveryPointOnceAndEveryCycleHasTwoZeroReadings) {
    for (const CalibrationSequence &sequence : {sequenceA(), sequenceB(), sequenceC(), *quickCheck(4)}) {
        SCOPED_TRACE(sequence.version.toStdString());
        std::set<std::pair<int, int>> read;
        std::multiset<std::pair<int, bool>> zeroEnds;
        for (const PlanStep &s : planOf(sequence)) {
            if (s.point >= 0) {
                EXPECT_TRUE(read.insert({s.series, s.point}).second) << s.series << " " << s.point;
                EXPECT_EQ(s.fraction, sequence.points[s.point]);
            }
            if (s.kind == PlanStepKind::ReadZero) {
                zeroEnds.insert({s.cycle, s.endsCycle});
            }
        }
        EXPECT_EQ(read.size(), sequence.series.size() * sequence.points.size());
        const int cycles = zeroCycleCount(sequence);
        EXPECT_EQ(zeroEnds.size(), static_cast<std::size_t>(2 * cycles));
        for (int c = 0; c < cycles; ++c) {
            EXPECT_EQ(zeroEnds.count({c, false}), 1U);
            EXPECT_EQ(zeroEnds.count({c, true}), 1U);
        }
    }
}

TEST(CalibrationSequenceTest, SequenceCRisesToFullScaleHoldsThereAndFallsBackToZero) {
    const std::vector<PlanStep> expected = {
        {PlanStepKind::PreLoad, -1, -1, 1.0, 30000},         {PlanStepKind::ReadZero, 0, 0, 0.0, 30000, 0, false},
        {PlanStepKind::SetPoint, 0, 1, 0.25, 30000},         {PlanStepKind::SetPoint, 0, 2, 0.5, 30000},
        {PlanStepKind::SetPoint, 0, 3, 0.75, 30000},         {PlanStepKind::SetPoint, 0, 4, 1.0, 30000},
        {PlanStepKind::SetPoint, 1, 4, 1.0, 120000},         {PlanStepKind::SetPoint, 1, 3, 0.75, 30000},
        {PlanStepKind::SetPoint, 1, 2, 0.5, 30000},          {PlanStepKind::SetPoint, 1, 1, 0.25, 30000},
        {PlanStepKind::ReadZero, 1, 0, 0.0, 30000, 0, true},
    };
    EXPECT_EQ(planOf(sequenceC()), expected);
}

TEST(CalibrationSequenceTest, ALoneRisingSeriesClosesItsCycleWithAZeroReadingAfterIt) {
    const std::vector<PlanStep> plan = planOf(sequenceB());
    // M2 ends cycle 0 at the zero point, M3 starts cycle 1 there and, with nothing falling after it, ends it
    // once the pressure is released.
    ASSERT_GE(plan.size(), 2U);
    EXPECT_EQ(plan.back(), (PlanStep{PlanStepKind::ReadZero, 2, -1, 0.0, 30000, 1, true}));
    EXPECT_EQ(plan[plan.size() - 2], (PlanStep{PlanStepKind::SetPoint, 2, 8, 1.0, 30000}));
}

TEST(CalibrationSequenceTest, QuickCheckTakesThreeToFivePointsSpreadEvenly) {
    EXPECT_FALSE(quickCheck(2));
    EXPECT_FALSE(quickCheck(6));
    const std::vector<double> four = quickCheck(4)->points;
    ASSERT_EQ(four.size(), 4U);
    EXPECT_DOUBLE_EQ(four[1], 1.0 / 3.0);
    EXPECT_DOUBLE_EQ(four[2], 2.0 / 3.0);
    EXPECT_TRUE(quickCheck(4)->title.contains(QStringLiteral("not a DKD-R 6-1 sequence")));
}

TEST(CalibrationSequenceTest, NamesAndVersionsTellTheSequencesApart) {
    std::set<QString> versions;
    for (SequenceKind kind : {SequenceKind::A, SequenceKind::B, SequenceKind::C, SequenceKind::Quick}) {
        const CalibrationSequence sequence = sequenceOf(kind);
        EXPECT_EQ(sequence.kind, kind);
        EXPECT_TRUE(versions.insert(sequence.version).second);
        EXPECT_EQ(sequenceKindOfName(sequenceKindName(kind)), kind);
        EXPECT_EQ(sequenceKindOfName(sequenceKindName(kind).toUpper()), kind);
    }
    EXPECT_FALSE(sequenceKindOfName(u"D"));
    EXPECT_FALSE(sequenceKindOfName(u""));
}

TEST(CalibrationSequenceChoiceTest, ChoiceTargetUncertaintyOrPermissibleErrorDecides) {
    struct Case {
        const char *name;
        SequenceRequest request;
        SequenceKind expected;
    };
    const PermissibleError fullScale02{0.0, 0.2, 0.0};  // 0.2 % of span: U at most 0.05 %
    const Case cases[] = {
        {"U 0.05 %", {std::nullopt, 0.05, std::nullopt, 0, 10}, SequenceKind::A},
        {"U 0.1 %", {std::nullopt, 0.1, std::nullopt, 0, 10}, SequenceKind::B},
        {"U 0.6 %", {std::nullopt, 0.6, std::nullopt, 0, 10}, SequenceKind::B},
        {"U 0.61 %", {std::nullopt, 0.61, std::nullopt, 0, 10}, SequenceKind::C},
        {"MPE 0.2 % of span", {std::nullopt, std::nullopt, fullScale02, 0, 10}, SequenceKind::A},
        {"MPE 0.3 % of span", {std::nullopt, std::nullopt, PermissibleError{0, 0.3, 0}, 0, 10}, SequenceKind::A},
        {"MPE 1 % of span", {std::nullopt, std::nullopt, PermissibleError{0, 1.0, 0}, 0, 10}, SequenceKind::B},
        {"MPE 4 % of span", {std::nullopt, std::nullopt, PermissibleError{0, 4.0, 0}, 0, 10}, SequenceKind::C},
        // 0.05 bar on a span of 10 bar is 0.5 %: U at most 0.125 %.
        {"MPE 0.05 bar", {std::nullopt, std::nullopt, PermissibleError{0.05, 0, 0}, 0, 10}, SequenceKind::B},
        // 1 % of reading is 1 % of span at full scale of a range from 0.
        {"MPE 1 % of reading", {std::nullopt, std::nullopt, PermissibleError{0, 0, 1.0}, 0, 10}, SequenceKind::B},
        {"target before MPE", {std::nullopt, 1.0, fullScale02, 0, 10}, SequenceKind::C},
        {"choice before all", {SequenceKind::Quick, 0.05, fullScale02, 0, 10}, SequenceKind::Quick},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QString error;
        EXPECT_EQ(chooseSequence(c.request, error), c.expected);
        EXPECT_TRUE(error.isEmpty());
    }
}

TEST(CalibrationSequenceChoiceTest, NothingToDecideFromIsAnError) {
    QString error;
    EXPECT_FALSE(chooseSequence(SequenceRequest{}, error));
    EXPECT_FALSE(error.isEmpty());
    error.clear();
    EXPECT_FALSE(chooseSequence({std::nullopt, std::nullopt, PermissibleError{0, 1.0, 0}, 5, 5}, error));
    EXPECT_FALSE(error.isEmpty());
}

/*
 * Builds fixed calibration data in layers, without a gauge or a clock. setupC feeds startOf and,
 * as a default argument, evaluated; phasePoints walks the plan of a sequence and makes up a
 * reading for each step that is not a pre-load; finishedOutcome joins two such phases with an
 * adjustment between. The evaluations come from the real phaseReadingsOf and evaluatePhase, so a
 * change there changes these samples too.
 */
#include "tests/support/calibration_samples.h"

#include <gtest/gtest.h>

#include "calibration/calibration_plan.h"
#include "calibration/phase_readings.h"

namespace calibration_samples {

// The text needs its Z: without an offset Qt reads it as local time, and toUTC would then shift it
// by the machine's time zone.
QDateTime utc(const char *text) {
    return QDateTime::fromString(QLatin1String(text), Qt::ISODate).toUTC();
}

QDate day(const char *text) {
    return QDate::fromString(QLatin1String(text), Qt::ISODate);
}

ReferenceStandard standard(const char *serial, const char *due, const char *created) {
    ReferenceStandard s;
    s.maker = QStringLiteral("Halden");
    s.model = QStringLiteral("DPR 16");
    s.serialNumber = QLatin1String(serial);
    s.rangeMin = 0.0;
    s.rangeMax = 16.0;
    s.expandedUncertainty = 0.0015;
    s.k = 2.0;
    s.certificateNumber = QStringLiteral("C-%1-%2").arg(QLatin1String(serial), QLatin1String(due));
    s.dueDate = day(due);
    s.created = utc(created);
    return s;
}

CalibrationSetup setupC() {
    CalibrationSetup setup;
    setup.sequence = sequenceC();
    setup.channel = Channel::P2;
    setup.rangeMin = 0.0;
    setup.rangeMax = kRangeMax;
    setup.stability = {0.001, 0.0004, 8000, 16};
    setup.evaluation.resolution = 0.001;
    setup.evaluation.span = kRangeMax;
    // The same uncertainty and k that standard() states, so setup and standard agree; change them
    // together.
    setup.evaluation.reference = {0.0015, 2.0};
    setup.evaluation.permissibleError = {0.002, 0.1, 0.05};
    setup.evaluation.rule = DecisionRule::SimpleAcceptance;
    setup.adjust = true;
    setup.settleWithinMs = 90000;
    return setup;
}

GaugeSnapshot snapshotWith(std::uint8_t unit) {
    GaugeMemory memory;
    // The unit goes into both the memory and the settings text, so snapshots of two different
    // units differ in both.
    memory.indexes[2] = {unit, 1, 2, 3, 4};
    return {memory, QStringLiteral("[Configuration]\nStartUnit=%1").arg(unit)};
}

CalibrationStart startOf(const std::vector<QString> &standardIds, std::int32_t serial) {
    CalibrationStart start;
    start.deviceType = kDeviceType;
    start.identity = {7, 1, 8, 12};
    start.serialNumber = serial;
    start.setup = setupC();
    start.user = QStringLiteral("ada");
    start.host = QStringLiteral("lab-pc");
    start.face = QStringLiteral("command line");
    start.ambient = {21.5, 40.0, std::nullopt};
    start.started = utc("2024-06-03T10:00:00Z");
    start.before = snapshotWith(1);
    for (const QString &id : standardIds) {
        start.standards.push_back({id, {}});
    }
    return start;
}

std::vector<TakenPoint> phasePoints(double offset, const CalibrationSequence &sequence) {
    std::vector<TakenPoint> points;
    const std::vector<PlanStep> plan = planOf(sequence);
    for (std::size_t i = 0; i < plan.size(); ++i) {
        // Skipping a pre-load still uses up its index: i numbers the steps of the whole plan, and
        // the points keep those numbers with gaps.
        if (plan[i].kind == PlanStepKind::PreLoad) {
            continue;
        }
        const double nominal = plan[i].fraction * kRangeMax;
        // With offset 0.05, a nominal of 5.0 at step 2 would get reference 5.001 and reading 5.001
        // + 0.05 + 0.0002 = 5.0512. The step term sets apart even two steps at the same pressure.
        const double reference = nominal + 0.001;
        const double step = static_cast<double>(i);
        points.push_back({static_cast<int>(i), nominal,
                          StableReading{reference + offset + 0.0001 * step, 30 + static_cast<int>(i),
                                        0.0002 + 0.00001 * step, 0.0005 + 0.0001 * step, 0},
                          reference});
    }
    return points;
}

PhaseEvaluation evaluated(const std::vector<TakenPoint> &points, const CalibrationSetup &setup) {
    QString error;
    const std::optional<PhaseReadings> readings = phaseReadingsOf(setup.sequence, points, error);
    EXPECT_TRUE(readings) << error.toStdString();
    const std::optional<PhaseEvaluation> evaluation = evaluatePhase(*readings, setup.evaluation, error);
    EXPECT_TRUE(evaluation) << error.toStdString();
    return *evaluation;
}

CalibrationOutcome finishedOutcome() {
    CalibrationOutcome outcome;
    outcome.progress.asFound = phasePoints(0.05);
    // Both points carry step -1, as they belong to no plan step. The factors are literals and
    // aren't computed from the readings beside them.
    outcome.progress.adjust = AdjustRecord{
        AdjustFactors{0.0125F, 1.0025F},
        TakenPoint{-1, 0.0, StableReading{0.0512, 40, 0.0003, 0.001, 0}, 0.0011},
        TakenPoint{-1, kRangeMax, StableReading{10.0734, 41, 0.0004, 0.0012, 0}, 10.0021},
        AdjustFactors{-0.0371F, 0.99511F},
    };
    outcome.progress.asLeft = phasePoints(0.0);
    outcome.asFound = evaluated(outcome.progress.asFound);
    outcome.asLeft = evaluated(outcome.progress.asLeft);
    return outcome;
}

}  // namespace calibration_samples

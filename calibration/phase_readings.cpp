#include "calibration/phase_readings.h"

#include "calibration/calibration_plan.h"

std::optional<PhaseReadings> phaseReadingsOf(const CalibrationSequence &sequence, const std::vector<TakenPoint> &points,
                                             QString &error) {
    const std::vector<PlanStep> plan = planOf(sequence);
    std::vector<const TakenPoint *> byStep(plan.size(), nullptr);
    for (const TakenPoint &p : points) {
        if (p.step < 0 || static_cast<std::size_t>(p.step) >= plan.size() ||
            plan[static_cast<std::size_t>(p.step)].kind == PlanStepKind::PreLoad) {
            error = QStringLiteral("A point names step %1, which reads nothing.").arg(p.step);
            return std::nullopt;
        }
        byStep[static_cast<std::size_t>(p.step)] = &p;
    }

    PhaseReadings readings;
    readings.kind = sequence.kind;
    readings.series = sequence.series;
    readings.zeroCycles.resize(static_cast<std::size_t>(zeroCycleCount(sequence)));
    readings.points.assign(sequence.points.size(),
                           PointReadings{0.0, std::vector<SeriesReading>(sequence.series.size())});
    int missing = 0;
    for (std::size_t i = 0; i < plan.size(); ++i) {
        const PlanStep &step = plan[i];
        if (step.kind == PlanStepKind::PreLoad) {
            continue;
        }
        if (byStep[i] == nullptr) {
            ++missing;
            continue;
        }
        const SeriesReading reading{byStep[i]->indication.mean, byStep[i]->reference};
        if (step.point >= 0) {
            PointReadings &point = readings.points[static_cast<std::size_t>(step.point)];
            point.nominal = byStep[i]->nominal;
            point.bySeries[static_cast<std::size_t>(step.series)] = reading;
        }
        if (step.kind == PlanStepKind::ReadZero) {
            ZeroCycle &cycle = readings.zeroCycles[static_cast<std::size_t>(step.cycle)];
            (step.endsCycle ? cycle.end : cycle.start) = reading;
        }
    }
    if (missing > 0) {
        error = QStringLiteral("The phase lacks %1 of its readings.").arg(missing);
        return std::nullopt;
    }
    return readings;
}

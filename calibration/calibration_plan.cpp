#include "calibration/calibration_plan.h"

std::vector<PlanStep> planOf(const CalibrationSequence &sequence) {
    std::vector<PlanStep> steps;
    for (int i = 0; i < sequence.preLoads; ++i) {
        steps.push_back({PlanStepKind::PreLoad, -1, -1, 1.0, sequence.pointHoldMs});
    }
    const int pointCount = static_cast<int>(sequence.points.size());
    const int seriesCount = static_cast<int>(sequence.series.size());
    // A compound sequence reads its zero on its own, at 0 bar, and every point, the range's start included, as a
    // point of its own; otherwise the zero readings are the readings of the first point.
    const int firstPoint = sequence.compound ? 0 : 1;
    const int zeroPoint = sequence.compound ? -1 : 0;
    int cycle = -1;
    for (int s = 0; s < seriesCount; ++s) {
        if (sequence.series[s].direction == SeriesDirection::Rising) {
            ++cycle;
            steps.push_back({PlanStepKind::ReadZero, s, zeroPoint, 0.0, sequence.pointHoldMs, cycle, false});
            for (int p = firstPoint; p < pointCount; ++p) {
                steps.push_back({PlanStepKind::SetPoint, s, p, sequence.points[p], sequence.pointHoldMs});
            }
            const bool fallingNext =
                s + 1 < seriesCount && sequence.series[s + 1].direction == SeriesDirection::Falling;
            if (!fallingNext) {
                steps.push_back({PlanStepKind::ReadZero, s, -1, 0.0, sequence.pointHoldMs, cycle, true});
            }
        } else {
            for (int p = pointCount - 1; p >= firstPoint; --p) {
                const bool top = p == pointCount - 1;
                steps.push_back({PlanStepKind::SetPoint, s, p, sequence.points[p],
                                 top ? sequence.fullScaleHoldMs : sequence.pointHoldMs});
            }
            steps.push_back({PlanStepKind::ReadZero, s, zeroPoint, 0.0, sequence.pointHoldMs, cycle, true});
        }
    }
    return steps;
}

int zeroCycleCount(const CalibrationSequence &sequence) {
    int count = 0;
    for (const CalibrationSeries &series : sequence.series) {
        if (series.direction == SeriesDirection::Rising) {
            ++count;
        }
    }
    return count;
}

double zeroPointPressure(double rangeMin, double rangeMax) {
    return isCompoundRange(rangeMin, rangeMax) ? 0.0 : rangeMin;
}

double planPressure(const CalibrationSequence &sequence, const PlanStep &step, double rangeMin, double rangeMax) {
    if (step.kind == PlanStepKind::ReadZero && sequence.compound) {
        return 0.0;
    }
    return rangeMin + step.fraction * (rangeMax - rangeMin);
}

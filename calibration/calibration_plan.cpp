#include "calibration/calibration_plan.h"

std::vector<PlanStep> planOf(const CalibrationSequence &sequence) {
    std::vector<PlanStep> steps;
    for (int i = 0; i < sequence.preLoads; ++i) {
        steps.push_back({PlanStepKind::PreLoad, -1, -1, 1.0, sequence.pointHoldMs});
    }
    const int pointCount = static_cast<int>(sequence.points.size());
    const int seriesCount = static_cast<int>(sequence.series.size());
    int cycle = -1;
    for (int s = 0; s < seriesCount; ++s) {
        if (sequence.series[s].direction == SeriesDirection::Rising) {
            ++cycle;
            steps.push_back({PlanStepKind::ReadZero, s, 0, 0.0, sequence.pointHoldMs, cycle, false});
            for (int p = 1; p < pointCount; ++p) {
                steps.push_back({PlanStepKind::SetPoint, s, p, sequence.points[p], sequence.pointHoldMs});
            }
            const bool fallingNext =
                s + 1 < seriesCount && sequence.series[s + 1].direction == SeriesDirection::Falling;
            if (!fallingNext) {
                steps.push_back({PlanStepKind::ReadZero, s, -1, 0.0, sequence.pointHoldMs, cycle, true});
            }
        } else {
            for (int p = pointCount - 1; p >= 1; --p) {
                const bool top = p == pointCount - 1;
                steps.push_back({PlanStepKind::SetPoint, s, p, sequence.points[p],
                                 top ? sequence.fullScaleHoldMs : sequence.pointHoldMs});
            }
            steps.push_back({PlanStepKind::ReadZero, s, 0, 0.0, sequence.pointHoldMs, cycle, true});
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

#include "calibration/run_outline.h"

#include <algorithm>
#include <numeric>

#include "calibration/calibration_plan.h"

namespace {

struct Outliner {
    const CalibrationSetup &setup;
    std::vector<OutlinedRequest> requests;

    double pressureOf(const PlanStep &step) const {
        return planPressure(setup.sequence, step, setup.rangeMin, setup.rangeMax);
    }
    double zeroBar() const { return zeroPointPressure(setup.rangeMin, setup.rangeMax); }

    void phase(RunStage stage, const std::vector<TakenPoint> &taken) {
        const std::vector<PlanStep> plan = planOf(setup.sequence);
        for (std::size_t i = 0; i < plan.size(); ++i) {
            const PlanStep &step = plan[i];
            if (step.kind == PlanStepKind::PreLoad) {
                if (taken.empty()) {
                    requests.push_back({stage, false, pressureOf(step), step.holdMs});
                    requests.push_back({stage, false, zeroBar(), 0});
                }
                continue;
            }
            const int index = static_cast<int>(i);
            if (std::none_of(taken.begin(), taken.end(), [&](const TakenPoint &p) { return p.step == index; })) {
                requests.push_back({stage, true, pressureOf(step), step.holdMs});
            }
        }
    }

    void adjust(const std::optional<AdjustRecord> &record) {
        if (record && record->after) {
            return;
        }
        const std::int64_t hold = setup.sequence.pointHoldMs;
        if (!record || !record->zero) {
            requests.push_back({RunStage::Adjust, true, zeroBar(), hold});
        }
        if (!record || !record->fullScale) {
            requests.push_back({RunStage::Adjust, true, setup.rangeMax, hold});
        }
    }
};

}  // namespace

std::vector<OutlinedRequest> requestsAhead(const CalibrationSetup &setup, const CalibrationProgress &progress) {
    Outliner outline{setup, {}};
    outline.phase(RunStage::AsFound, progress.asFound);
    if (setup.adjust) {
        outline.adjust(progress.adjust);
        outline.phase(RunStage::AsLeft, progress.asLeft);
    }
    return outline.requests;
}

int pointCount(const std::vector<OutlinedRequest> &requests) {
    return static_cast<int>(
        std::count_if(requests.begin(), requests.end(), [](const OutlinedRequest &r) { return r.point; }));
}

std::int64_t leastDurationMs(const OutlinedRequest &request, const StabilityRule &stability) {
    return std::max(request.holdMs, stability.windowMs);
}

std::int64_t leastDurationMs(const std::vector<OutlinedRequest> &requests, const StabilityRule &stability) {
    return std::accumulate(
        requests.begin(), requests.end(), std::int64_t{0},
        [&](std::int64_t sum, const OutlinedRequest &r) { return sum + leastDurationMs(r, stability); });
}

#include "calibration/calibration_run.h"

#include <algorithm>

#include "calibration/adjust_procedure.h"
#include "calibration/reference_plausibility.h"

#include "buslink/big_endian.h"
#include "buslink/clock.h"
#include "calibration/calibration_plan.h"
#include "calibration/pressure_sample.h"
#include "gauge/error_messages.h"
#include "gauge/gauge_session.h"
#include "gauge/live_values_csv.h"
#include "gauge/number_format.h"

namespace {

using Halt = RunHalt;

Halt failed(RunFailure failure, GaugeError error) {
    return {RunEnd::Failed, failure, std::move(error)};
}

Halt failed(RunFailure failure, const char *step, const QString &message) {
    return failed(failure, GaugeError{0, QString::fromLatin1(step), message});
}

Halt stopped() {
    return {RunEnd::Stopped, RunFailure::None, std::nullopt};
}

class Run : private AdjustPoints {
public:
    Run(GaugeSession &gauge, PressureSetter &setter, ReferenceSource &reference, const CalibrationSetup &setup,
        const CalibrationHooks &hooks)
        : gauge_(gauge),
          clock_(gauge.link().clock()),
          setter_(setter),
          reference_(reference),
          setup_(setup),
          hooks_(hooks),
          plan_(planOf(setup.sequence)) {
        for (const PlanStep &step : plan_) {
            ordinals_.push_back(step.kind == PlanStepKind::PreLoad ? -1 : readingSteps_++);
        }
        settings_ = setup.evaluation;
        settings_.span = setup.rangeMax - setup.rangeMin;
    }

    CalibrationOutcome run(const CalibrationProgress &resumeFrom) {
        CalibrationOutcome outcome;
        outcome.progress = resumeFrom;
        progress_ = &outcome.progress;
        const auto ended = [&](const Halt &halt) {
            outcome.end = halt.end;
            outcome.failure = halt.failure;
            outcome.error = halt.error;
            outcome.restoredBefore = halt.restoredBefore;
            return outcome;
        };
        if (setup_.channel != Channel::P1 && setup_.channel != Channel::P2) {
            return ended(failed(RunFailure::Setup, "setup", QStringLiteral("A calibration reads channel P1 or P2.")));
        }
        if (auto halt = phase(RunStage::AsFound, progress_->asFound, outcome.asFound)) {
            return ended(*halt);
        }
        if (!setup_.adjust) {
            return outcome;
        }
        const AdjustPlan plan{zeroBar(),       setup_.rangeMax, readingSteps_, setup_.sequence.pointHoldMs,
                              setup_.rangeMin, setup_.rangeMax};
        if (auto halt = runAdjust(gauge_, *this, *progress_, plan)) {
            return ended(*halt);
        }
        if (auto halt = phase(RunStage::AsLeft, progress_->asLeft, outcome.asLeft)) {
            return ended(*halt);
        }
        // No as-left point counts unless the gauge held the adjust's factors for all of them.
        if (auto halt = confirmFactorsHeld(gauge_, *progress_)) {
            outcome.asLeft.reset();
            tell();
            return ended(*halt);
        }
        return outcome;
    }

private:
    double pressureOf(const PlanStep &step) const {
        return planPressure(setup_.sequence, step, setup_.rangeMin, setup_.rangeMax);
    }

    // While a point of a phase that has points is being taken, the operator may take back the phase's last one.
    bool takeBackAsked(bool withReference) const {
        return withReference && takeBackFrom_ != nullptr && !takeBackFrom_->empty() && hooks_.takeBackRequested &&
               hooks_.takeBackRequested();
    }
    static Halt takenBack() {
        Halt halt = stopped();
        halt.takenBack = true;
        return halt;
    }

    double zeroBar() const { return zeroPointPressure(setup_.rangeMin, setup_.rangeMax); }

    void tell() override {
        if (hooks_.progress) {
            hooks_.progress(*progress_);
        }
    }

    std::optional<Halt> phase(RunStage stage, std::vector<TakenPoint> &points,
                              std::optional<PhaseEvaluation> &evaluation) {
        bool started = !points.empty();  // pre-loads exercise the gauge once, before a phase's first point
        const int firstOrdinal = stage == RunStage::AsFound ? 0 : readingSteps_ + 2;
        takeBackFrom_ = &points;
        for (std::size_t i = 0; i < plan_.size(); ++i) {
            const PlanStep &step = plan_[i];
            if (step.kind == PlanStepKind::PreLoad) {
                if (!started) {
                    if (auto halt = preLoad(stage, step)) {
                        return halt;
                    }
                }
                continue;
            }
            const int index = static_cast<int>(i);
            if (std::any_of(points.begin(), points.end(), [&](const TakenPoint &p) { return p.step == index; })) {
                continue;
            }
            TakenPoint point;
            if (auto halt = take({stage, firstOrdinal + ordinals_[i], pressureOf(step)}, step.holdMs, point)) {
                if (!halt->takenBack) {
                    takeBackFrom_ = nullptr;
                    return halt;
                }
                // The last point is taken again: the walk starts over and stops at the first step without one.
                progress_->withdrawn.push_back({stage, points.back(), QStringLiteral("taken back by the operator")});
                points.pop_back();
                tell();
                started = true;
                i = static_cast<std::size_t>(-1);
                continue;
            }
            point.step = index;
            points.push_back(point);
            tell();
        }
        takeBackFrom_ = nullptr;
        QString error;
        const std::optional<PhaseReadings> readings = phaseReadingsOf(setup_.sequence, points, error);
        if (readings) {
            evaluation = evaluatePhase(*readings, settings_, error);
        }
        if (!evaluation) {
            return failed(RunFailure::Evaluation, "evaluation", error);
        }
        return std::nullopt;
    }

    // Full scale, held, and back to the zero point: the reading exercises the gauge and is not kept.
    std::optional<Halt> preLoad(RunStage stage, const PlanStep &step) {
        StableReading ignored;
        if (auto halt = settle({stage, -1, pressureOf(step)}, step.holdMs, false, ignored)) {
            return halt;
        }
        return settle({stage, -1, zeroBar()}, 0, false, ignored);
    }

    // A point: the pressure set, its stable indication and the reference's value over the same window.
    // A reference value that cannot be right is asked again where the source can, else it ends the calibration.
    std::optional<Halt> take(const PointRequest &request, std::int64_t holdMs, TakenPoint &point) override {
        StableReading indication;
        if (auto halt = settle(request, holdMs, true, indication)) {
            return halt;
        }
        while (true) {
            const ReferenceAnswer reference =
                reference_.valueFor(request, indication, indication.takenMs - setup_.stability.windowMs);
            if (reference.error) {
                return failed(RunFailure::Reference, *reference.error);
            }
            if (!reference.bar) {
                return stopped();
            }
            const QString refusal = referenceRefusal(*reference.bar, request.nominal, setup_.rangeMax - setup_.rangeMin,
                                                     setup_.referenceRange);
            if (refusal.isEmpty()) {
                point = {-1, request.nominal, indication, *reference.bar};
                return std::nullopt;
            }
            if (!reference_.askAgain(refusal)) {
                return failed(RunFailure::ReferenceRefused, "reference", refusal);
            }
        }
    }

    // Sets the pressure and samples the gauge (and the reference with it) four times a second until the reading
    // is held and stable.
    std::optional<Halt> settle(const PointRequest &request, std::int64_t holdMs, bool withReference,
                               StableReading &stable) {
        const std::optional<std::int64_t> reached = setter_.bringTo(request.nominal);
        if (!reached) {
            return stopped();
        }
        if (takeBackAsked(withReference)) {
            return takenBack();
        }
        if (withReference) {
            reference_.begin(request);
        }
        StabilityWatch watch(setup_.stability, *reached, holdMs);
        bool referenceUnsettled = false;  // the gauge's reading was stable, the reference's not
        const std::int64_t deadline = *reached + std::max(holdMs, setup_.stability.windowMs) + setup_.settleWithinMs;
        std::int64_t next = clock_.nowMs();
        while (true) {
            if (hooks_.stopRequested && hooks_.stopRequested()) {
                return stopped();
            }
            if (takeBackAsked(withReference)) {
                return takenBack();
            }
            const std::int64_t ms = clock_.nowMs();
            if (ms > deadline && referenceUnsettled) {
                return failed(RunFailure::Stability, "stability",
                              QStringLiteral("The reference's reading at %1 bar did not settle within %2 s.")
                                  .arg(request.nominal)
                                  .arg((deadline - *reached) / 1000));
            }
            if (ms > deadline) {
                return failed(RunFailure::Stability, "stability",
                              QStringLiteral("The reading at %1 bar did not settle within %2 s: its spread is %3 bar, "
                                             "stable is %4 bar or less.")
                                  .arg(request.nominal)
                                  .arg((deadline - *reached) / 1000)
                                  .arg(watch.spread())
                                  .arg(spreadLimit(setup_.stability)));
            }
            const PressureSample sample = readPressureSample(gauge_, setup_.channel);
            if (sample.error) {
                return failed(RunFailure::Exchange, *sample.error);
            }
            if (withReference) {
                if (auto error = reference_.sample(ms)) {
                    return failed(RunFailure::Reference, *error);
                }
            }
            if (sample.value) {
                watch.add({ms, *sample.value});
            }
            if (hooks_.live) {
                hooks_.live({request.stage, request.nominal, ms, sample.value, watch.spread()});
            }
            if (const std::optional<StableReading> reading = watch.reading()) {
                referenceUnsettled =
                    withReference && !reference_.stableOver(reading->takenMs - setup_.stability.windowMs,
                                                            reading->takenMs, setup_.stability);
                if (!referenceUnsettled) {
                    stable = *reading;
                    return std::nullopt;
                }
            } else {
                referenceUnsettled = false;
            }
            next += kSampleIntervalMs;
            const std::int64_t now = clock_.nowMs();
            if (next > now) {
                clock_.sleep(static_cast<int>(next - now));
            } else {
                next = now;  // the exchanges took longer than the interval: sample again at once
            }
        }
    }

    GaugeSession &gauge_;
    Clock &clock_;
    PressureSetter &setter_;
    ReferenceSource &reference_;
    const CalibrationSetup &setup_;
    const CalibrationHooks &hooks_;
    std::vector<PlanStep> plan_;
    std::vector<int> ordinals_;  // of each step among the reading steps; -1 for a pre-load
    int readingSteps_ = 0;
    EvaluationSettings settings_;
    CalibrationProgress *progress_ = nullptr;
    std::vector<TakenPoint> *takeBackFrom_ = nullptr;  // the points of the phase under way
};

}  // namespace

CalibrationOutcome runCalibration(GaugeSession &gauge, PressureSetter &setter, ReferenceSource &reference,
                                  const CalibrationSetup &setup, const CalibrationHooks &hooks,
                                  const CalibrationProgress &resumeFrom) {
    return Run(gauge, setter, reference, setup, hooks).run(resumeFrom);
}

std::size_t pointsTaken(const CalibrationProgress &progress) {
    const std::size_t adjust =
        progress.adjust ? (progress.adjust->zero ? 1U : 0U) + (progress.adjust->fullScale ? 1U : 0U) : 0U;
    return progress.asFound.size() + adjust + progress.asLeft.size();
}

std::vector<double> pointPressures(const CalibrationSetup &setup) {
    std::vector<double> phase;
    for (const PlanStep &step : planOf(setup.sequence)) {
        if (step.kind != PlanStepKind::PreLoad) {
            phase.push_back(planPressure(setup.sequence, step, setup.rangeMin, setup.rangeMax));
        }
    }
    if (!setup.adjust) {
        return phase;
    }
    std::vector<double> all = phase;
    all.push_back(zeroPointPressure(setup.rangeMin, setup.rangeMax));
    all.push_back(setup.rangeMax);
    all.insert(all.end(), phase.begin(), phase.end());
    return all;
}

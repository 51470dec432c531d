#include "calibration/calibration_run.h"

#include <algorithm>
#include <tuple>

#include "buslink/big_endian.h"
#include "buslink/clock.h"
#include "calibration/calibration_plan.h"
#include "calibration/pressure_sample.h"
#include "gauge/error_messages.h"
#include "gauge/gauge_session.h"
#include "gauge/live_values_csv.h"
#include "gauge/number_format.h"

namespace {

// Why the calibration does not go on.
struct Halt {
    RunEnd end;
    std::optional<GaugeError> error;
    std::optional<bool> restoredBefore = std::nullopt;
};

Halt failed(GaugeError error) {
    return {RunEnd::Failed, std::move(error)};
}

Halt failed(const char *step, const QString &message) {
    return failed(GaugeError{0, QString::fromLatin1(step), message});
}

Halt stopped() {
    return {RunEnd::Stopped, std::nullopt};
}

std::optional<GaugeError> readAdjustFactors(GaugeSession &session, AdjustFactors &factors) {
    for (const std::uint8_t number : {Coefficient::AdjustZero, Coefficient::AdjustGain}) {
        float &field = number == Coefficient::AdjustZero ? factors.zero : factors.gain;
        const BusResult r =
            GaugeSession::twice([&] { return session.link().BusF30(kDeviceBusAddress, number, field); });
        if (r != 0) {
            return GaugeError{r, QStringLiteral("F30 coefficient %1").arg(number),
                              withCode(communicationError("30"), r)};
        }
    }
    return std::nullopt;
}

class Run {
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
            outcome.error = halt.error;
            outcome.restoredBefore = halt.restoredBefore;
            return outcome;
        };
        if (setup_.channel != Channel::P1 && setup_.channel != Channel::P2) {
            return ended(failed("setup", QStringLiteral("A calibration reads channel P1 or P2.")));
        }
        if (auto halt = phase(RunStage::AsFound, progress_->asFound, outcome.asFound)) {
            return ended(*halt);
        }
        if (!setup_.adjust) {
            return outcome;
        }
        if (!progress_->adjust) {
            progress_->adjust.emplace();
        }
        if (auto halt = adjust(*progress_->adjust)) {
            return ended(*halt);
        }
        if (auto halt = phase(RunStage::AsLeft, progress_->asLeft, outcome.asLeft)) {
            return ended(*halt);
        }
        return outcome;
    }

private:
    double barAt(double fraction) const { return setup_.rangeMin + fraction * (setup_.rangeMax - setup_.rangeMin); }

    void tell() const {
        if (hooks_.progress) {
            hooks_.progress(*progress_);
        }
    }

    std::optional<Halt> phase(RunStage stage, std::vector<TakenPoint> &points,
                              std::optional<PhaseEvaluation> &evaluation) {
        const bool started = !points.empty();
        const int firstOrdinal = stage == RunStage::AsFound ? 0 : readingSteps_ + 2;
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
            if (auto halt = take({stage, firstOrdinal + ordinals_[i], barAt(step.fraction)}, step.holdMs, point)) {
                return halt;
            }
            point.step = index;
            points.push_back(point);
            tell();
        }
        QString error;
        const std::optional<PhaseReadings> readings = phaseReadingsOf(setup_.sequence, points, error);
        if (readings) {
            evaluation = evaluatePhase(*readings, settings_, error);
        }
        if (!evaluation) {
            return failed("evaluation", error);
        }
        return std::nullopt;
    }

    // Full scale, held, and back to the zero point: the reading exercises the gauge and is not kept.
    std::optional<Halt> preLoad(RunStage stage, const PlanStep &step) {
        StableReading ignored;
        if (auto halt = settle({stage, -1, barAt(step.fraction)}, step.holdMs, false, ignored)) {
            return halt;
        }
        return settle({stage, -1, barAt(0.0)}, 0, false, ignored);
    }

    std::optional<Halt> adjust(AdjustRecord &record) {
        if (record.after) {
            return std::nullopt;
        }
        if (!record.before) {
            AdjustFactors before{};
            if (auto error = readAdjustFactors(gauge_, before)) {
                return failed(*error);
            }
            record.before = before;
            tell();
        }
        std::optional<AdjustFactors> written;
        std::optional<Halt> halt = adjustFrom(record, written);
        if (halt && written) {
            return restoreBefore(*record.before, *written, *halt);
        }
        return halt;
    }

    // The adjust from the factors it found; `written` is what it last wrote to the gauge (or began to), if anything.
    std::optional<Halt> adjustFrom(AdjustRecord &record, std::optional<AdjustFactors> &written) {
        const std::int64_t hold = setup_.sequence.pointHoldMs;
        const int zeroOrdinal = readingSteps_;
        if (!record.zero || !record.fullScale) {
            if (auto halt = writeAndReadBack({0.0F, 1.0F}, written)) {
                return halt;
            }
        }
        for (auto [point, fraction, ordinal] :
             {std::tuple{&record.zero, 0.0, zeroOrdinal}, std::tuple{&record.fullScale, 1.0, zeroOrdinal + 1}}) {
            if (*point) {
                continue;
            }
            TakenPoint taken;
            if (auto halt = take({RunStage::Adjust, ordinal, barAt(fraction)}, hold, taken)) {
                return halt;
            }
            *point = taken;
            tell();
        }

        QString error;
        const std::optional<AdjustFactors> factors = computeAdjustFactors(
            static_cast<float>(record.fullScale->indication.mean), static_cast<float>(record.zero->indication.mean),
            static_cast<float>(record.fullScale->reference), static_cast<float>(record.zero->reference), error);
        if (!factors) {
            return failed("adjust", error);
        }
        if (auto halt = writeAndReadBack(*factors, written)) {
            return halt;
        }
        record.after = *factors;
        tell();
        return std::nullopt;
    }

    // Writes the factors and reads them back bit for bit. `written` is set once anything may have reached the gauge:
    // a write refused before it was sent leaves it as it was.
    std::optional<Halt> writeAndReadBack(const AdjustFactors &factors, std::optional<AdjustFactors> &written) {
        if (auto writeError = gauge_.writeAdjustFactors(factors.zero, factors.gain)) {
            if (writeError->step != QLatin1String(GaugeSession::kDeclinedStep)) {
                written = factors;
            }
            return failed(*writeError);
        }
        written = factors;
        AdjustFactors held{};
        if (auto readError = readAdjustFactors(gauge_, held)) {
            return failed(*readError);
        }
        if (SingleBits(held.zero) != SingleBits(factors.zero) || SingleBits(held.gain) != SingleBits(factors.gain)) {
            return failed("adjust", QStringLiteral("The gauge holds the adjust factors zero %1 and gain %2, not those "
                                                   "written (zero %3, gain %4).")
                                        .arg(held.zero)
                                        .arg(held.gain)
                                        .arg(factors.zero)
                                        .arg(factors.gain));
        }
        return std::nullopt;
    }

    // An adjust that changed the gauge and did not finish: the factors it held before are written back, whether the
    // adjust failed or was stopped, since the gauge must not be left changed half way.
    Halt restoreBefore(const AdjustFactors &before, const AdjustFactors &written, Halt halt) {
        std::optional<AdjustFactors> ignored;
        const std::optional<Halt> failure = writeAndReadBack(before, ignored);
        halt.restoredBefore = !failure;
        if (!failure) {
            return halt;
        }
        const GaugeError &why = *failure->error;
        const bool factory =
            SingleBits(written.zero) == SingleBits(0.0F) && SingleBits(written.gain) == SingleBits(1.0F);
        QString message = halt.error ? halt.error->message + QLatin1Char(' ') : QString();
        message +=
            QStringLiteral(
                "Writing back the adjust factors failed (%1): the gauge may hold %2; it held zero %3 bar, "
                "gain %4.")
                .arg(why.message,
                     factory ? QStringLiteral("factory settings") : QStringLiteral("the factors of this adjust"),
                     QString::fromLatin1(shortestReal(before.zero)), QString::fromLatin1(shortestReal(before.gain)));
        halt.end = RunEnd::Failed;
        // A step of its own: whatever stopped the write-back, the gauge was changed and is not as it was.
        halt.error = GaugeError{why.code, QString::fromLatin1(kWriteBackStep), message};
        return halt;
    }

    // A point: the pressure set, its stable indication and the reference's value over the same window.
    std::optional<Halt> take(const PointRequest &request, std::int64_t holdMs, TakenPoint &point) {
        StableReading indication;
        if (auto halt = settle(request, holdMs, true, indication)) {
            return halt;
        }
        const ReferenceAnswer reference =
            reference_.valueFor(request, indication, indication.takenMs - setup_.stability.windowMs);
        if (reference.error) {
            return failed(*reference.error);
        }
        if (!reference.bar) {
            return stopped();
        }
        point = {-1, request.nominal, indication, *reference.bar};
        return std::nullopt;
    }

    // Sets the pressure and samples the gauge (and the reference with it) four times a second until the reading
    // is held and stable.
    std::optional<Halt> settle(const PointRequest &request, std::int64_t holdMs, bool withReference,
                               StableReading &stable) {
        const std::optional<std::int64_t> reached = setter_.bringTo(request.nominal);
        if (!reached) {
            return stopped();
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
            const std::int64_t ms = clock_.nowMs();
            if (ms > deadline && referenceUnsettled) {
                return failed("stability",
                              QStringLiteral("The reference's reading at %1 bar did not settle within %2 s.")
                                  .arg(request.nominal)
                                  .arg((deadline - *reached) / 1000));
            }
            if (ms > deadline) {
                return failed("stability",
                              QStringLiteral("The reading at %1 bar did not settle within %2 s: its spread is %3 bar, "
                                             "stable is %4 bar or less.")
                                  .arg(request.nominal)
                                  .arg((deadline - *reached) / 1000)
                                  .arg(watch.spread())
                                  .arg(spreadLimit(setup_.stability)));
            }
            const PressureSample sample = readPressureSample(gauge_, setup_.channel);
            if (sample.error) {
                return failed(*sample.error);
            }
            if (withReference) {
                if (auto error = reference_.sample(ms)) {
                    return failed(*error);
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

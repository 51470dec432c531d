#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "buslink/big_endian.h"
#include "buslink/bus_link.h"
#include "calibration/bench_pressure_setter.h"
#include "calibration/calibration_plan.h"
#include "calibration/calibration_run.h"
#include "gauge/gauge_session.h"
#include "gauge/number_format.h"
#include "sim/built_in_bench.h"
#include "sim/simulated_line.h"
#include "sim/virtual_clock.h"
#include "tests/support/forwarding_line.h"

namespace {

constexpr int kGaugePort = 3;
constexpr int kReferencePort = 4;
constexpr int kDeviceType = 4;  // 0 to 16 bar
constexpr double kFullScale = 16.0;
constexpr double kStep = 0.001;  // of the display, bar

// A gauge due for adjustment: 20 mbar high at zero and 0.5 % high in its gain, otherwise in order.
GaugeErrors gaugeUnderTestErrors() {
    GaugeErrors e = goodGauge();
    e.zero = 0.02;
    e.gain = 0.005;
    return e;
}

double simulatedDeviation(double pressure) {
    return gaugeUnderTestErrors().zero + gaugeUnderTestErrors().gain * pressure;
}

// The program's simulated gauge and reference on their bench, each on its own port and link, on a virtual clock,
// both open and identified; the bench sets its own pressure.
struct SimulatedCalibration {
    explicit SimulatedCalibration(int deviceType = kDeviceType)
        : simulated(
              deviceType, [this] { return clock.nowMs(); }, BenchMode::Moving),
          gaugeLine(simulated.gauge(), &clock),
          referenceLine(simulated.reference(), &clock),
          gaugeBus(clock, portDevice,
                   [this](const std::string &) { return std::make_unique<ForwardingLine>(gaugeLine); }),
          referenceBus(clock, portDevice,
                       [this](const std::string &) { return std::make_unique<ForwardingLine>(referenceLine); }),
          gauge(gaugeBus),
          reference(referenceBus),
          bench(*simulated.bench(), clock),
          referenceGauge(reference, Channel::P1) {
        simulated.gaugeOnBench()->setErrors(gaugeUnderTestErrors());
        EXPECT_EQ(gauge.open(kGaugePort), 0);
        EXPECT_TRUE(gauge.identify().ok());
        EXPECT_EQ(reference.open(kReferencePort), 0);
        EXPECT_TRUE(reference.identify().ok());
    }

    static std::optional<std::string> portDevice(int port) { return "/dev/simulated" + std::to_string(port); }

    VirtualClock clock;
    BuiltInBench simulated;
    SimulatedLine gaugeLine;
    SimulatedLine referenceLine;
    BusLink gaugeBus;
    BusLink referenceBus;
    GaugeSession gauge;
    GaugeSession reference;
    BenchPressureSetter bench;
    ReferenceGauge referenceGauge;
};

// 0.05 % of the span is 8 mbar: the gauge errs by 20 mbar at zero and 100 mbar at full scale before its adjust, by
// about a display step after it. Simple acceptance: the error span C may state at the least, 0.6 % of the span,
// would keep any gauge from conforming to 8 mbar under the guard band U.
CalibrationSetup setupOf(const CalibrationSequence &sequence, bool adjust) {
    CalibrationSetup setup;
    setup.sequence = sequence;
    setup.rangeMin = 0.0;
    setup.rangeMax = kFullScale;
    setup.stability.resolution = kStep;
    setup.evaluation.resolution = kStep;
    setup.evaluation.reference = {0.0005, 2.0};
    setup.evaluation.permissibleError = {0.0, 0.05, 0.0};
    setup.evaluation.rule = DecisionRule::SimpleAcceptance;
    setup.adjust = adjust;
    return setup;
}

std::string why(const CalibrationOutcome &outcome) {
    return outcome.error ? outcome.error->message.toStdString() : std::string();
}

int readingSteps(const CalibrationSequence &sequence) {
    int count = 0;
    for (const PlanStep &step : planOf(sequence)) {
        count += step.kind == PlanStepKind::PreLoad ? 0 : 1;
    }
    return count;
}

// The longest a step may take: its hold, or what the bench needs after a move across the whole range (its lag
// settles to within a display step in tau * ln(span / step)) and a window of stable samples after that, whichever
// is longer; and one sample interval to see it.
std::int64_t stepBound(std::int64_t holdMs) {
    const double settleMs = 1000.0 * PressureBenchSettings{}.timeConstantS * std::log(kFullScale / kStep);
    return std::max(holdMs, static_cast<std::int64_t>(settleMs) + StabilityRule{}.windowMs) + kSampleIntervalMs;
}

struct TimeBounds {
    std::int64_t holds = 0;
    std::int64_t most = 0;
};

// A pre-load holds full scale and settles back at zero.
TimeBounds phaseBounds(const CalibrationSequence &sequence) {
    TimeBounds t;
    for (const PlanStep &step : planOf(sequence)) {
        t.holds += step.holdMs;
        t.most += stepBound(step.holdMs) + (step.kind == PlanStepKind::PreLoad ? stepBound(0) : 0);
    }
    return t;
}

TEST(CalibrationRun, SequenceCFindsTheGaugeOutOfToleranceAdjustsItAndLeavesItConforming) {
    SimulatedCalibration rig;
    const CalibrationSetup setup = setupOf(sequenceC(), true);
    const std::int64_t start = rig.clock.nowMs();
    const CalibrationOutcome outcome = runCalibration(rig.gauge, rig.bench, rig.referenceGauge, setup);
    const std::int64_t took = rig.clock.nowMs() - start;
    ASSERT_EQ(outcome.end, RunEnd::Finished) << why(outcome);
    ASSERT_TRUE(outcome.asFound && outcome.asLeft);

    EXPECT_FALSE(outcome.asFound->conforms);
    ASSERT_EQ(outcome.asFound->points.size(), sequenceC().points.size());
    for (const EvaluatedPoint &p : outcome.asFound->points) {
        SCOPED_TRACE(p.nominal);
        EXPECT_NEAR(p.referenceMean, p.nominal, 2.0 * kStep);
        // Within the budget's U; the U stated is C's floor.
        EXPECT_NEAR(p.deviation, simulatedDeviation(p.referenceMean), p.k * p.u.combined);
        EXPECT_LT(p.k * p.u.combined, 2.0 * kStep);
        EXPECT_TRUE(p.floorApplied);
        EXPECT_FALSE(p.conforms);
    }
    EXPECT_TRUE(outcome.asLeft->conforms);
    for (const EvaluatedPoint &p : outcome.asLeft->points) {
        SCOPED_TRACE(p.nominal);
        EXPECT_LT(std::fabs(p.deviation), 2.0 * kStep);
    }

    const AdjustRecord &adjust = *outcome.progress.adjust;
    ASSERT_TRUE(adjust.before && adjust.after);
    EXPECT_EQ(adjust.before->zero, 0.0F);
    EXPECT_EQ(adjust.before->gain, 1.0F);
    // The adjust undoes the errors: shown = sensed * gain + zero.
    const GaugeErrors errors = gaugeUnderTestErrors();
    EXPECT_NEAR(adjust.after->gain, 1.0 / (1.0 + errors.gain), 1e-4);
    EXPECT_NEAR(adjust.after->zero, -errors.zero / (1.0 + errors.gain), kStep);
    EXPECT_EQ(rig.simulated.gauge().model().coefficient(Coefficient::AdjustZero), adjust.after->zero);
    EXPECT_EQ(rig.simulated.gauge().model().coefficient(Coefficient::AdjustGain), adjust.after->gain);

    // Two phases and the adjust's zero and full scale: every hold kept, no wait beyond what settling needs.
    const TimeBounds phase = phaseBounds(setup.sequence);
    const std::int64_t adjustHolds = 2 * setup.sequence.pointHoldMs;
    EXPECT_GE(took, 2 * phase.holds + adjustHolds);
    EXPECT_LE(took, 2 * phase.most + 2 * stepBound(setup.sequence.pointHoldMs));
    RecordProperty("simulated_seconds", std::to_string(took / 1000));
}

// A calibration cut off after three points keeps them and goes on from them: the gauge falling silent ends it with
// the failed exchange, the operator's stop without an error.
TEST(CalibrationRun, AnInterruptedCalibrationKeepsItsPointsAndResumesFromThem) {
    struct Case {
        const char *name;
        bool silence;
        RunEnd end;
    };
    constexpr std::size_t kTakenBefore = 3;
    for (const Case &c : {Case{"gauge falls silent", true, RunEnd::Failed}, Case{"stopped", false, RunEnd::Stopped}}) {
        SCOPED_TRACE(c.name);
        SimulatedCalibration rig;
        const CalibrationSetup setup = setupOf(sequenceC(), false);
        bool stop = false;
        CalibrationHooks hooks;
        hooks.progress = [&](const CalibrationProgress &p) {
            if (p.asFound.size() == kTakenBefore) {
                if (c.silence) {
                    rig.simulated.gauge().addFault(FaultRule{});
                } else {
                    stop = true;
                }
            }
        };
        hooks.stopRequested = [&] { return stop; };
        const CalibrationOutcome first = runCalibration(rig.gauge, rig.bench, rig.referenceGauge, setup, hooks);
        EXPECT_EQ(first.end, c.end);
        EXPECT_EQ(first.error.has_value(), c.silence) << why(first);
        if (first.error) {
            EXPECT_NE(first.error->code, 0);
            EXPECT_EQ(first.error->step.toStdString(), "F73 channel 1");
        }
        ASSERT_EQ(first.progress.asFound.size(), kTakenBefore);
        EXPECT_FALSE(first.asFound);

        rig.simulated.gauge().clearFaults();
        stop = false;
        std::size_t told = 0;
        CalibrationHooks counting;
        counting.progress = [&](const CalibrationProgress &) { ++told; };
        const CalibrationOutcome resumed =
            runCalibration(rig.gauge, rig.bench, rig.referenceGauge, setup, counting, first.progress);
        ASSERT_EQ(resumed.end, RunEnd::Finished) << why(resumed);
        ASSERT_TRUE(resumed.asFound);
        EXPECT_FALSE(resumed.asFound->conforms);
        EXPECT_EQ(told, readingSteps(setup.sequence) - kTakenBefore);
        for (std::size_t i = 0; i < kTakenBefore; ++i) {
            EXPECT_EQ(resumed.progress.asFound[i].step, first.progress.asFound[i].step);
            EXPECT_EQ(resumed.progress.asFound[i].indication.takenMs, first.progress.asFound[i].indication.takenMs);
        }
    }
}

// The quick check reads zero, 8 bar, 16 bar and zero again: the points' ordinals 0 to 3.
TEST(CalibrationRun, ReferenceValuesComeFromAListOrTheOperatorInTheOrderOfThePoints) {
    const std::vector<double> values{0.0001, 8.0002, 16.0003, 0.0004};
    struct Case {
        const char *name;
        bool typed;
        std::size_t listed;
        RunEnd end;
        std::size_t points;
    };
    for (const Case &c : {Case{"list", false, 4, RunEnd::Finished, 4}, Case{"typed", true, 4, RunEnd::Finished, 4},
                          Case{"list one short", false, 3, RunEnd::Failed, 3}}) {
        SCOPED_TRACE(c.name);
        SimulatedCalibration rig;
        std::vector<double> shown;  // the stable indication the operator sees when asked
        TypedReference typed([&](const PointRequest &point, const StableReading &indication, const QString &) {
            shown.push_back(indication.mean);
            return std::optional<double>(values.at(static_cast<std::size_t>(point.ordinal)));
        });
        ReferenceList list(std::vector<double>(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(c.listed)));
        ReferenceSource &source = c.typed ? static_cast<ReferenceSource &>(typed) : list;

        const CalibrationOutcome outcome = runCalibration(rig.gauge, rig.bench, source, setupOf(*quickCheck(3), false));
        EXPECT_EQ(outcome.end, c.end) << why(outcome);
        const std::vector<TakenPoint> &points = outcome.progress.asFound;
        ASSERT_EQ(points.size(), c.points);
        for (std::size_t i = 0; i < points.size(); ++i) {
            EXPECT_EQ(points[i].reference, values[i]);
            EXPECT_NEAR(points[i].indication.mean - points[i].nominal, simulatedDeviation(points[i].nominal),
                        2.0 * kStep);
            if (c.typed) {
                EXPECT_EQ(shown.at(i), points[i].indication.mean);
            }
        }
        if (c.end == RunEnd::Failed) {
            ASSERT_TRUE(outcome.error);
            EXPECT_EQ(outcome.error->message.toStdString(),
                      "The list of reference values holds 3 values: there is none for point 4.");
        }
    }
}

// Take back, asked while the next point settles, withdraws the phase's last point: it is kept as withdrawn with its
// reason and taken again with a fresh reference value, and the phase's pre-loads are not repeated.
TEST(CalibrationRun, APointTakenBackIsWithdrawnAndTakenAgain) {
    SimulatedCalibration rig;
    const CalibrationSequence sequence = sequenceC();
    struct RecordingSetter : PressureSetter {
        RecordingSetter(PressureSetter &inner, std::vector<double> &asked) : inner(inner), asked(asked) {}
        std::optional<std::int64_t> bringTo(double bar) override {
            asked.push_back(bar);
            return inner.bringTo(bar);
        }
        PressureSetter &inner;
        std::vector<double> &asked;
    };
    std::vector<double> asked;
    RecordingSetter setter(rig.bench, asked);
    int askedForSecond = 0;
    TypedReference typed([&](const PointRequest &point, const StableReading &, const QString &) {
        // The second point is first typed 50 mbar off: plausible, and wrong.
        const bool mistyped = point.ordinal == 1 && askedForSecond++ == 0;
        return std::optional<double>(point.nominal + (mistyped ? 0.05 : 0.0));
    });
    std::size_t taken = 0;
    bool takenBack = false;
    CalibrationHooks hooks;
    hooks.progress = [&](const CalibrationProgress &progress) { taken = progress.asFound.size(); };
    hooks.takeBackRequested = [&] { return taken == 2 && !std::exchange(takenBack, true); };

    const CalibrationOutcome outcome = runCalibration(rig.gauge, setter, typed, setupOf(sequence, false), hooks);
    EXPECT_EQ(outcome.end, RunEnd::Finished) << why(outcome);
    ASSERT_TRUE(takenBack);
    ASSERT_EQ(outcome.progress.withdrawn.size(), 1U);
    const WithdrawnPoint &withdrawn = outcome.progress.withdrawn[0];
    EXPECT_EQ(withdrawn.stage, RunStage::AsFound);
    EXPECT_EQ(withdrawn.reason, QStringLiteral("taken back by the operator"));
    EXPECT_EQ(withdrawn.point.reference, withdrawn.point.nominal + 0.05);
    const std::vector<TakenPoint> &points = outcome.progress.asFound;
    ASSERT_EQ(points.size(), static_cast<std::size_t>(readingSteps(sequence)));
    EXPECT_EQ(askedForSecond, 2);
    for (const TakenPoint &point : points) {
        EXPECT_EQ(point.reference, point.nominal) << point.nominal;
    }
    // Each pressure of the plan once, a pre-load's full scale and the zero after it included; once more the point
    // taken back and the one that was being set when it was.
    const std::vector<PlanStep> plan = planOf(sequence);
    const double interrupted =
        planPressure(sequence, plan.at(static_cast<std::size_t>(withdrawn.point.step) + 1), 0.0, kFullScale);
    std::vector<double> planned;
    for (const PlanStep &step : plan) {
        planned.push_back(planPressure(sequence, step, 0.0, kFullScale));
        if (step.kind == PlanStepKind::PreLoad) {
            planned.push_back(0.0);
        }
    }
    const auto times = [](const std::vector<double> &pressures, double bar) {
        return std::count(pressures.begin(), pressures.end(), bar);
    };
    for (const double bar : planned) {
        const std::ptrdiff_t again = (bar == withdrawn.point.nominal ? 1 : 0) + (bar == interrupted ? 1 : 0);
        EXPECT_EQ(times(asked, bar), times(planned, bar) + again) << bar;
    }
}

// The operator is asked for each pressure and sets it; cancelling stops the calibration with the points taken.
TEST(CalibrationRun, TheOperatorIsAskedToSetEachPressureAndMayCancel) {
    const std::vector<std::string> prompts{"Set 0.000 bar", "Set 8.000 bar", "Set 16.000 bar", "Set 0.000 bar"};
    struct Case {
        std::size_t cancelAtPrompt;  // from 1; 0 for never
        RunEnd end;
        std::size_t points;
    };
    for (const Case &c : {Case{0, RunEnd::Finished, 4}, Case{3, RunEnd::Stopped, 2}}) {
        SCOPED_TRACE(c.cancelAtPrompt);
        SimulatedCalibration rig;
        std::vector<std::string> asked;
        OperatorPressureSetter operatorSetter(rig.clock, [&](double bar) {
            asked.push_back(setPressurePrompt(bar).toStdString());
            if (asked.size() == c.cancelAtPrompt) {
                return false;
            }
            rig.simulated.bench()->setSetPoint(rig.clock.nowMs(), bar);
            return true;
        });
        const CalibrationOutcome outcome =
            runCalibration(rig.gauge, operatorSetter, rig.referenceGauge, setupOf(*quickCheck(3), false));
        EXPECT_EQ(outcome.end, c.end) << why(outcome);
        EXPECT_FALSE(outcome.error);
        EXPECT_EQ(outcome.progress.asFound.size(), c.points);
        const std::size_t promptCount = c.cancelAtPrompt == 0 ? prompts.size() : c.cancelAtPrompt;
        EXPECT_EQ(asked, std::vector<std::string>(prompts.begin(),
                                                  prompts.begin() + static_cast<std::ptrdiff_t>(promptCount)));
    }
}

// The adjust writes factory settings before its zero point: whatever keeps it from finishing, the gauge gets back
// the factors it held, read back bit for bit, and the outcome says so; when even that fails, the error names them.
TEST(CalibrationRun, AnUnfinishedAdjustWritesBackTheFactorsTheGaugeHeld) {
    const AdjustFactors held{0.01F, 1.001F};
    enum class Trouble { Stop, FactoryNotKept, ReferenceSilent, GaugeSilent };
    struct Case {
        const char *name;
        Trouble trouble;
        RunEnd end;
        bool restored;
        std::string error;  // the start of the message, or the part that must be in it
    };
    const Case cases[] = {
        {"stopped after the zero point", Trouble::Stop, RunEnd::Stopped, true, ""},
        {"factory settings not kept", Trouble::FactoryNotKept, RunEnd::Failed, true,
         "The gauge holds the adjust factors zero 0.01 bar, gain 1, not those written (zero 0 bar, gain 1)."},
        {"the reference falls silent after the zero point", Trouble::ReferenceSilent, RunEnd::Failed, true, ""},
        {"the gauge falls silent after the zero point", Trouble::GaugeSilent, RunEnd::Failed, false,
         "the gauge may hold zero 0 bar, gain 1; it held zero 0.01 bar, gain 1.001."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SimulatedCalibration rig;
        ASSERT_EQ(rig.gauge.writeAdjustFactors(held.zero, held.gain), std::nullopt);
        if (c.trouble == Trouble::FactoryNotKept) {
            rig.simulated.gauge().addFault(*FaultRule::parse("forget function=31 item=64 at=1"));
        }
        bool stop = false;
        bool zeroTaken = false;
        CalibrationHooks hooks;
        hooks.progress = [&](const CalibrationProgress &p) {
            if (zeroTaken || !p.adjust || !p.adjust->zero) {
                return;
            }
            zeroTaken = true;
            if (c.trouble == Trouble::Stop) {
                stop = true;
            } else if (c.trouble == Trouble::ReferenceSilent) {
                rig.simulated.reference().addFault(FaultRule{});
            } else if (c.trouble == Trouble::GaugeSilent) {
                rig.simulated.gauge().addFault(FaultRule{});
            }
        };
        hooks.stopRequested = [&] { return stop; };
        const CalibrationOutcome outcome =
            runCalibration(rig.gauge, rig.bench, rig.referenceGauge, setupOf(*quickCheck(3), true), hooks);
        EXPECT_EQ(outcome.end, c.end) << why(outcome);
        EXPECT_EQ(outcome.restoredBefore, std::optional<bool>(c.restored));
        EXPECT_EQ(outcome.error.has_value(), c.trouble != Trouble::Stop) << why(outcome);
        EXPECT_NE(why(outcome).find(c.error), std::string::npos) << why(outcome);
        if (outcome.restoredBefore == false) {
            EXPECT_EQ(outcome.error->step, QLatin1String(kWriteBackStep));  // never mistaken for "nothing written"
        }
        ASSERT_TRUE(outcome.progress.adjust && outcome.progress.adjust->before);
        EXPECT_FALSE(outcome.progress.adjust->after);

        const GaugeModel &model = rig.simulated.gauge().model();
        const AdjustFactors left = c.restored ? held : AdjustFactors{0.0F, 1.0F};
        EXPECT_EQ(SingleBits(model.coefficient(Coefficient::AdjustZero)), SingleBits(left.zero));
        EXPECT_EQ(SingleBits(model.coefficient(Coefficient::AdjustGain)), SingleBits(left.gain));
    }
}

// A reference whose own samples scatter more than its rule allows is not taken, however steady the gauge under test;
// allowed for in the reference's own rule, the same scatter is.
TEST(CalibrationRun, APointIsTakenOnlyWhenTheReferenceIsStableToo) {
    struct Case {
        const char *name;
        std::optional<StabilityRule> referenceRule;
        RunEnd end;
    };
    const Case cases[] = {
        {"the run's rule", std::nullopt, RunEnd::Failed},
        {"the reference's rule allowing for its noise", StabilityRule{kStep, 0.05}, RunEnd::Finished},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SimulatedCalibration rig;
        GaugeErrors noisy = referenceErrors();
        noisy.noise = 0.005;  // five display steps
        rig.simulated.referenceOnBench()->setErrors(noisy);
        ReferenceGauge reference(rig.reference, Channel::P1, c.referenceRule);
        CalibrationSetup setup = setupOf(*quickCheck(3), false);
        setup.settleWithinMs = 60 * 1000;
        const CalibrationOutcome outcome = runCalibration(rig.gauge, rig.bench, reference, setup);
        EXPECT_EQ(outcome.end, c.end) << why(outcome);
        if (c.end == RunEnd::Failed) {
            EXPECT_EQ(why(outcome), "The reference's reading at 0 bar did not settle within 90 s.");
            EXPECT_TRUE(outcome.progress.asFound.empty());
        }
    }
}

// A value that is no number says nothing of the pressure: it is not counted, so the point never settles.
TEST(CalibrationRun, AGaugeShowingNoNumberIsNeverTaken) {
    SimulatedCalibration rig;
    rig.simulated.gauge().setMeasurementSource(nullptr);
    rig.simulated.gauge().model().channels[Channel::P1] = {std::numeric_limits<float>::quiet_NaN(), 0};
    CalibrationSetup setup = setupOf(*quickCheck(3), false);
    setup.settleWithinMs = 20 * 1000;
    std::size_t samplesWithValue = 0;
    CalibrationHooks hooks;
    hooks.live = [&](const LiveSample &sample) { samplesWithValue += sample.value ? 1 : 0; };
    const CalibrationOutcome outcome = runCalibration(rig.gauge, rig.bench, rig.referenceGauge, setup, hooks);
    EXPECT_EQ(outcome.end, RunEnd::Failed);
    ASSERT_TRUE(outcome.error);
    EXPECT_EQ(outcome.error->step.toStdString(), "stability");
    EXPECT_TRUE(outcome.progress.asFound.empty());
    EXPECT_EQ(samplesWithValue, 0U);
}

// A reference value far off the pressure set is refused before it is kept: typed, it is asked again with the
// reason; from a list, the run ends with the reason and the gauge's factors as they were.
TEST(CalibrationRun, AReferenceValueThatCannotBeTheSetPressureIsRefused) {
    setDecimalSeparator(QChar('.'));  // the refusals below are those of a point locale
    SimulatedCalibration rig;
    const AdjustFactors held{0.01F, 1.001F};
    ASSERT_EQ(rig.gauge.writeAdjustFactors(held.zero, held.gain), std::nullopt);
    std::vector<std::string> refusals;
    TypedReference typed([&](const PointRequest &point, const StableReading &, const QString &refusal) {
        refusals.push_back(refusal.toStdString());
        // The second point is first typed a hundred times too large.
        return std::optional<double>(point.ordinal == 1 && refusal.isEmpty() ? point.nominal * 100 : point.nominal);
    });
    const CalibrationOutcome typedOutcome = runCalibration(rig.gauge, rig.bench, typed, setupOf(*quickCheck(3), false));
    EXPECT_EQ(typedOutcome.end, RunEnd::Finished) << why(typedOutcome);
    ASSERT_EQ(typedOutcome.progress.asFound.size(), 4U);
    EXPECT_EQ(typedOutcome.progress.asFound[1].reference, 8.0);
    ASSERT_EQ(refusals.size(), 5U);
    EXPECT_EQ(refusals[2],
              "The reference value 800.0000 bar is 792.0000 bar off the pressure 8.0000 bar: more than "
              "0.8000 bar (5 % of the span) is no reading of it.");

    // The full scale of the adjust filed as 1600: nothing reaches the gauge's factors.
    std::vector<double> values{0.0, 8.0, 16.0, 0.0, 0.0, 1600.0, 0.0, 8.0, 16.0, 0.0};
    ReferenceList list(values);
    const CalibrationOutcome listOutcome = runCalibration(rig.gauge, rig.bench, list, setupOf(*quickCheck(3), true));
    EXPECT_EQ(listOutcome.end, RunEnd::Failed);
    EXPECT_EQ(listOutcome.failure, RunFailure::ReferenceRefused);
    EXPECT_NE(why(listOutcome).find("1600.0000 bar"), std::string::npos) << why(listOutcome);
    EXPECT_EQ(listOutcome.restoredBefore, std::optional<bool>(true));
    const GaugeModel &model = rig.simulated.gauge().model();
    EXPECT_EQ(SingleBits(model.coefficient(Coefficient::AdjustZero)), SingleBits(held.zero));
    EXPECT_EQ(SingleBits(model.coefficient(Coefficient::AdjustGain)), SingleBits(held.gain));

    // Outside the standard's range, however near the nominal.
    const std::optional<ReferenceRange> standard = ReferenceRange{0.0, 10.0};
    EXPECT_EQ(referenceRefusal(15.99, 16.0, 16.0, standard).toStdString(),
              "The reference value 15.9900 bar lies outside the standard's range, 0.0000 to 10.0000 bar.");
    EXPECT_TRUE(referenceRefusal(-0.05, 0.0, 16.0, standard).isEmpty());  // a standard's noise at its zero
}

// Factors the gauge would never be meant to hold are not written, and the gauge gets back those it held.
TEST(CalibrationRun, DoubtfulAdjustFactorsAreNotWritten) {
    SimulatedCalibration rig;
    GaugeErrors wild = gaugeUnderTestErrors();
    wild.gain = -0.6;  // shows 0.4 times the pressure: the adjust's gain would be 2.5
    rig.simulated.gaugeOnBench()->setErrors(wild);
    const AdjustFactors held{0.01F, 1.001F};
    ASSERT_EQ(rig.gauge.writeAdjustFactors(held.zero, held.gain), std::nullopt);
    TypedReference typed(
        [](const PointRequest &point, const StableReading &, const QString &) { return point.nominal; });
    const CalibrationOutcome outcome = runCalibration(rig.gauge, rig.bench, typed, setupOf(*quickCheck(3), true));
    EXPECT_EQ(outcome.end, RunEnd::Failed);
    EXPECT_EQ(outcome.failure, RunFailure::AdjustRefused) << why(outcome);
    EXPECT_NE(why(outcome).find("far from 1"), std::string::npos) << why(outcome);
    EXPECT_EQ(outcome.restoredBefore, std::optional<bool>(true));
    ASSERT_TRUE(outcome.progress.adjust);
    EXPECT_FALSE(outcome.progress.adjust->after);
    const GaugeModel &model = rig.simulated.gauge().model();
    EXPECT_EQ(SingleBits(model.coefficient(Coefficient::AdjustZero)), SingleBits(held.zero));
    EXPECT_EQ(SingleBits(model.coefficient(Coefficient::AdjustGain)), SingleBits(held.gain));
}

// A calibration going on reads what the gauge holds: after a reset to factory settings during the as-left series,
// the points taken under the adjust's factors are withdrawn and the adjust is made again, so the factors stated
// are those the gauge held for every as-left point.
TEST(CalibrationRun, AResumeAfterTheFactorsChangedAdjustsAgain) {
    SimulatedCalibration rig;
    const CalibrationSetup setup = setupOf(*quickCheck(3), true);
    bool stop = false;
    CalibrationHooks hooks;
    hooks.progress = [&](const CalibrationProgress &p) { stop = p.asLeft.size() == 2; };
    hooks.stopRequested = [&] { return stop; };
    const CalibrationOutcome first = runCalibration(rig.gauge, rig.bench, rig.referenceGauge, setup, hooks);
    ASSERT_EQ(first.end, RunEnd::Stopped) << why(first);
    ASSERT_TRUE(first.progress.adjust && first.progress.adjust->after);
    const AdjustFactors firstFactors = *first.progress.adjust->after;

    ASSERT_EQ(rig.gauge.writeAdjustFactors(0.0F, 1.0F), std::nullopt);  // reset to factory settings meanwhile
    std::vector<GaugeEvent> events;
    rig.gauge.setEvents([&](const GaugeEvent &event) { events.push_back(event); });
    const CalibrationOutcome resumed =
        runCalibration(rig.gauge, rig.bench, rig.referenceGauge, setup, {}, first.progress);
    ASSERT_EQ(resumed.end, RunEnd::Finished) << why(resumed);
    const CalibrationProgress &p = resumed.progress;
    ASSERT_EQ(p.withdrawn.size(), 4U);  // zero, full scale and the two as-left points
    for (const WithdrawnPoint &w : p.withdrawn) {
        EXPECT_NE(w.reason.indexOf(QStringLiteral("the gauge held zero 0 bar, gain 1")), -1) << w.reason.toStdString();
    }
    EXPECT_EQ(p.asLeft.size(), 4U);
    ASSERT_TRUE(p.adjust->after);
    EXPECT_EQ(SingleBits(p.adjust->before->gain), SingleBits(1.0F));  // as it held them before the calibration
    const GaugeModel &model = rig.simulated.gauge().model();
    EXPECT_EQ(SingleBits(model.coefficient(Coefficient::AdjustZero)), SingleBits(p.adjust->after->zero));
    EXPECT_EQ(SingleBits(model.coefficient(Coefficient::AdjustGain)), SingleBits(p.adjust->after->gain));
    EXPECT_NE(SingleBits(p.adjust->after->gain), SingleBits(1.0F));
    (void)firstFactors;
}

// Every write of the adjust names as "before" what the gauge held at that moment, not what the face read at the
// start: the factors written replace factory settings, not the factors held before the calibration.
TEST(CalibrationRun, EachWriteOfTheAdjustNamesWhatTheGaugeHeldThen) {
    for (const bool backups : {true, false}) {
        SCOPED_TRACE(backups ? "backups kept" : "no backups");
        SimulatedCalibration rig;
        const AdjustFactors original{0.01F, 1.001F};
        ASSERT_EQ(rig.gauge.writeAdjustFactors(original.zero, original.gain), std::nullopt);
        const Identification id = rig.gauge.identify();
        ASSERT_TRUE(id.ok());
        GaugeReadings read{kDeviceType,
                           {id.identity.bytes[0], id.identity.bytes[1], id.identity.bytes[2], id.identity.bytes[3]},
                           rig.gauge.readDeviceInformation(kDeviceType),
                           std::nullopt};
        ASSERT_TRUE(read.information.adjustGain);
        if (backups) {
            rig.gauge.setBackups([&] { return std::optional<GaugeReadings>(read); },
                                 [](const PendingChange &) { return true; });
        }
        std::vector<GaugeEvent> events;
        rig.gauge.setEvents([&](const GaugeEvent &event) { events.push_back(event); });
        const CalibrationOutcome outcome =
            runCalibration(rig.gauge, rig.bench, rig.referenceGauge, setupOf(*quickCheck(3), true));
        ASSERT_EQ(outcome.end, RunEnd::Finished) << why(outcome);
        std::vector<std::uint32_t> gainsBefore;
        for (const GaugeEvent &event : events) {
            if ((event.kind == GaugeEventKind::FactorySettings || event.kind == GaugeEventKind::AdjustFactors) &&
                event.before) {
                gainsBefore.push_back(event.before->memory.coefficients.at(Coefficient::AdjustGain));
            }
        }
        EXPECT_EQ(gainsBefore, (std::vector<std::uint32_t>{SingleBits(original.gain), SingleBits(1.0F)}));
    }
}

// On a compound range (-1 to 25 bar) the zero is read at 0 bar, vented, and the points cover the whole range from
// full vacuum; the adjust's zero is 0 bar too.
TEST(CalibrationRun, ACompoundRangeIsZeroedAtZeroBarAndCoveredWhole) {
    SimulatedCalibration rig(3);
    CalibrationSetup setup = setupOf(*quickCheck(3), true);
    setup.rangeMin = -1.0;
    setup.rangeMax = 25.0;
    setup.evaluation.permissibleError = {0.0, 0.1, 0.0};
    setup.sequence = sequenceForRange(setup.sequence, setup.rangeMin, setup.rangeMax);
    EXPECT_EQ(setup.sequence.version.toStdString(), "quick-3.1c");
    std::vector<double> asked;
    TypedReference typed([&](const PointRequest &point, const StableReading &, const QString &) {
        asked.push_back(point.nominal);
        return std::optional<double>(point.nominal);
    });
    const CalibrationOutcome outcome = runCalibration(rig.gauge, rig.bench, typed, setup);
    ASSERT_EQ(outcome.end, RunEnd::Finished) << why(outcome);
    // As found: the zero, -1, 12, 25 and the zero again; the adjust at 0 and 25; as left as found.
    const std::vector<double> expected{0.0, -1.0, 12.0, 25.0, 0.0, 0.0, 25.0, 0.0, -1.0, 12.0, 25.0, 0.0};
    EXPECT_EQ(asked, expected);
    EXPECT_EQ(pointPressures(setup), expected);
    ASSERT_TRUE(outcome.asFound);
    ASSERT_EQ(outcome.asFound->points.size(), 3U);
    EXPECT_EQ(outcome.asFound->points.front().nominal, -1.0);
    // A record of the plain form keeps its plan: read at the range's start as before.
    const std::optional<CalibrationSequence> plain = sequenceOfVersion(u"quick-3.1");
    ASSERT_TRUE(plain);
    EXPECT_FALSE(plain->compound);
    EXPECT_TRUE(sequenceOfVersion(u"quick-3.1c")->compound);
}

}  // namespace

// The outline of what a calibration still asks for, held against runs on the simulated bench: every pressure the run
// asks for is the one the outline named next, from the points taken so far.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "buslink/bus_link.h"
#include "calibration/bench_pressure_setter.h"
#include "calibration/run_outline.h"
#include "gauge/gauge_session.h"
#include "sim/built_in_bench.h"
#include "sim/simulated_line.h"
#include "sim/virtual_clock.h"
#include "tests/support/forwarding_line.h"

namespace {

constexpr int kDeviceType = 4;  // 0 to 16 bar

// A setter that holds every pressure asked for against the outline made from the points taken before it.
class OutlineFollower : public PressureSetter {
public:
    OutlineFollower(PressureSetter &setter, const CalibrationSetup &setup, const CalibrationProgress &from)
        : setter_(setter), setup_(setup), ahead_(requestsAhead(setup, from)), taken_(pointsTaken(from)) {}

    std::optional<std::int64_t> bringTo(double bar) override {
        if (asked_ >= ahead_.size()) {
            ADD_FAILURE() << "a request the outline does not have: " << bar << " bar";
        } else {
            EXPECT_DOUBLE_EQ(ahead_[asked_].bar, bar) << "request " << asked_ << " after " << taken_ << " points";
        }
        ++asked_;
        stageSeen_ = false;
        return setter_.bringTo(bar);
    }
    void live(const LiveSample &sample) {
        if (!stageSeen_ && asked_ >= 1 && asked_ <= ahead_.size()) {
            EXPECT_EQ(ahead_[asked_ - 1].stage, sample.stage) << "request " << asked_ - 1;
            stageSeen_ = true;
        }
    }
    // A point taken is the first point the outline named, and every request before it was asked.
    void progress(const CalibrationProgress &progress) {
        const std::size_t taken = pointsTaken(progress);
        if (taken > taken_) {
            std::size_t firstPoint = 0;
            while (firstPoint < ahead_.size() && !ahead_[firstPoint].point) {
                ++firstPoint;
            }
            EXPECT_EQ(asked_, firstPoint + 1) << "point " << taken;
        }
        taken_ = taken;
        ahead_ = requestsAhead(setup_, progress);
        asked_ = 0;
    }
    std::size_t left() const { return ahead_.size() - std::min(asked_, ahead_.size()); }

private:
    PressureSetter &setter_;
    CalibrationSetup setup_;
    std::vector<OutlinedRequest> ahead_;
    std::size_t taken_ = 0;
    std::size_t asked_ = 0;
    bool stageSeen_ = false;
};

// The simulated gauge on its bench, its own reference (the reference's value is the indication).
struct Rig {
    Rig()
        : simulated(
              kDeviceType, [this] { return clock.nowMs(); }, BenchMode::Moving),
          line(simulated.gauge(), &clock),
          bus(
              clock, [](int) { return std::optional<std::string>("/dev/simulated3"); },
              [this](const std::string &) { return std::make_unique<ForwardingLine>(line); }),
          gauge(bus),
          bench(*simulated.bench(), clock),
          reference(
              [](const PointRequest &, const StableReading &indication, const QString &) { return indication.mean; }) {
        EXPECT_EQ(gauge.open(3), 0);
        EXPECT_TRUE(gauge.identify().ok());
    }

    VirtualClock clock;
    BuiltInBench simulated;
    SimulatedLine line;
    BusLink bus;
    GaugeSession gauge;
    BenchPressureSetter bench;
    TypedReference reference;
};

CalibrationSetup setupOf(const CalibrationSequence &sequence, bool adjust) {
    CalibrationSetup setup;
    setup.sequence = sequence;
    setup.rangeMax = 16.0;
    setup.stability.resolution = 0.001;
    setup.evaluation.resolution = 0.001;
    setup.evaluation.reference = {0.0005, 2.0};
    setup.evaluation.permissibleError = {0.0, 1.0, 0.0};
    setup.adjust = adjust;
    return setup;
}

// Run as far as `stopAfter` points (0: to the end), then resumed to the end; the outline follows both.
TEST(RunOutline, NamesEveryPressureTheRunAsksForInItsOrder) {
    const struct {
        const char *name;
        CalibrationSequence sequence;
        bool adjust;
        std::size_t stopAfter;
    } cases[] = {
        {"C with the adjust", sequenceC(), true, 0},
        {"quick, stopped in its adjust", *quickCheck(3), true, 5},
        {"C, stopped in its as-found phase", sequenceC(), false, 3},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        const CalibrationSetup setup = setupOf(c.sequence, c.adjust);
        CalibrationProgress from;
        for (int part = 0; part < (c.stopAfter > 0 ? 2 : 1); ++part) {
            OutlineFollower follower(rig.bench, setup, from);
            CalibrationHooks hooks;
            hooks.live = [&](const LiveSample &sample) { follower.live(sample); };
            hooks.stopRequested = [&] { return part == 0 && c.stopAfter > 0 && pointsTaken(from) >= c.stopAfter; };
            hooks.progress = [&](const CalibrationProgress &progress) {
                follower.progress(progress);
                from = progress;
            };
            const CalibrationOutcome outcome = runCalibration(rig.gauge, follower, rig.reference, setup, hooks, from);
            from = outcome.progress;
            if (part == 0 && c.stopAfter > 0) {
                EXPECT_EQ(outcome.end, RunEnd::Stopped);
                EXPECT_EQ(pointsTaken(outcome.progress), c.stopAfter);
            } else {
                EXPECT_EQ(outcome.end, RunEnd::Finished) << (outcome.error ? outcome.error->message.toStdString() : "");
                EXPECT_EQ(follower.left(), 0U);
                EXPECT_TRUE(requestsAhead(setup, outcome.progress).empty());
            }
        }
    }
}

// The least time ahead is every hold, and at least a stability window at every pressure.
TEST(RunOutline, LeastDurationCountsEveryHoldAndWindow) {
    StabilityRule stability;
    stability.windowMs = 20 * 1000;
    const std::vector<OutlinedRequest> requests{{RunStage::AsFound, false, 16.0, 30 * 1000},
                                                {RunStage::AsFound, false, 0.0, 0},
                                                {RunStage::AsFound, true, 0.0, 10 * 1000}};
    EXPECT_EQ(leastDurationMs(requests, stability), (30 + 20 + 20) * 1000);
    EXPECT_EQ(leastDurationMs(std::vector<OutlinedRequest>{}, stability), 0);
}

}  // namespace

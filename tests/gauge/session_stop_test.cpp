// A stop (Ctrl+C) on a session wired as a command wires it, in the simulator's time: the waits for answers and
// the pauses of a Bluetooth port end at once, unless a change is under way, which is finished and read back.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <span>

#include "buslink/bus_link.h"
#include "buslink/device_data_map.h"
#include "buslink/stop_signal.h"
#include "gauge/gauge_session.h"
#include "sim/fault_rule.h"
#include "sim/gauge_model.h"
#include "sim/simulated_gauge.h"
#include "sim/simulated_line.h"
#include "sim/virtual_clock.h"

namespace {

using RequestPick = std::function<bool(std::span<const std::uint8_t> request)>;

// The simulated line that asks for the stop right after it sent the request its pick chooses.
class StoppingLine : public SimulatedLine {
public:
    StoppingLine(SimulatedGauge &gauge, VirtualClock &clock, StopSignal &stop, RequestPick pick,
                 std::optional<std::int64_t> &stoppedAtMs)
        : SimulatedLine(gauge, &clock), clock_(clock), stop_(stop), pick_(std::move(pick)), stoppedAtMs_(stoppedAtMs) {}

    int write(const std::uint8_t *data, int count) override {
        const int written = SimulatedLine::write(data, count);
        if (!stoppedAtMs_ && pick_ && pick_({data, static_cast<std::size_t>(count)})) {
            stop_.request();
            stoppedAtMs_ = clock_.nowMs();
        }
        return written;
    }

private:
    VirtualClock &clock_;
    StopSignal &stop_;
    RequestPick pick_;
    std::optional<std::int64_t> &stoppedAtMs_;
};

// A gauge on a Bluetooth port of a command: the stop counts until the first change is let go.
struct StoppedSession {
    explicit StoppedSession(int deviceType, RequestPick pick = {})
        : gauge(gaugePreset(deviceType)),
          link(
              clock, [](int) { return std::optional<std::string>("/dev/rfcomm0"); },
              [this, pick](const std::string &) {
                  return std::make_unique<StoppingLine>(gauge, clock, stop, pick, stoppedAtMs);
              }) {
        session.setBluetooth(true);
        link.setInterruptCheck([this] { return stop.requested() && !session.changeStarted(); });
        link.setInterruptSignal(&stop);
    }
    // Asks for the stop now, outside any exchange.
    void stopNow() {
        stop.request();
        stoppedAtMs = clock.nowMs();
    }
    std::size_t requestsSent() const { return gauge.traffic().size(); }

    VirtualClock clock;
    SimulatedGauge gauge;
    StopSignal stop;
    std::optional<std::int64_t> stoppedAtMs;
    BusLink link;
    GaugeSession session{link};
};

bool isChange(std::span<const std::uint8_t> request) {
    return request[1] == BusFunction::WriteCoefficient || request[1] == BusFunction::WriteConfiguration;
}

struct StopMoment {
    const char *name;
    bool beforeOpen;     // asked for before the port is opened: it ends the settling after the open
    int stopsAtRequest;  // else: right after the n-th identification request went out (from 1)
};

void PrintTo(const StopMoment &moment, std::ostream *os) {
    *os << moment.name;
}

class StopWhileNothingIsWritten : public ::testing::TestWithParam<StopMoment> {};

// A gauge that never answers: without the stop, identification would wait three answer timeouts of 3 s and a pause
// of 1 s, and the close a pause of 2 s. With it, the command is over within a second, and nothing is sent after it.
TEST_P(StopWhileNothingIsWritten, EndsTheCommandWithinASecondAndSendsNothingMore) {
    const StopMoment moment = GetParam();
    int sent = 0;
    StoppedSession s(1, [&](std::span<const std::uint8_t>) { return ++sent == moment.stopsAtRequest; });
    s.gauge.addFault(*FaultRule::parse("silence"));
    if (moment.beforeOpen) {
        s.stopNow();
    }
    ASSERT_EQ(s.session.open(3), 0);
    const Identification id = s.session.identify();
    s.session.close();
    ASSERT_TRUE(s.stoppedAtMs.has_value());
    EXPECT_EQ(id.code, BusCode::Interrupted);
    EXPECT_LT(s.clock.nowMs() - *s.stoppedAtMs, 1000);
    EXPECT_EQ(s.requestsSent(), static_cast<std::size_t>(moment.beforeOpen ? 0 : moment.stopsAtRequest));
}

INSTANTIATE_TEST_SUITE_P(Moments, StopWhileNothingIsWritten,
                         ::testing::Values(StopMoment{"DuringTheSettlingAfterTheOpen", true, 0},
                                           StopMoment{"WhileTheFirstAnswerIsAwaited", false, 1},
                                           StopMoment{"WhileTheAnswerAfterThePauseIsAwaited", false, 3}),
                         [](const auto &info) { return std::string(info.param.name); });

// What a session sends to write a display configuration and read it back, with a stop right after the first change
// went out or without one; every answer comes late, so that each exchange waits for it.
struct WriteRun {
    std::vector<std::vector<std::uint8_t>> requests;
    std::optional<GaugeError> writeError;
    UnitConfigurationReading readBack;
    std::int64_t closeMs = 0;  // how long the close took
};

WriteRun writeAndReadBack(bool stopAtTheFirstChange) {
    StoppedSession s(4, stopAtTheFirstChange ? RequestPick(isChange) : RequestPick());
    s.gauge.addFault(*FaultRule::parse("delay ms=300"));
    WriteRun run;
    if (s.session.open(3) != 0 || !s.session.identify().ok()) {
        return run;
    }
    UnitConfigurationWrite configuration;
    configuration.minutes = 30;
    run.writeError = s.session.writeUnitConfiguration(4, configuration);
    run.readBack = s.session.readUnitConfiguration(4);
    const std::int64_t closing = s.clock.nowMs();
    s.session.close();
    run.closeMs = s.clock.nowMs() - closing;
    EXPECT_EQ(s.stoppedAtMs.has_value(), stopAtTheFirstChange);
    for (const TrafficEntry &e : s.gauge.traffic()) {
        run.requests.push_back(e.request);
    }
    return run;
}

// A stop once the write has begun lets it finish and be read back exactly as without the stop; only the pause after
// the close, with nothing under way any more, is cut short.
TEST(StopWhileWriting, TheWriteUnderWayIsFinishedAndReadBack) {
    const WriteRun whole = writeAndReadBack(false);
    const WriteRun stopped = writeAndReadBack(true);
    ASSERT_FALSE(whole.requests.empty());
    EXPECT_EQ(stopped.requests, whole.requests);
    EXPECT_FALSE(stopped.writeError.has_value());
    EXPECT_FALSE(stopped.readBack.error.has_value());
    EXPECT_EQ(stopped.readBack.minutes, 30);
    EXPECT_EQ(whole.closeMs, 2000);
    EXPECT_LT(stopped.closeMs, 1000);
}

}  // namespace

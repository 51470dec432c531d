// The real clock's waits that a stop may end.
#include "buslink/event_loop_clock.h"

#include <gtest/gtest.h>

#include <thread>

#include "buslink/stop_signal.h"
#include "buslink/wait_cut.h"

namespace {

// A stop from another thread ends the wait at once when it counts; one that does not count (a change under way)
// lets the wait run its whole time.
TEST(EventLoopClockTest, AStopEndsAWaitUnlessItDoesNotCount) {
    struct Case {
        bool counts;
        int waitMs;
    };
    for (const Case c : {Case{true, 10000}, Case{false, 50}}) {
        EventLoopClock clock;
        StopSignal stop;
        WaitCut cut(stop, [&c] { return c.counts; });
        std::thread stopper([&stop] { stop.request(); });
        const std::int64_t start = clock.nowMs();
        const bool ended = clock.sleepUnlessCut(c.waitMs, cut);
        const std::int64_t waitedMs = clock.nowMs() - start;
        stopper.join();
        EXPECT_EQ(ended, c.counts);
        if (c.counts) {
            EXPECT_LT(waitedMs, 1000);
        } else {
            EXPECT_GE(waitedMs, c.waitMs);
        }
    }
}

}  // namespace

#pragma once

#include "buslink/clock.h"

// The real clock. Short waits simply sleep; longer ones on the GUI thread run a local event loop that keeps
// painting and answering the window manager but takes no user input.
class EventLoopClock : public Clock {
public:
    // The thread that makes the clock waits on it: its timers are made precise (see the .cpp).
    EventLoopClock();
    void sleep(int ms) override;
    // Blocks the thread whatever the wait, watching the stop: only the command line's links have one, and no window.
    bool sleepUnlessCut(int ms, WaitCut &cut) override;
    std::int64_t nowMs() const override;
    void setShortWaitWork(std::function<void()> work) override { shortWaitWork_ = std::move(work); }

private:
    std::function<void()> shortWaitWork_;
};

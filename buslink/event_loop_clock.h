#pragma once

#include "buslink/clock.h"

// The real clock. Short waits simply sleep; longer ones on the GUI thread run a local event loop that keeps
// painting and answering the window manager but takes no user input.
class EventLoopClock : public Clock {
public:
    void sleep(int ms) override;
    std::int64_t nowMs() const override;
};

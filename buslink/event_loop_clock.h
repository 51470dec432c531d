#pragma once

#include "buslink/clock.h"

// The real clock. On the GUI thread it waits in a local event loop that keeps painting and answering the
// window manager but takes no user input; elsewhere it simply sleeps.
class EventLoopClock : public Clock {
public:
    void sleep(int ms) override;
    std::int64_t nowMs() const override;
};

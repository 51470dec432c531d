#pragma once

#include <cstdint>
#include <functional>

#include "buslink/wait_cut.h"

// Every wait of the bus unit goes through a Clock, so tests can record the waits instead of spending them.
class Clock {
public:
    virtual ~Clock() = default;
    virtual void sleep(int ms) = 0;
    virtual std::int64_t nowMs() const = 0;
    // Waits ms like sleep, unless the cut ends the wait first: true then. A clock that cannot watch the stop while
    // it waits (time that passes only when told to) ends the wait at once when the stop has come, and waits it all
    // otherwise.
    virtual bool sleepUnlessCut(int ms, WaitCut &cut) {
        if (cut.ends()) {
            return true;
        }
        sleep(ms);
        return false;
    }
    // Work to do inside a short wait on the window's thread, which would otherwise idle: the window paints
    // there what changed since the last exchange, in the wait before each write. The wait still ends no
    // earlier than asked. An empty function removes it.
    virtual void setShortWaitWork(std::function<void()> work) { (void)work; }
};

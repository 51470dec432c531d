#pragma once

#include <cstdint>
#include <vector>

#include "buslink/clock.h"

// Time that passes only when told to. Waits return at once and are recorded, so a test can assert them;
// the simulated line moves the time on by what a read would have taken.
class VirtualClock : public Clock {
public:
    void sleep(int ms) override {
        waits_.push_back(ms);
        now_ += ms;
    }
    std::int64_t nowMs() const override { return now_; }

    void advance(std::int64_t ms) { now_ += ms; }
    const std::vector<int> &waits() const { return waits_; }
    void clearWaits() { waits_.clear(); }

private:
    std::int64_t now_ = 0;
    std::vector<int> waits_;
};

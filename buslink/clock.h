#pragma once

#include <cstdint>

// Every wait of the bus unit goes through a Clock, so tests can record the waits instead of spending them.
class Clock {
public:
    virtual ~Clock() = default;
    virtual void sleep(int ms) = 0;
    virtual std::int64_t nowMs() const = 0;
};

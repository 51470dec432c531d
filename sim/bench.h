#pragma once

#include <cstdint>

#include "sim/pressure_bench.h"

// A pressure bench that simulated gauges stand on: the built-in one of the program, or one shared by several
// simulator processes.
class Bench {
public:
    virtual ~Bench() = default;
    // The bench at the time ms of the clock its gauges share; a time before the last one asked gives that one's
    // reading again.
    virtual BenchReading readAt(std::int64_t ms) = 0;
};

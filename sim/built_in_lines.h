#pragma once

#include <optional>

#include "buslink/bus_link.h"
#include "sim/built_in_bench.h"

class VirtualClock;

// The lines of the program: the built-in simulated gauge and reference where the port catalog names them (when
// there are simulated gauges), a real serial port everywhere else. With a virtual clock the simulated lines move
// it on by what each read would have waited.
LineFactory builtInLineFactory(BuiltInBench *simulated, VirtualClock *clock = nullptr);
inline LineFactory builtInLineFactory(std::optional<BuiltInBench> &simulated, VirtualClock *clock = nullptr) {
    return builtInLineFactory(simulated ? &*simulated : nullptr, clock);
}

#pragma once

#include <optional>

#include "buslink/bus_link.h"
#include "sim/built_in_bench.h"

// The lines of the program: the built-in simulated gauge and reference where the port catalog names them (when
// there are simulated gauges), a real serial port everywhere else.
LineFactory builtInLineFactory(BuiltInBench *simulated);
inline LineFactory builtInLineFactory(std::optional<BuiltInBench> &simulated) {
    return builtInLineFactory(simulated ? &*simulated : nullptr);
}

#include "sim/built_in_lines.h"

#include "buslink/qt_serial_line.h"
#include "ports/port_catalog.h"
#include "sim/simulated_line.h"

LineFactory builtInLineFactory(BuiltInBench *simulated, VirtualClock *clock) {
    return [simulated, clock](const std::string &path) -> std::unique_ptr<SerialLine> {
        if (simulated != nullptr && path == kSimulatedGaugePath) {
            return std::make_unique<SimulatedLine>(simulated->gauge(), clock);
        }
        if (simulated != nullptr && path == kSimulatedReferencePath) {
            return std::make_unique<SimulatedLine>(simulated->reference(), clock);
        }
        return std::make_unique<QtSerialLine>();
    };
}

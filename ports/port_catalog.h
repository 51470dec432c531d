#pragma once

#include <QString>
#include <optional>
#include <string>
#include <vector>

// One serial port present now: the system's name of the device (which tells the kind of port), the port
// name ("COM3") and where the device is opened.
struct PortEntry {
    QString deviceName;
    QString portName;
    std::string path;
};

// The list of serial ports present, in the order the system gives them.
class PortCatalog {
public:
    virtual ~PortCatalog() = default;
    virtual std::vector<PortEntry> ports() = 0;
    // The devices changed: the next listing looks at the system again.
    virtual void refresh() {}
};

// The path of the in-process simulated gauge as a catalog entry gives it.
inline constexpr const char *kSimulatedGaugePath = "simulated:gauge";
// The in-process reference gauge on the simulated gauge's bench.
inline constexpr const char *kSimulatedReferencePath = "simulated:reference";
inline bool isSimulatedPath(const std::string &path) {
    return path == kSimulatedGaugePath || path == kSimulatedReferencePath;
}

// Resolves COM n to the device path of the catalog's entry "COM<n>".
std::optional<std::string> devicePathOf(PortCatalog &catalog, int port);

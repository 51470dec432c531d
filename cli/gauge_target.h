#pragma once

#include <QString>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "cli/cli_options.h"

// One gauge of a run: how its lines are labelled and where it is reached.
struct GaugeTarget {
    QString label;                      // "COM3", a device path, "sim"
    int port = 1;                       // the COM number that the link opens
    bool byNumber = false;              // named by --port (COM number), not by a device
    std::optional<std::string> device;  // nullopt: no device has this COM number
    std::optional<int> simulatedType;   // the built-in simulated gauge of this device type
};

// The gauges of a command line, resolved as the window resolves its ports: [Ports] of the settings file, the
// automatic numbering, and the simulated gauge (99 unless [Simulator] Port says otherwise).
std::vector<GaugeTarget> resolveTargets(const CliOptions &options, const std::filesystem::path &settingsFile);

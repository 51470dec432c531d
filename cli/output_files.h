#pragma once

#include <QString>
#include <optional>
#include <vector>

#include "cli/cli_options.h"
#include "cli/gauge_target.h"

// The files a command writes for its gauges (read-config -o, monitor --csv), each with {port} replaced, checked
// before any port is opened: nullopt when every one can be written, else why one cannot, with the file's name
// and the system's reason.
std::optional<QString> outputFileProblem(const CliOptions &options, const std::vector<GaugeTarget> &targets);

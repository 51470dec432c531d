#pragma once

#include <filesystem>

#include "buslink/stop_signal.h"
#include "cli/cli_options.h"
#include "cli/cli_output.h"

// check: why each named port does not work, or the gauge that answers on it; one finding per line on stdout.
// Answers 0 when every gauge answered, else the exit status of the port or of the gauge that failed; a stop
// request ends it before the next port.
int runCheck(const CliOptions &options, CliOutput &output, const StopSignal &stop,
             const std::filesystem::path &settingsFile);

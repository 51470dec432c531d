#pragma once

#include <QStringList>
#include <filesystem>

#include "cli/cli_output.h"
#include "cli/stop_signal.h"

// presvik-cli without its process: the arguments after the program name, the output, Ctrl+C, and the settings
// file to use when the command line names none. Answers the exit status.
int runCli(const QStringList &arguments, CliOutput &output, const StopSignal &stop,
           const std::filesystem::path &defaultSettingsFile);

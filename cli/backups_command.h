#pragma once

#include <filesystem>

#include "cli/cli_options.h"
#include "cli/cli_output.h"
#include "cli/gauge_target.h"

// The folder of backups: the one named with --backups, else the user's.
std::filesystem::path backupFolderOf(const CliOptions &options);
// Where the backups of a gauge of the run go: the simulated gauge's into a folder of their own in it.
std::filesystem::path backupFolderOf(const CliOptions &options, const GaugeTarget &target);

// backups: one line per backup, by gauge and newest first, the simulated gauge's after the real gauges', damaged
// files last; a JSON document with --json.
int listBackupsCommand(const CliOptions &options, CliOutput &output);

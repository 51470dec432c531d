#pragma once

#include <filesystem>

#include "cli/cli_options.h"
#include "cli/cli_output.h"

// The folder of backups: the one named with --backups, else the user's.
std::filesystem::path backupFolderOf(const CliOptions &options);

// backups: one line per backup, by gauge and newest first, damaged files last; a JSON document with --json.
int listBackupsCommand(const CliOptions &options, CliOutput &output);

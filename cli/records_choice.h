#pragma once

#include <QString>
#include <filesystem>
#include <optional>

#include "cli/cli_options.h"
#include "records/records_location.h"

// The records database of a command: --records, else [Records] Database= of the settings file (the window's),
// else the default. The simulated gauge records into a database of its own unless --records names one, so that
// a demonstration never mixes with real gauges. nullopt with `problem` set for a name that is refused.
std::optional<RecordsLocation> recordsLocationOf(const CliOptions &options, const std::filesystem::path &settingsFile,
                                                 bool simulated, QString &problem);

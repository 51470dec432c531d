#pragma once

#include "cli/cli_options.h"
#include "cli/cli_output.h"
#include "records/records_location.h"

// lab: the lab's settings and people; lab set, lab init and lab add-person, the administrator's.
int labCommand(const CliOptions &options, const RecordsLocation &location, CliOutput &output);

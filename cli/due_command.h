#pragma once

#include "cli/cli_options.h"
#include "cli/cli_output.h"
#include "records/records_location.h"

// gauges --due DAYS: the gauges due for calibration within DAYS or overdue; gauges SERIAL --interval MONTHS: a
// gauge's calibration interval set.
int dueGaugesCommand(const CliOptions &options, const RecordsLocation &location, CliOutput &output);
int calibrationIntervalCommand(const CliOptions &options, const RecordsLocation &location, CliOutput &output);

#pragma once

#include "cli/cli_options.h"
#include "cli/cli_output.h"
#include "records/records_location.h"

// The calibration records that need no gauge: standards lists the reference standards (those past due marked),
// standards add records one, and calibrate --abandon gives up an open calibration.
int standardsCommand(const CliOptions &options, const RecordsLocation &location, CliOutput &output);
int abandonCalibrationCommand(const CliOptions &options, const RecordsLocation &location, CliOutput &output);

#pragma once

#include <QString>

#include "cli/cli_output.h"

// A command on the records that ends on a failure: the message said on standard error after "presvik-cli: ", and
// the exit status answered.
int recordsUnavailable(CliOutput &output, const QString &problem);  // ExitStatus::RecordsUnavailable
int inputRefused(CliOutput &output, const QString &problem);        // ExitStatus::InputRefused

#pragma once

#include "cli/cli_options.h"
#include "cli/cli_output.h"
#include "records/records_location.h"

// gauges, history, records sync and records import-backups, on the records of `location`.
int recordsCommand(const CliOptions &options, const RecordsLocation &location, CliOutput &output);

// Before a command records: the events of this database that wait on this PC are sent to it. Quiet unless some
// are sent or cannot be; the spool is counted first, so that nothing connects when nothing waits.
void sendSpooledRecords(const RecordsLocation &location, CliOutput &output);

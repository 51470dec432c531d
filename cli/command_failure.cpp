#include "cli/command_failure.h"

#include "cli/exit_status.h"

int recordsUnavailable(CliOutput &output, const QString &problem) {
    output.message(QStringLiteral("presvik-cli: ") + problem);
    return ExitStatus::RecordsUnavailable;
}

int inputRefused(CliOutput &output, const QString &problem) {
    output.message(QStringLiteral("presvik-cli: ") + problem);
    return ExitStatus::InputRefused;
}

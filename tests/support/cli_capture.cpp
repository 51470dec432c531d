/*
 * Runs the command line in process, gathering each output stream into its own string and the exit
 * status beside them.
 */
#include "tests/support/cli_capture.h"

#include "cli/certificate_command.h"
#include "cli/cli_output.h"
#include "cli/cli_run.h"

CliRun runCliCaptured(const QStringList &arguments, const StopSignal &stop, const std::filesystem::path &settingsFile,
                      const std::function<void(const QString &)> &onOutput) {
    CliRun r;
    CliOutput output(
        [&](const QByteArray &b) {
            r.out += QString::fromUtf8(b);
            // onOutput is empty by default, and calling an empty std::function throws.
            if (onOutput) {
                onOutput(QString::fromUtf8(b));
            }
        },
        [&](const QByteArray &b) { r.err += QString::fromUtf8(b); });
    r.status = runCli(arguments, output, stop, settingsFile, certificateCommand);
    return r;
}

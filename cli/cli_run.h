#pragma once

#include <QStringList>
#include <filesystem>
#include <functional>

#include "buslink/stop_signal.h"
#include "cli/cli_options.h"
#include "cli/cli_output.h"

struct RecordsLocation;

// The certificate command, which makes PDFs through Qt Gui: given by the program's main (and the tests), so that
// this library links no Gui. A run without it refuses the command.
using CertificateCommand = std::function<int(const CliOptions &, const RecordsLocation &,
                                             const std::filesystem::path &settingsFile, CliOutput &)>;

// presvik-cli without its process: the arguments after the program name, the output, Ctrl+C, and the settings
// file to use when the command line names none. Answers the exit status.
int runCli(const QStringList &arguments, CliOutput &output, const StopSignal &stop,
           const std::filesystem::path &defaultSettingsFile, const CertificateCommand &certificate = {});

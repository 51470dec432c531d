#pragma once

#include <filesystem>

#include "cli/cli_options.h"
#include "cli/cli_output.h"
#include "records/records_location.h"

// certificate CALIBRATION-ID: the calibration's certificate issued (once; a revision with --revise), approved by the
// user running it (--approve, after the results are printed), drafted (--draft FILE.pdf: the results printed and a
// draft written, nothing recorded), or exported as it was issued (-o FILE.pdf, --dcc FILE.xml). The lab details come
// from [Lab] of the settings file. Makes PDFs: needs a QGuiApplication.
int certificateCommand(const CliOptions &options, const RecordsLocation &location,
                       const std::filesystem::path &settingsFile, CliOutput &output);

#pragma once

#include <QString>
#include <QStringList>
#include <filesystem>
#include <functional>

#include "buslink/stop_signal.h"

// What one in-process run of presvik-cli printed, and its exit status.
struct CliRun {
    int status = -1;
    QString out;
    QString err;
};

// Runs presvik-cli in this process with its output captured; onOutput sees each piece of stdout as it comes.
CliRun runCliCaptured(const QStringList &arguments, const StopSignal &stop, const std::filesystem::path &settingsFile,
                      const std::function<void(const QString &)> &onOutput = {});

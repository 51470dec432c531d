// backups: the backups that the window and the command line keep before each change to a gauge.
#include "cli/backups_command.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <iterator>
#include <utility>
#include <vector>

#include "cli/exit_status.h"
#include "gauge/gauge_backup.h"

std::filesystem::path backupFolderOf(const CliOptions &options) {
    return options.backupFolder.isEmpty() ? defaultBackupFolder()
                                          : std::filesystem::path(options.backupFolder.toStdString());
}

// Both cases start from the same base folder, so --backups moves the simulated gauge's backups as
// well.
std::filesystem::path backupFolderOf(const CliOptions &options, const GaugeTarget &target) {
    return target.simulatedType ? simulatedBackupFolder(backupFolderOf(options)) : backupFolderOf(options);
}

int listBackupsCommand(const CliOptions &options, CliOutput &out) {
    const std::filesystem::path folder = backupFolderOf(options);
    const std::filesystem::path simulatedFolder = simulatedBackupFolder(folder);
    // The real gauges' backups, then the simulated gauge's, then the damaged files of both folders.
    std::vector<std::pair<BackupEntry, bool>> entries;
    // Kept apart while both folders are read, since the damaged files of the first must come after
    // the intact backups of the second.
    std::vector<std::pair<BackupEntry, bool>> damagedEntries;
    for (const bool simulated : {false, true}) {
        // Taken by non-const reference so that each entry can be moved into its list; the flag
        // beside it remembers which folder it came from.
        for (BackupEntry &e : listBackups(simulated ? simulatedFolder : folder)) {
            (e.backup ? entries : damagedEntries).emplace_back(std::move(e), simulated);
        }
    }
    entries.insert(entries.end(), std::make_move_iterator(damagedEntries.begin()),
                   std::make_move_iterator(damagedEntries.end()));
    QJsonArray backups;
    QJsonArray damaged;
    for (const auto &[e, simulated] : entries) {
        const QString file = QString::fromStdString(e.path.string());
        // A damaged file has no backup to read a gauge or time from, so only its path and problem
        // are given, and the loop goes on before the dereference below.
        if (!e.backup) {
            damaged.append(QJsonObject{{"file", file}, {"problem", QStringLiteral("the file ") + e.problem}});
            // With --json nothing is printed line by line, so the output stays one parseable
            // document, written after the loop.
            if (!options.json) {
                out.line(QString(), QStringLiteral("damaged: %1: the file %2").arg(file, e.problem));
            }
            continue;
        }
        const GaugeBackup &b = *e.backup;
        const QString time = b.time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        const QString gauge = simulated ? b.gaugeText() + QStringLiteral(" (simulated gauge)") : b.gaugeText();
        QJsonObject j{
            {"file", file},          {"gauge", b.gaugeText()}, {"deviceType", b.deviceType},
            {"time", time},          {"change", b.change},     {"opensAsConfiguration", b.display.has_value()},
            {"simulated", simulated}};
        // Without a serial number the key is absent, not null.
        if (b.serialNumber) {
            j.insert(QStringLiteral("serialNumber"), *b.serialNumber);
        }
        backups.append(j);
        if (!options.json) {
            out.line(QString(), QStringLiteral("%1  %2  before: %3  %4").arg(time, gauge, b.change, file));
        }
    }
    if (options.json) {
        const QString folderText = QString::fromStdString(folder.string());
        out.document(QJsonDocument(QJsonObject{{"folder", folderText},
                                               {"simulatedFolder", QString::fromStdString(simulatedFolder.string())},
                                               {"backups", backups},
                                               {"damaged", damaged}})
                         .toJson());
    } else if (entries.empty()) {
        // Damaged files are among the entries by now, so this appears only when neither folder
        // held anything.
        out.line(QString(), QStringLiteral("No backups in %1").arg(QString::fromStdString(folder.string())));
    }
    // Damaged files are reported but do not change the exit status.
    return ExitStatus::Done;
}

// backups: the backups that the window and the command line keep before each change to a gauge.
#include "cli/backups_command.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "cli/exit_status.h"
#include "gauge/gauge_backup.h"

std::filesystem::path backupFolderOf(const CliOptions &options) {
    return options.backupFolder.isEmpty() ? defaultBackupFolder()
                                          : std::filesystem::path(options.backupFolder.toStdString());
}

int listBackupsCommand(const CliOptions &options, CliOutput &out) {
    const std::filesystem::path folder = backupFolderOf(options);
    const std::vector<BackupEntry> entries = listBackups(folder);
    QJsonArray backups;
    QJsonArray damaged;
    for (const BackupEntry &e : entries) {
        const QString file = QString::fromStdString(e.path.string());
        if (!e.backup) {
            damaged.append(QJsonObject{{"file", file}, {"problem", QStringLiteral("the file ") + e.problem}});
            if (!options.json) {
                out.line(QString(), QStringLiteral("damaged: %1: the file %2").arg(file, e.problem));
            }
            continue;
        }
        const GaugeBackup &b = *e.backup;
        const QString time = b.time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        QJsonObject j{{"file", file}, {"gauge", b.gaugeText()}, {"deviceType", b.deviceType},
                      {"time", time}, {"change", b.change},     {"opensAsConfiguration", b.display.has_value()}};
        if (b.serialNumber) {
            j.insert(QStringLiteral("serialNumber"), *b.serialNumber);
        }
        backups.append(j);
        if (!options.json) {
            out.line(QString(), QStringLiteral("%1  %2  before: %3  %4").arg(time, b.gaugeText(), b.change, file));
        }
    }
    if (options.json) {
        const QString folderText = QString::fromStdString(folder.string());
        out.document(
            QJsonDocument(QJsonObject{{"folder", folderText}, {"backups", backups}, {"damaged", damaged}}).toJson());
    } else if (entries.empty()) {
        out.line(QString(), QStringLiteral("No backups in %1").arg(QString::fromStdString(folder.string())));
    }
    return ExitStatus::Done;
}

// The backups kept before the records existed, recorded as "backup-kept" events, each file once.
#include "configfile/ini_file.h"
#include "gauge/gauge_backup.h"
#include "gauge/tarn_configuration.h"
#include "records/backup_event_id.h"
#include "records/gauge_records.h"
#include "records/records_database.h"

namespace {

QString pathText(const std::filesystem::path &path) {
    return QString::fromStdString(path.string());
}

GaugeEvent importedEvent(const GaugeBackup &backup, const std::filesystem::path &path) {
    GaugeEvent event = backupKeptEvent(backup, pathText(path));
    event.time = backup.time.toUTC();
    // The display configuration as the file keeps it, where it is the one the gauge held.
    if (backup.display && backup.displayIsHeld && event.before) {
        IniFile ini;
        writeTarnConfiguration(ini, *backup.display);
        event.before->tarnText = QString::fromStdString(ini.toBytes());
    }
    return event;
}

// The folder and every folder below it but the simulated gauge's backups, which belong to its own records.
std::vector<std::filesystem::path> foldersOf(const std::filesystem::path &folder) {
    std::vector<std::filesystem::path> folders{folder};
    const std::filesystem::path simulated = simulatedBackupFolder(folder);
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(folder, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        if (it->path() == simulated) {
            it.disable_recursion_pending();
        } else if (it->is_directory(ec)) {
            folders.push_back(it->path());
        }
    }
    return folders;
}

}  // namespace

GaugeRecords::ImportResult GaugeRecords::importBackups(const std::filesystem::path &folder, const QString &user,
                                                       const QString &host, const QString &face) {
    ImportResult result;
    RecordsDatabase database(location_);
    QString problem;
    if (!database.open(problem)) {
        result.failure = problem;
        return result;
    }
    for (const std::filesystem::path &subfolder : foldersOf(folder)) {
        for (const BackupEntry &entry : listBackups(subfolder)) {
            const QString file = pathText(entry.path);
            const std::optional<QString> id = entry.backup ? backupEventId(entry.path) : std::nullopt;
            if (!entry.backup) {
                result.problems << QStringLiteral("%1 %2").arg(file, entry.problem);
                continue;
            }
            if (!id) {
                result.problems << QStringLiteral("%1 cannot be read").arg(file);
                continue;
            }
            bool added = false;
            if (!database.insert({*id, importedEvent(*entry.backup, entry.path), user, host, face, {}}, added,
                                 problem)) {
                // The database failed: the rest would fail alike. Nothing is lost, the files stay.
                result.failure = problem;
                return result;
            }
            ++(added ? result.added : result.known);
        }
    }
    return result;
}

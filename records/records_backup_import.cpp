// The backups kept before the records existed, recorded as "backup-kept" events, each file once.
#include <QCryptographicHash>
#include <QFile>
#include <QUuid>

#include "configfile/ini_file.h"
#include "gauge/gauge_backup.h"
#include "gauge/tarn_configuration.h"
#include "records/gauge_records.h"
#include "records/records_database.h"

namespace {

// The key of an imported file's event is made of its content, so that importing it again finds it recorded.
const QUuid kBackupNamespace(QStringLiteral("6f0c2a5e-8d3b-4e51-9a7c-2b1d4f6e8a90"));

QString pathText(const std::filesystem::path &path) {
    return QString::fromStdString(path.string());
}

std::optional<QString> backupEventId(const std::filesystem::path &path) {
    QFile file(pathText(path));
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&file)) {
        return std::nullopt;
    }
    return QUuid::createUuidV5(kBackupNamespace, hash.result().toHex()).toString(QUuid::WithoutBraces);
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

// The folder and every folder below it.
std::vector<std::filesystem::path> foldersOf(const std::filesystem::path &folder) {
    std::vector<std::filesystem::path> folders{folder};
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(folder, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        if (it->is_directory(ec)) {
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
        result.problems << problem;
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
            if (!database.insert({*id, importedEvent(*entry.backup, entry.path), user, host, face}, added, problem)) {
                // The database failed: the rest would fail alike. Nothing is lost, the files stay.
                result.problems << problem;
                return result;
            }
            ++(added ? result.added : result.known);
        }
    }
    return result;
}

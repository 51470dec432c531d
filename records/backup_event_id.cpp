#include "records/backup_event_id.h"

#include <QCryptographicHash>
#include <QFile>
#include <QUuid>

namespace {

const QUuid kBackupNamespace(QStringLiteral("6f0c2a5e-8d3b-4e51-9a7c-2b1d4f6e8a90"));

}  // namespace

std::optional<QString> backupEventId(const std::filesystem::path &path) {
    QFile file(QString::fromStdString(path.string()));
    if (path.empty() || !file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&file)) {
        return std::nullopt;
    }
    // With the file's name: two backups of the same bytes kept in the same second are two files, two events.
    return QUuid::createUuidV5(kBackupNamespace, hash.result().toHex() + '/' + path.filename().string().c_str())
        .toString(QUuid::WithoutBraces);
}

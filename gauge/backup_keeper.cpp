#include "gauge/backup_keeper.h"

QString changeText(BackupItem item) {
    switch (item) {
        case BackupItem::Display:
            return QStringLiteral("Write of the display configuration");
        case BackupItem::Adjust:
            return QStringLiteral("Adjust factors");
        case BackupItem::LeakStopTime:
            return QStringLiteral("Leak stop time");
        case BackupItem::Resolution:
            return QStringLiteral("Resolution by coefficient");
        case BackupItem::ServiceIndexes:
            return QStringLiteral("Configuration check");
        case BackupItem::Scale:
            return QStringLiteral("Resolution by scale");
    }
    return QString();
}

BackupWriteResult BackupKeeper::keep(const GaugeBackup &backup, BackupItem item) {
    const auto key =
        std::make_tuple(backup.deviceType, backup.serialNumber ? std::int64_t{*backup.serialNumber} : -1, item);
    if (kept_.count(key) != 0) {
        return {};
    }
    BackupWriteResult result = writeBackup(folder_, backup);
    if (result.path) {
        kept_.insert(key);
    }
    return result;
}

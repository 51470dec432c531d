#include "gauge/backup_keeper.h"

#include "gauge/configuration_changes.h"
#include "gauge/units_form.h"
#include "gauge/user_char_sets.h"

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

std::optional<GaugeBackup> backupBefore(const GaugeChange &change, const GaugeReadings &r, QString &why) {
    GaugeBackup b;
    b.deviceType = r.deviceType;
    b.identity = r.identity;
    b.serialNumber = r.information.serialNumber;
    b.time = QDateTime::currentDateTime();
    b.change = changeText(change.item);
    if (r.units) {
        b.display =
            tarnConfiguration(formOfReading(r.deviceType, *r.units), r.deviceType, alphabetOf(r.deviceType).bytes);
    }
    switch (change.item) {
        case BackupItem::Display:
            if (r.units) {
                b.heldDisplay = heldConfiguration(*r.units);  // only a Write's backup writes the display back
            }
            break;
        case BackupItem::Adjust:
            b.adjustZero = r.information.adjustZero;
            b.adjustGain = r.information.adjustGain;
            break;
        case BackupItem::LeakStopTime:
            b.leakStopSeconds = r.units ? r.units->leakStopSeconds : std::nullopt;
            break;
        default:
            b.resolution = change.resolution;
            b.configIndexes = change.configIndexes;
            break;
    }
    const bool holdsReplaced = change.item == BackupItem::Display ? b.heldDisplay.has_value() : b.holdsValues();
    if (!holdsReplaced) {
        why = QStringLiteral("the values it would replace have not been read in this run");
        return std::nullopt;
    }
    return b;
}

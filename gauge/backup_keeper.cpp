/*
 * Works out what a change to a gauge overwrites, collects those values from what is already known,
 * and stores them in a backup file. addressesOf is the table the rest relies on: changedPart
 * filters a memory by it, heldValues applies that filter to the merged readings, and backupBefore
 * checks the result against it for completeness. BackupKeeper then writes the backup, remembering
 * in kept_ what it has already stored for as long as the object lives.
 */
#include "gauge/backup_keeper.h"

#include "buslink/big_endian.h"
#include "buslink/device_data_map.h"
#include "gauge/display_memory.h"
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

ChangedAddresses addressesOf(BackupItem item, int deviceType) {
    switch (item) {
        case BackupItem::Display: {
            // A default configuration is encoded only to learn which addresses the display
            // occupies on this device type; its values are dropped.
            const GaugeMemory written = displayMemoryOf(deviceType, UnitConfigurationWrite{});
            ChangedAddresses a;
            for (const auto &entry : written.indexes) {
                a.indexes.push_back(entry.first);
            }
            for (const auto &entry : written.coefficients) {
                a.coefficients.push_back(entry.first);
            }
            return a;
        }
        case BackupItem::Adjust:
            return {{}, {Coefficient::AdjustZero, Coefficient::AdjustGain}};
        case BackupItem::LeakStopTime:
            return {{ConfigIndex::LeakStopTime}, {}};
        case BackupItem::Resolution:
            return {{}, {Coefficient::Resolution}};
        case BackupItem::ServiceIndexes:
            return {{ConfigIndex::ServiceCheck, ConfigIndex::ChannelFlags, ConfigIndex::ServiceGroup}, {}};
        case BackupItem::Scale:
            return {{ConfigIndex::Scale}, {}};
    }
    return {};
}

GaugeMemory changedPart(const GaugeMemory &memory, BackupItem item, int deviceType) {
    const ChangedAddresses addresses = addressesOf(item, deviceType);
    GaugeMemory part;
    for (const int index : addresses.indexes) {
        // An address that memory lacks is left out without an error, so callers must check whether
        // the part is complete.
        if (const auto it = memory.indexes.find(index); it != memory.indexes.end()) {
            part.indexes.insert(*it);
        }
    }
    for (const int number : addresses.coefficients) {
        if (const auto it = memory.coefficients.find(number); it != memory.coefficients.end()) {
            part.coefficients.insert(*it);
        }
    }
    return part;
}

GaugeMemory heldValues(const GaugeChange &change, const GaugeReadings &r) {
    // insert and emplace leave an existing key alone, so the order of these steps sets the
    // priority: a value in change.replaced wins over the same address in the units reading.
    GaugeMemory known = change.replaced;
    if (r.units) {
        known.indexes.insert(r.units->memory.indexes.begin(), r.units->memory.indexes.end());
        known.coefficients.insert(r.units->memory.coefficients.begin(), r.units->memory.coefficients.end());
    }
    if (r.information.adjustZero) {
        // Kept as the bit pattern of the float, so that a restore can send the same number without
        // rounding through text.
        known.coefficients.emplace(Coefficient::AdjustZero, SingleBits(*r.information.adjustZero));
    }
    if (r.information.adjustGain) {
        known.coefficients.emplace(Coefficient::AdjustGain, SingleBits(*r.information.adjustGain));
    }
    return changedPart(known, change.item, r.deviceType);
}

std::optional<GaugeBackup> backupBefore(const GaugeChange &change, const GaugeReadings &r, QString &why) {
    const ChangedAddresses addresses = addressesOf(change.item, r.deviceType);
    GaugeBackup b;
    b.held = heldValues(change, r);
    // Comparing counts is enough because heldValues returns only listed addresses; the table must
    // therefore not list one twice. For Adjust with only the zero known, 1 differs from 2 and no
    // backup is made.
    if (b.held.indexes.size() != addresses.indexes.size() ||
        b.held.coefficients.size() != addresses.coefficients.size()) {
        why = QStringLiteral("the values it would replace have not been read");
        return std::nullopt;
    }
    b.deviceType = r.deviceType;
    b.identity = r.identity;
    b.serialNumber = r.information.serialNumber;
    b.time = QDateTime::currentDateTime();
    b.change = changeText(change.item);
    if (r.units) {
        b.display =
            tarnConfiguration(formOfReading(r.deviceType, *r.units), r.deviceType, alphabetOf(r.deviceType).bytes);
    }
    return b;
}

BackupWriteResult BackupKeeper::keep(const GaugeBackup &backup, BackupItem item) {
    const auto key =
        std::make_tuple(backup.deviceType, backup.serialNumber ? std::int64_t{*backup.serialNumber} : -1, item);
    // The item is part of the key: a second Adjust change on the same gauge writes no file, while
    // a first Scale change still does.
    if (kept_.count(key) != 0) {
        return {};
    }
    BackupWriteResult result = writeBackup(folder_, backup);
    // Remembered only once a file exists, so a failed write is tried again at the next change of
    // this item.
    if (result.path) {
        kept_.insert(key);
    }
    return result;
}

#pragma once

#include <QString>
#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <tuple>
#include <vector>

#include "gauge/gauge_backup.h"

// What a change to a gauge replaces.
enum class BackupItem { Display, Adjust, LeakStopTime, Resolution, ServiceIndexes, Scale };

// The configuration indexes and coefficients a change of this kind writes on a gauge of this device type.
struct ChangedAddresses {
    std::vector<int> indexes;
    std::vector<int> coefficients;
};
ChangedAddresses addressesOf(BackupItem item, int deviceType);
// Of `memory`, the indexes and coefficients a change of this kind writes.
GaugeMemory changedPart(const GaugeMemory &memory, BackupItem item, int deviceType);

// A change a procedure is about to send, with the values it read right before and replaces (the service
// procedures read them themselves). The face that runs the procedure keeps a backup of it first and says
// whether to go on.
struct GaugeChange {
    BackupItem item = BackupItem::Display;
    GaugeMemory replaced;
    GaugeMemory written;  // what the change sends, where the procedure knows it at the start (the display)
};

// The words a backup and its list give a change.
QString changeText(BackupItem item);

// What the readings of a gauge showed: its identification, device information and display configuration.
struct GaugeReadings {
    int deviceType = 0;
    std::array<std::uint8_t, 4> identity{};  // class, group, firmware year and week
    DeviceInformation information;
    std::optional<UnitConfigurationReading> units;  // the last complete reading, if there was one
};

// What the readings hold of the values a change replaces, exactly; the change's own values first.
GaugeMemory heldValues(const GaugeChange &change, const GaugeReadings &readings);

// The backup before a change: the display configuration of the readings (so that every backup opens as a
// configuration file) and the values the change replaces, exactly. nullopt with the reason when the readings
// lack some of them.
std::optional<GaugeBackup> backupBefore(const GaugeChange &change, const GaugeReadings &readings, QString &why);

// Before a procedure sends its first change: the change, the readings of the gauge on the port (checked by its
// serial number), and the backup of what the change replaces or why there is none.
struct PendingChange {
    const GaugeChange &change;
    const GaugeReadings &gauge;
    std::optional<GaugeBackup> backup;
    QString why;
};

// Keeps one backup of each kind of value per gauge and run: the first change of a run to a value of a gauge
// writes what the gauge held; later changes of the same value in that run would only keep what the run wrote.
class BackupKeeper {
public:
    explicit BackupKeeper(std::filesystem::path folder) : folder_(std::move(folder)) {}
    const std::filesystem::path &folder() const { return folder_; }

    // The written file; no path and no error when this run keeps the item of this gauge already.
    BackupWriteResult keep(const GaugeBackup &backup, BackupItem item);

private:
    std::filesystem::path folder_;
    std::set<std::tuple<int, std::int64_t, BackupItem>> kept_;  // device type, serial number (-1: unknown), item
};

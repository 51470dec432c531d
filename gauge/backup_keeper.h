#pragma once

#include <QString>
#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <tuple>

#include "gauge/gauge_backup.h"

// What a change to a gauge replaces.
enum class BackupItem { Display, Adjust, LeakStopTime, Resolution, ServiceIndexes, Scale };

// A change a procedure is about to send, with the values it read right before and replaces. The face that runs
// the procedure keeps a backup of it first and says whether to go on.
struct GaugeChange {
    BackupItem item = BackupItem::Display;
    std::optional<float> resolution;
    std::map<int, std::array<std::uint8_t, 5>> configIndexes;
};

// The words a backup and its list give a change.
QString changeText(BackupItem item);

// What the last readings of a gauge showed: its identification, device information and display configuration.
struct GaugeReadings {
    int deviceType = 0;
    std::array<std::uint8_t, 4> identity{};  // class, group, firmware year and week
    DeviceInformation information;
    std::optional<UnitConfigurationReading> units;  // the last complete reading, if there was one
};

// The backup before a change: the display configuration of the readings (so that every backup opens as a
// configuration file) and the values the change replaces. nullopt with the reason when the readings lack them.
std::optional<GaugeBackup> backupBefore(const GaugeChange &change, const GaugeReadings &readings, QString &why);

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

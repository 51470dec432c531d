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

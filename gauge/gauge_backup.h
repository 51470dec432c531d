#pragma once

#include <QDateTime>
#include <QString>
#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <vector>

#include "configfile/tarn_configuration.h"
#include "gauge/gauge_values.h"

// What a gauge held before a change, as the last readings of it showed: its display configuration (as a
// *.Tarn file opens it, and exactly as the gauge held it) and the values the change replaces. A backup is a
// *.Tarn file with one more section, so Open takes it like any configuration file.
struct GaugeBackup {
    int deviceType = 0;
    std::array<std::uint8_t, 4> identity{};  // class, group, firmware year and week
    std::optional<std::int32_t> serialNumber;
    QDateTime time;
    QString change;  // what was about to change, in words

    std::optional<TarnConfiguration> display;                  // as Save writes it after the reading
    std::optional<UnitConfigurationWrite> heldDisplay;         // as the gauge held it, for a restore
    std::optional<int> leakStopSeconds;                        // configuration index 18
    std::optional<float> adjustZero;                           // coefficient 64
    std::optional<float> adjustGain;                           // coefficient 65
    std::optional<float> resolution;                           // coefficient 92
    std::map<int, std::array<std::uint8_t, 5>> configIndexes;  // service indexes 0, 2, 3 and the scale index 4

    // "SIKT (Leak), serial number 4711"
    QString gaugeText() const;
    // True when the backup holds something to write back besides the display configuration.
    bool holdsValues() const;
};

// Where backups are kept: ~/.local/share/Presvik/backups.
std::filesystem::path defaultBackupFolder();

// A new file in the folder (made when missing) named by device, serial number and time; an existing file is
// never replaced. The file's path, or the reason it could not be written.
struct BackupWriteResult {
    std::optional<std::filesystem::path> path;
    QString error;
};
BackupWriteResult writeBackup(const std::filesystem::path &folder, const GaugeBackup &backup);

// One file of the folder: the backup, or why it cannot be read.
struct BackupEntry {
    std::filesystem::path path;
    std::optional<GaugeBackup> backup;
    QString problem;
};
std::optional<GaugeBackup> readBackup(const std::filesystem::path &path, QString &problem);
// The backups in the folder, by gauge and then newest first; damaged files at the end. Empty when the folder
// does not exist.
std::vector<BackupEntry> listBackups(const std::filesystem::path &folder);

#pragma once

#include <QDateTime>
#include <QString>
#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <vector>

#include "gauge/gauge_values.h"
#include "gauge/tarn_configuration.h"

// What a gauge held before a change: its display configuration (as a *.Tarn file opens it) and the values the
// change replaces, exactly as the gauge held them. A backup is a *.Tarn file with one more section, so Open
// takes it like any configuration file.
struct GaugeBackup {
    int deviceType = 0;
    std::array<std::uint8_t, 4> identity{};  // class, group, firmware year and week
    std::optional<std::int32_t> serialNumber;
    QDateTime time;
    QString change;  // what was about to change, in words

    std::optional<TarnConfiguration> display;  // as Save writes it after the reading
    GaugeMemory held;                          // every index and coefficient the change writes, as held
    // The display configuration is the one of `held`, unedited since the backup was written: only then does
    // writing the backup as a configuration file send the held bytes.
    bool displayIsHeld = false;

    // "SIKT (Leak), serial number 4711"
    QString gaugeText() const;
};

// Where backups are kept: ~/.local/share/Presvik/backups.
std::filesystem::path defaultBackupFolder();
// Where the simulated gauge's backups are kept, so that a demonstration never mixes with real gauges': the
// folder "simulated" in the backup folder.
std::filesystem::path simulatedBackupFolder(const std::filesystem::path &backupFolder);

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
// The backup a loaded file holds, or nullopt with why it is none.
class IniFile;
std::optional<GaugeBackup> backupOf(const IniFile &ini, QString &problem);
// The backups in the folder, by gauge and then newest first; damaged files at the end. Empty when the folder
// does not exist.
std::vector<BackupEntry> listBackups(const std::filesystem::path &folder);

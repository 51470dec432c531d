#pragma once

#include <QString>
#include <filesystem>
#include <optional>
#include <vector>

// A process that has a serial device: named by a lock file, or by the line that was refused the device.
struct PortHolder {
    int pid = 0;
    QString name;                    // the process's name; empty when it cannot be read
    std::filesystem::path lockFile;  // empty: not named by a lock file
};

// A lock file of the device whose process is not running; pid nullopt: the file names no process.
struct StaleLockFile {
    std::filesystem::path file;
    std::optional<int> pid;
};

struct LockFileScan {
    std::vector<PortHolder> holders;  // lock files of running processes
    std::vector<StaleLockFile> stale;
};

// The lock files of a device in the given directories, as serial programs write them: "LCK..ttyUSB0" for
// /dev/ttyUSB0, "LCK..pts_3" for /dev/pts/3, under the name given and under the device it leads to. The
// first line holds the process id in ASCII, perhaps padded. A process runs when procRoot has its directory.
LockFileScan scanLockFiles(const std::filesystem::path &device, const std::vector<std::filesystem::path> &lockDirs,
                           const std::filesystem::path &procRoot);

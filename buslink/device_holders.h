#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "buslink/serial_line.h"

// The processes other than this one that have the serial device open under any of its names: their open
// files (/proc/<pid>/fd) lead to the same device number. A process holding the master side of the pty is the
// line's other end (a simulated gauge), not a holder. Processes this one may not look into are not seen.
std::vector<DeviceHolder> otherProcessesHolding(const std::filesystem::path &device);

// The processes, this one included, that hold an flock on the device's node (/proc/locks).
std::vector<DeviceHolder> flockHolders(const std::filesystem::path &device);

// The name of a process (procRoot/<pid>/comm); empty when it cannot be read.
std::string processName(int pid, const std::filesystem::path &procRoot = "/proc");

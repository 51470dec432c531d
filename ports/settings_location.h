#pragma once

#include <filesystem>
#include <string>

// "TarnKonfig.ini" beside the executable when that folder is writable and not under /usr, else in the user's
// configuration folder (~/.config/Presvik_Z408/).
std::filesystem::path settingsFileLocation();

// A settings file that selects COM<port>, maps it to a device in [Ports] and hides the simulated gauge: how
// tests and benchmarks put a gauge served on a pty behind the real serial backend.
bool writePortMappingSettings(const std::filesystem::path &settingsFile, int port, const std::string &device);

// The device type of the built-in simulated gauge: [Simulator] DeviceType, 1 to 12; 1 for anything else.
int simulatedGaugeType(const std::filesystem::path &settingsFile);

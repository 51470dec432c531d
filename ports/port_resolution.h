#pragma once

#include <filesystem>

#include "buslink/bus_link.h"

// Resolves COM number n through the line COM<n>=<device path> of section [Ports] in the given INI file,
// read anew at every call so that an edited file takes effect at the next open.
PortResolver settingsFilePortResolver(std::filesystem::path iniPath);

#pragma once

#include <filesystem>

#include "window/port_catalog.h"

// The serial ports of a Linux system: the devices present (numbered so that one adapter keeps its number
// across runs), the entries of section [Ports] of the settings file, and the simulated gauge.
class LinuxPortCatalog : public PortCatalog {
public:
    explicit LinuxPortCatalog(std::filesystem::path settingsFile);
    std::vector<PortEntry> ports() override;

    // COM number of the simulated gauge: [Simulator] Port, 99 by default, 0 to hide it.
    int simulatedPort() const;

private:
    std::filesystem::path settingsFile_;
};

// The kind tag of a device from its kernel driver: "VCP" for USB serial converters, "USBSER" for CDC-ACM,
// "Bt" for rfcomm, "Serial" for the rest.
QString kindTagOfDriver(const QString &deviceFileName, const QString &driver);

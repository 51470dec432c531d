#pragma once

#include <chrono>
#include <filesystem>
#include <optional>

#include "ports/port_catalog.h"

// The serial ports of a Linux system: the devices present (numbered so that one adapter keeps its number
// across runs), the entries of section [Ports] of the settings file, and the simulated gauge.
class LinuxPortCatalog : public PortCatalog {
public:
    explicit LinuxPortCatalog(std::filesystem::path settingsFile);
    std::vector<PortEntry> ports() override;
    void refresh() override { lastListing_.reset(); }

    // COM number of the simulated gauge: [Simulator] Port, 99 by default, 0 to hide it.
    int simulatedPort() const;
    // The simulated reference's port: [Simulator] ReferencePort, 98 unless set; 0 when not listed.
    int simulatedReferencePort() const;

private:
    struct Listing {
        std::vector<PortEntry> entries;
        std::chrono::steady_clock::time_point at;
    };
    std::vector<PortEntry> scan();

    std::filesystem::path settingsFile_;
    // Enumerating the system's serial devices takes milliseconds; a command asks for the list twice in a row
    // (the kind of the port, then its device), so a listing stays valid for a moment.
    std::optional<Listing> lastListing_;
};

// The kind tag of a device from its kernel driver: "VCP" for USB serial converters, "USBSER" for CDC-ACM,
// "Bt" for rfcomm, "Serial" for the rest.
QString kindTagOfDriver(const QString &deviceFileName, const QString &driver);

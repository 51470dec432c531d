#pragma once

#include <filesystem>

class BusLink;
class Clock;
class Host;
class PortCatalog;

// Everything the window needs from outside, so that tests can put their own in place.
struct FormEnvironment {
    Host *host = nullptr;
    Clock *clock = nullptr;
    BusLink *bus = nullptr;  // the port the commands talk through; its clock is clock
    PortCatalog *portCatalog = nullptr;
    std::filesystem::path settingsFile;  // TarnKonfig.ini
};

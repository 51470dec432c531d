#pragma once

#include <QString>
#include <filesystem>

class BuiltInBench;
class BusLink;
class Host;
class PortCatalog;

// Everything the window needs from outside, so that tests can put their own in place.
struct FormEnvironment {
    Host *host = nullptr;
    BusLink *bus = nullptr;  // the port the commands talk through, with the clock of their waits
    PortCatalog *portCatalog = nullptr;
    std::filesystem::path settingsFile;  // TarnKonfig.ini
    std::filesystem::path backupFolder;  // where backups are kept before a change; empty: the user's data folder
    // The gauge records when the settings file names no database ([Records] Database=); empty: the user's data
    // folder's records.sqlite.
    QString recordsDatabase{};
    // False: no records at all (the benchmarks measure a Read without them).
    bool keepRecords = true;
    // The program's simulated gauges and their bench, for View > Simulated bench; nullptr: none.
    BuiltInBench *simulatedBench = nullptr;
};

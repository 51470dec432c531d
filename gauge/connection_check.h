#pragma once

#include <QString>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "buslink/bus_link.h"

class Clock;
class PortCatalog;

// One thing the connection check found and what to do about it: one line of the report.
struct ConnectionFinding {
    enum class Kind {
        NotMapped,       // no device has the COM number
        DeviceMissing,   // the device does not exist: the adapter is unplugged
        StableNames,     // the adapters present under their stable names, to map the right one
        StaleLock,       // a lock file of a process that is not running
        HeldBy,          // another program has the port
        NoPermission,    // the user may not open the device
        OpenFailed,      // opening failed for another reason
        PortFailed,      // the port failed while the request was sent or read
        DeviceVanished,  // the device went away during the check
        NoEcho,          // the request did not come back: cable, adapter, power of the interface
        EchoOnly,        // the echo came, no answer: gauge off or asleep, wrong address
        BadAnswer,       // a wrong CRC or length, or a garbled echo: noise, cable, baud rate
        Refused,         // an exception code instead of the identity
        Answered,        // the gauge's identity
    };
    Kind kind;
    QString text;
};

// Where the system keeps what the check looks at; tests point them elsewhere.
struct ConnectionCheckPaths {
    std::filesystem::path byIdDir = "/dev/serial/by-id";
    std::vector<std::filesystem::path> lockDirs = {"/run/lock", "/var/lock"};
    std::filesystem::path procRoot = "/proc";
    std::filesystem::path sysRoot = "/sys";  // what the kernel says of a device: its name, a USB adapter's ids
};

struct ConnectionCheckSetup {
    explicit ConnectionCheckSetup(Clock &c) : clock(c) {}

    Clock &clock;                        // the waits of the port's opening and of identification
    int port = 1;                        // the COM number (1 to 256)
    std::optional<std::string> device;   // a device named directly: the catalog is not asked
    PortCatalog *catalog = nullptr;      // the ports present; nullptr: none
    std::filesystem::path settingsFile;  // its [Ports] name a mapped device that is absent; the advice names it
    LineFactory lineFactory;             // empty: real serial ports
    bool bluetooth = false;              // longer timeouts; a Bluetooth port of the catalog gets them anyway
    const StopSignal *stop = nullptr;    // ends the identification's waits at once: it only reads
    ConnectionCheckPaths paths;
};

// Why a port does not work, or the gauge that answers on it. Looks at the device, its lock files and its
// holders, then opens the port and identifies the gauge as a command does; sends nothing else. The last
// finding is the verdict.
std::vector<ConnectionFinding> checkConnection(const ConnectionCheckSetup &setup);

// One finding per line.
QString connectionReportText(const std::vector<ConnectionFinding> &findings);

// What the result of a command's exchange that failed says of the connection, in the check's words: what happened
// ("the gauge did not answer") and what to do ("switch the gauge on or wake it, ..."). The check itself tells more:
// it watches the echo and looks at the device.
struct ExchangeFailureAdvice {
    QString what;
    QString todo;
};
ExchangeFailureAdvice exchangeFailureAdvice(BusResult code);

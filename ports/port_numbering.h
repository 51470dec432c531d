#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

// A serial device present now, before it has a COM number.
struct PresentDevice {
    std::string id;    // stable across runs and replugging (USB vendor, product and serial number, else the path)
    std::string path;  // /dev/ttyUSB0
    std::optional<int> fixedNumber;  // on-board ports keep the number of their position (ttyS0 is COM1)
};

struct PortNumbering {
    std::map<int, PresentDevice> byNumber;
    std::map<std::string, int> remembered;  // every id ever numbered, with its number
    bool changed = false;                   // remembered gained an entry
};

constexpr int kFirstAutomaticPort = 3;
constexpr int kLastPort = 99;

// Gives each present device a COM number 1 to 99: its fixed number, else the number remembered for its id,
// else the lowest number from 3 that no device, no reserved entry and no remembered id holds. Reserved
// numbers (mapped by hand, the simulated gauge) are never given to a device.
PortNumbering numberPorts(const std::vector<PresentDevice> &devices, std::map<std::string, int> remembered,
                          const std::set<int> &reserved);

#pragma once

#include <QStringList>
#include <array>
#include <cstdint>

// What a device type shows of its display configuration: the captions of the 24 "Enabled units" boxes
// (LockFun1, LockFun2, LockFun3, bit 0 first), what can be edited, and its list of start-up units.
using FlagCaptions = std::array<const char *, 8>;

struct UnitsProfile {
    const FlagCaptions *columns[3];
    std::uint8_t editableUnits;    // LockFun2 bits whose boxes can be edited
    std::uint8_t editableColumn3;  // LockFun3 bits whose boxes can be edited
    bool powerDownEditable;
    int editableUserUnits;  // user units 1..n can be edited
    bool leakTab;
    bool adjustTab;
};

const UnitsProfile &unitsProfileOf(int deviceType);

// The start-up units a device type offers, in the order of their codes.
const QStringList &startupUnitsOf(int deviceType);
// The list the page holds before the first reading.
const QStringList &initialStartupUnits();

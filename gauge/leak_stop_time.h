#pragma once

#include <QString>

// The limits of the leak test's stop time, as the fields of hours, minutes and seconds apply them while they are
// typed, and as the whole time is limited before it is written.

// What is said of a stop time that is no whole numbers of hours, minutes and seconds.
inline QString leakStopTimeNotWholeNumbers() {
    return QStringLiteral("The leak stop time must be whole numbers of hours, minutes and seconds.");
}

// Firmware up to 11.19 counts as old.
bool isOldLeakFirmware(float firmwareVersion);

int limitLeakHours(int hours, bool oldFirmware);
// Minutes past 59 become 0; on old firmware at most 39 with hours.
int limitLeakMinutes(int minutes, int hours, bool oldFirmware);
int limitLeakSeconds(int seconds);

struct LeakStopTime {
    int seconds;
    bool limited;  // the total was cut to the firmware's limit
};
// 18 hours at most; 1:39:59 on old firmware.
LeakStopTime limitLeakStopTime(int hours, int minutes, int seconds, bool oldFirmware);

/*
 * Caps the leak test's stop time, both field by field and as a total in seconds, with tighter
 * limits for old firmware.
 */
#include "gauge/leak_stop_time.h"

#include "buslink/device_data_map.h"

namespace {

constexpr int kOldMaxHours = 1;
constexpr int kNewMaxHours = 18;
constexpr int kOldMaxMinutesWithHours = 39;

}  // namespace

bool isOldLeakFirmware(float firmwareVersion) {
    // The constant lies between two neighbouring weeks.
    return static_cast<long double>(firmwareVersion) <= static_cast<long double>(11.191L);
}

int limitLeakHours(int hours, bool oldFirmware) {
    const int maxHours = oldFirmware ? kOldMaxHours : kNewMaxHours;
    return hours > maxHours ? maxHours : hours;
}

int limitLeakMinutes(int minutes, int hours, bool oldFirmware) {
    // This comes before the check for 59: on old firmware 75 minutes become 39 with an hour set,
    // but 0 without.
    if (oldFirmware && hours > 0 && minutes > kOldMaxMinutesWithHours) {
        minutes = kOldMaxMinutesWithHours;
    }
    return minutes > 59 ? 0 : minutes;
}

int limitLeakSeconds(int seconds) {
    return seconds > 59 ? 59 : seconds;
}

LeakStopTime limitLeakStopTime(int hours, int minutes, int seconds, bool oldFirmware) {
    LeakStopTime t{hours * 3600 + minutes * 60 + seconds, false};
    if (t.seconds > kLeakStopLimitSeconds) {
        t = {kLeakStopLimitSeconds, true};
    }
    // On old firmware 1:45:00 is 6300 seconds and is cut to 1:39:59.
    if (oldFirmware && t.seconds > kLeakStopLimitOldFirmware) {
        t = {kLeakStopLimitOldFirmware, true};
    }
    return t;
}

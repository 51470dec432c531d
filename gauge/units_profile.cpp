/*
 * Holds the fixed tables that tell the device types apart on the Units page: the captions of the
 * three flag columns with their settings, and the list of start-up units. Both lookups go by
 * device type and have a default, so a type without a case, such as 0 for an unknown gauge, still
 * gets a usable answer. The order of entries carries meaning, since captions stand for flag boxes
 * and list positions are the start-up codes exchanged with the gauge.
 */
#include "gauge/units_profile.h"

namespace {

// Column 1: device functions (LockFun1).
constexpr FlagCaptions kFunctions{"Min", "Reset", "Off", "Mano", "Peak", "Zero set", "Zero res", "Cont"};
// The empty caption keeps its place, so the captions behind it do not move: "Zero set" is sixth in
// each of the function columns.
constexpr FlagCaptions kFunctionsNoPeak{"Min", "Reset", "Off", "Mano", "", "Zero set", "Zero res", "Cont"};
constexpr FlagCaptions kFunctionsLeak{"Min", "Reset", "Off", "Mano", "Display", "Zero set", "Zero res", "Cont"};
// The same caption can sit elsewhere in another column: "Reset" is fourth here and second in
// kFunctions. Go by position within the profile, not by caption.
constexpr FlagCaptions kFunctionsDrov{"ON/OFF", "Max", "Min", "Reset", "Mano", "Zero set", "Zero res", "Cont"};
constexpr FlagCaptions kFunctionsDrovPs{"ShowPS", "Max", "Min", "Reset", "Mano", "Zero set", "Zero res", "S-Sett"};
// Column 2: units (LockFun2).
constexpr FlagCaptions kUnits{"bar", "mbar/hPa", "kPa", "MPa", "PSI", "kpcm / User", "User", ""};
// Used together with kMoreUnits, which continues this list in the third column.
constexpr FlagCaptions kUnitsExtended{"bar", "mbar", "hPa", "kPa", "MPa", "PSI", "kp/cm2", "cm H2O"};
constexpr FlagCaptions kUserUnits5{"User 1", "User 2", "User 3", "User 4", "User 5", "", "", ""};
constexpr FlagCaptions kUserUnits3{"User 1", "User 2", "User 3", "", "", "", "", ""};
// Column 3 (LockFun3).
constexpr FlagCaptions kNone{"", "", "", "", "", "", "", ""};
constexpr FlagCaptions kMenuLocks{"Outp SEtt", "Code", "ZErO", "FS", "FACt SEtt", "", "", ""};
constexpr FlagCaptions kMoreUnits{"m H2O", "in H2O", "ft H2O", "mm Hg", "in Hg", "User 1", "", ""};
constexpr FlagCaptions kSwitches{"PS-1 High", "PS-1 Low",  "PS-2 High", "PS-2 Low",
                                 "PS-1 Type", "PS-2 Type", "S-End",     ""};

}  // namespace

// The profiles are built at the first call and live until the program ends, so callers may keep
// the reference. Types 7 and 9 and unknown ones share the default.
const UnitsProfile &unitsProfileOf(int deviceType) {
    static const UnitsProfile kTarn{{&kFunctions, &kUnits, &kNone}, 0xFF, 0x00, true, 5, false, true};           // 1, 5
    static const UnitsProfile kTarn3{{&kFunctions, &kUnits, &kMenuLocks}, 0xFF, 0x1F, false, 5, false, false};   // 2
    static const UnitsProfile kDrov{{&kFunctionsDrov, &kUserUnits5, &kNone}, 0x1F, 0x00, true, 5, false, true};  // 3
    static const UnitsProfile kSikt{
        {&kFunctionsNoPeak, &kUnitsExtended, &kMoreUnits}, 0xFF, 0x3F, true, 5, false, true};
    static const UnitsProfile kDrovPs{{&kFunctionsDrovPs, &kUserUnits3, &kSwitches}, 0x07, 0xFF, false, 3, false, true};
    static const UnitsProfile kOpen{{&kFunctions, &kUnits, &kNone}, 0xFF, 0xFF, true, 5, false, true};  // 7, 9, other
    static const UnitsProfile kLeak{{&kFunctionsLeak, &kUnitsExtended, &kMoreUnits}, 0xFF, 0x3F, true, 5, true, true};
    static const UnitsProfile kRecord{
        {&kFunctionsNoPeak, &kUnitsExtended, &kMoreUnits}, 0x00, 0x00, false, 5, false, true};
    static const UnitsProfile kRecordOld{{&kFunctions, &kUnits, &kNone}, 0x00, 0x00, false, 0, false, true};  // 12
    switch (deviceType) {
        case 1:
        case 5:
            return kTarn;
        case 2:
            return kTarn3;
        case 3:
            return kDrov;
        case 4:
        case 10:
            return kSikt;
        case 6:
            return kDrovPs;
        case 8:
            return kLeak;
        case 11:
            return kRecord;
        case 12:
            return kRecordOld;
        default:
            return kOpen;
    }
}

// The position in the list is the code itself: showReading uses the code as an index and
// configurationToWrite sends the index back. Reordering entries would select another unit in the
// gauge. The first seven entries of the long list equal the short one, so code 5 is "User 1" in
// both, and their last positions, 13 and 6, are the limits in showReading.
const QStringList &startupUnitsOf(int deviceType) {
    static const QStringList kLong{"Bar", "mBar/hPa", "kPa",   "MPa",    "PSI",    "User 1", "kpcm",
                                   "hPa", "cm H2O",   "m H2O", "in H2O", "ft H2O", "mm Hg",  "in Hg"};
    static const QStringList kShort{"Bar", "mBar/hPa", "kPa", "MPa", "PSI", "User 1", "kpcm"};
    // These two string lists hide the flag captions of the same names above.
    static const QStringList kUserUnits3{"User 1", "User 2", "User 3"};
    static const QStringList kUserUnits5{"User 1", "User 2", "User 3", "User 4", "User 5"};
    // Grouped differently from unitsProfileOf: type 9 has the default profile but the long list,
    // type 12 its own profile but the default list. A new type has to be considered in both
    // switches.
    switch (deviceType) {
        case 4:
        case 8:
        case 9:
        case 10:
        case 11:
            return kLong;
        case 6:
            return kUserUnits3;
        case 3:
            return kUserUnits5;
        default:
            return kShort;
    }
}

const QStringList &initialStartupUnits() {
    // Type 4 has the long list, whose 14 entries match the startCount a new UnitsForm begins with.
    return startupUnitsOf(4);
}

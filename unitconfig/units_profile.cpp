// The Units page per device type: captions of the 24 boxes, what can be edited, and the two tabs.
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QTabWidget>

#include "window/tform1.h"

namespace {

using Captions = std::array<const char *, 8>;

// Column 1: device functions (LockFun1).
constexpr Captions kFunctions{"Min", "Reset", "Off", "Mano", "Peak", "Zero set", "Zero res", "Cont"};
// An empty caption keeps its place, because the position in the array is the bit number.
constexpr Captions kFunctionsNoPeak{"Min", "Reset", "Off", "Mano", "", "Zero set", "Zero res", "Cont"};
constexpr Captions kFunctionsLeak{"Min", "Reset", "Off", "Mano", "Display", "Zero set", "Zero res", "Cont"};
// The same bit names different functions by type: bit 2 is "Off" in kFunctions but "Min" here.
constexpr Captions kFunctionsDrov{"ON/OFF", "Max", "Min", "Reset", "Mano", "Zero set", "Zero res", "Cont"};
constexpr Captions kFunctionsDrovPs{"ShowPS", "Max", "Min", "Reset", "Mano", "Zero set", "Zero res", "S-Sett"};
// Column 2: units (LockFun2).
constexpr Captions kUnits{"bar", "mbar/hPa", "kPa", "MPa", "PSI", "kpcm / User", "User", ""};
// mbar and hPa have separate bits here, which shifts the units after them: bit 3 is kPa, where
// kUnits has MPa.
constexpr Captions kUnitsExtended{"bar", "mbar", "hPa", "kPa", "MPa", "PSI", "kp/cm2", "cm H2O"};
constexpr Captions kUserUnits5{"User 1", "User 2", "User 3", "User 4", "User 5", "", "", ""};
constexpr Captions kUserUnits3{"User 1", "User 2", "User 3", "", "", "", "", ""};
// Column 3 (LockFun3).
constexpr Captions kNone{"", "", "", "", "", "", "", ""};
constexpr Captions kMenuLocks{"Outp SEtt", "Code", "ZErO", "FS", "FACt SEtt", "", "", ""};
// Continues kUnitsExtended in the next byte; its six captions match the mask 0x3F in the profiles
// that allow editing.
constexpr Captions kMoreUnits{"m H2O", "in H2O", "ft H2O", "mm Hg", "in Hg", "User 1", "", ""};
constexpr Captions kSwitches{"PS-1 High", "PS-1 Low", "PS-2 High", "PS-2 Low", "PS-1 Type", "PS-2 Type", "S-End", ""};

// One row of settings per group of device types. The first column has no mask because
// ApplyUnitsProfile keeps its boxes disabled for every type.
struct UnitsProfile {
    const Captions *columns[3];
    std::uint8_t editableUnits;    // LockFun2 bits whose boxes can be edited
    std::uint8_t editableColumn3;  // LockFun3 bits whose boxes can be edited
    bool powerDownEditable;
    int editableUserUnits;  // user units 1..n can be edited
    bool leakTab;
    bool adjustTab;
};

// The profiles are built once, on the first call, and live until the program ends, so the returned
// reference can be kept. A type without a case gets kOpen, so the result is never missing.
const UnitsProfile &profileOf(int deviceType) {
    static const UnitsProfile kTarn{{&kFunctions, &kUnits, &kNone}, 0xFF, 0x00, true, 5, false, true};           // 1, 5
    static const UnitsProfile kTarn3{{&kFunctions, &kUnits, &kMenuLocks}, 0xFF, 0x1F, false, 5, false, false};   // 2
    // The mask 0x1F covers bits 0 to 4, the five captioned user units.
    static const UnitsProfile kDrov{{&kFunctionsDrov, &kUserUnits5, &kNone}, 0x1F, 0x00, true, 5, false, true};  // 3
    static const UnitsProfile kSikt{
        {&kFunctionsNoPeak, &kUnitsExtended, &kMoreUnits}, 0xFF, 0x3F, true, 5, false, true};
    // Only three user units exist here, so both the mask 0x07 and the count 3 stop after the
    // third.
    static const UnitsProfile kDrovPs{{&kFunctionsDrovPs, &kUserUnits3, &kSwitches}, 0x07, 0xFF, false, 3, false, true};
    static const UnitsProfile kOpen{{&kFunctions, &kUnits, &kNone}, 0xFF, 0xFF, true, 5, false, true};  // 7, 9, other
    static const UnitsProfile kLeak{{&kFunctionsLeak, &kUnitsExtended, &kMoreUnits}, 0xFF, 0x3F, true, 5, true, true};
    static const UnitsProfile kRecord{
        {&kFunctionsNoPeak, &kUnitsExtended, &kMoreUnits}, 0x00, 0x00, false, 5, false, true};
    // Nothing on the Units page can be edited for this type, yet the Adjust tab stays visible.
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

}  // namespace

// Changes captions, enabled states and tabs, but not which boxes are checked or what the fields
// hold, so values already read stay in place.
void TForm1::ApplyUnitsProfile(int deviceType) {
    const UnitsProfile &p = profileOf(deviceType);
    for (std::size_t column = 0; column < 3; ++column) {
        for (std::size_t bit = 0; bit < 8; ++bit) {
            QCheckBox *box = flagBoxes[column * 8 + bit];
            box->setText(QString::fromLatin1((*p.columns[column])[bit]));
            // The first column gets an empty mask: its boxes show the device functions but cannot
            // be changed.
            const std::uint8_t editable = column == 0 ? 0 : column == 1 ? p.editableUnits : p.editableColumn3;
            // With the mask 0x1F, bit 4 gives 1 and enables its box, while bit 5 gives 0 and
            // disables it.
            box->setEnabled((editable >> bit) & 1U);
        }
    }
    EditAusschaltenNach->setEnabled(p.powerDownEditable);
    for (int n = 0; n < 5; ++n) {
        // A count of 3 enables rows 0 to 2, and 0 disables all five. The check box, factor and
        // characters of a row switch together.
        const bool editable = n < p.editableUserUnits;
        const auto i = static_cast<std::size_t>(n);
        userUnitInUse[i]->setEnabled(editable);
        userUnitFactor[i]->setEnabled(editable);
        for (QComboBox *list : userUnitChars[i]) {
            list->setEnabled(editable);
        }
    }
    setTabVisible(Leak, p.leakTab);
    setTabVisible(Adjust, p.adjustTab);
}

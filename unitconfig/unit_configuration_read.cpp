// Reading the display configuration of the gauge into the Units page.
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "buslink/big_endian.h"
#include "buslink/device_data_map.h"
#include "unitconfig/user_char_sets.h"
#include "window/host.h"
#include "gauge/number_format.h"
#include "window/leak_page.h"
#include "window/tform1.h"

namespace {

// The position in the list is the startup code of the gauge, so the order is fixed: the fourteen
// entries stand for codes 0 to 13.
const QStringList kStartupUnitsLong{"Bar", "mBar/hPa", "kPa",   "MPa",    "PSI",    "User 1", "kpcm",
                                    "hPa", "cm H2O",   "m H2O", "in H2O", "ft H2O", "mm Hg",  "in Hg"};
const QStringList kStartupUnitsShort{"Bar", "mBar/hPa", "kPa", "MPa", "PSI", "User 1", "kpcm"};
const QStringList kStartupUserUnits3{"User 1", "User 2", "User 3"};
const QStringList kStartupUserUnits5{"User 1", "User 2", "User 3", "User 4", "User 5"};

// The lists differ in length (14, 7, 3 or 5 entries), so a code that fits one type can lie beyond
// the list of another. The reference stays valid because the lists live as long as the program.
const QStringList &startupUnitsOf(int deviceType) {
    switch (deviceType) {
        case 4:
        case 8:
        case 9:
        case 10:
        case 11:
            return kStartupUnitsLong;
        case 6:
            return kStartupUserUnits3;
        case 3:
            return kStartupUserUnits5;
        default:
            return kStartupUnitsShort;
    }
}

// The raw bits are compared, not the float values, so only the two exact marker patterns count.
bool isFactorNotInUse(std::uint32_t bits) {
    return bits == kUserUnitNotInUse || bits == kUserUnitNotInUseAlt;
}

}  // namespace

// UserCharSet and UserCharCount must be set first, since each list gets one entry per position of
// that alphabet. The write path later turns a list index back into a character through the same
// set.
void TForm1::FillUserCharLists() {
    for (auto &row : userUnitChars) {
        for (QComboBox *list : row) {
            list->clear();
            for (int i = 0; i < UserCharCount; ++i) {
                list->addItem(charItemText(charOfListPosition(UserCharSet, i)));
            }
            list->setCurrentIndex(-1);
        }
    }
}

// Empties the page, reads the gauge, then shows whatever arrived, even from a reading that broke
// off. An error is reported only after that, and the result is then false.
bool TForm1::ReadUnitConfiguration() {
    Adjust->setWriteEnabled(false);
    for (QLineEdit *factor : userUnitFactor) {
        factor->clear();
    }
    ComboBoxAufstarteinheit->clear();
    ComboBoxAufstarteinheit->addItems(startupUnitsOf(DeviceType));
    ComboBoxAufstarteinheit->setCurrentIndex(-1);
    // The alphabet is chosen before the lists are filled and before any received character is
    // looked up, as both must use the same set.
    const CharAlphabet &alphabet = DeviceType == 10 ? extendedAlphabet() : standardAlphabet();
    UserCharSet = alphabet.bytes;
    UserCharCount = alphabet.count;
    FillUserCharLists();

    const UnitConfigurationReading c = session().readUnitConfiguration(DeviceType);
    if (c.startCode) {
        // A code beyond the gauge's units shows the first; one beyond the list shows none.
        const int limit = DeviceType == 1 || DeviceType == 2 ? 6 : 13;
        const int code = *c.startCode;
        // For type 1, code 7 is above 6 and selects entry 0. For type 6, code 4 is within 13 but
        // the list has only three entries, so nothing is selected.
        ComboBoxAufstarteinheit->setCurrentIndex(code > limit ? 0 : (code < ComboBoxAufstarteinheit->count() ? code : -1));
    }
    if (c.leakStopSeconds) {
        Leak->showStopTime(*c.leakStopSeconds);
    }
    for (std::size_t i = 0; i < c.userUnits.size(); ++i) {
        const UserUnitReading &unit = c.userUnits[i];
        // Without a received factor the text stays empty and the check box keeps its former state.
        if (unit.factor) {
            if (isFactorNotInUse(SingleBits(*unit.factor))) {
                userUnitInUse[i]->setChecked(false);
                userUnitFactor[i]->clear();
            } else {
                userUnitFactor[i]->setText(formatFixed(*unit.factor, 5));
                userUnitInUse[i]->setChecked(true);
            }
        }
        if (unit.chars) {
            for (std::size_t x = 0; x < 4; ++x) {
                userUnitChars[i][x]->setCurrentIndex(charListPosition(UserCharSet, UserCharCount, (*unit.chars)[x]));
            }
        }
    }
    // On failure the minutes, the 24 boxes and the visibility below keep what they showed before.
    if (c.error) {
        env_.host->showMessage(c.error->message);
        return false;
    }

    std::uint8_t minutes = c.minutes;
    if (minutes < kMinPowerDownMinutes) {
        minutes = kMinPowerDownMinutes;
    }
    EditAusschaltenNach->setText(QString::number(minutes));
    const std::uint8_t flags[3] = {c.lockFun1, c.lockFun2, c.lockFun3};
    for (std::size_t i = 0; i < 24; ++i) {
        // Eight boxes per byte, lowest bit first: box 10 shows bit 2 of lockFun2.
        flagBoxes[i]->setChecked((flags[i / 8] >> (i % 8)) & 1U);
    }
    const bool shown = DeviceType != 9;
    for (QWidget *w : {static_cast<QWidget *>(GroupBox2), static_cast<QWidget *>(ComboBoxAufstarteinheit),
                       static_cast<QWidget *>(Label12), static_cast<QWidget *>(GroupBox3)}) {
        w->setVisible(shown);
    }
    // Unchecking the hidden boxes matters for a later write, which sends the not-in-use marker for
    // each unchecked unit.
    if (!shown) {
        for (QCheckBox *box : userUnitInUse) {
            box->setChecked(false);
        }
    }
    return true;
}

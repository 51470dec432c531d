// Reading the display configuration of the gauge into the Units page.
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "buslink/big_endian.h"
#include "buslink/bus_link.h"
#include "buslink/device_data_map.h"
#include "unitconfig/user_char_sets.h"
#include "window/bus_retry.h"
#include "window/host.h"
#include "window/number_format.h"
#include "window/tform1.h"

namespace {

const QStringList kStartupUnitsLong{"Bar", "mBar/hPa", "kPa",   "MPa",    "PSI",    "User 1", "kpcm",
                                    "hPa", "cm H2O",   "m H2O", "in H2O", "ft H2O", "mm Hg",  "in Hg"};
const QStringList kStartupUnitsShort{"Bar", "mBar/hPa", "kPa", "MPa", "PSI", "User 1", "kpcm"};
const QStringList kStartupUserUnits3{"User 1", "User 2", "User 3"};
const QStringList kStartupUserUnits5{"User 1", "User 2", "User 3", "User 4", "User 5"};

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

bool isFactorNotInUse(std::uint32_t bits) {
    return bits == kUserUnitNotInUse || bits == kUserUnitNotInUseAlt;
}

}  // namespace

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

bool TForm1::ReadUnitConfiguration() {
    ButtonGainZero->setEnabled(false);
    for (QLineEdit *factor : userUnitFactor) {
        factor->clear();
    }
    ComboBoxAufstarteinheit->clear();
    ComboBoxAufstarteinheit->addItems(startupUnitsOf(DeviceType));
    ComboBoxAufstarteinheit->setCurrentIndex(-1);
    const CharAlphabet &alphabet = DeviceType == 10 ? extendedAlphabet() : standardAlphabet();
    UserCharSet = alphabet.bytes;
    UserCharCount = alphabet.count;
    FillUserCharLists();

    std::uint8_t lockFun1 = 0, lockFun2 = 0, lockFun3 = 0, startCode = 0, minutes = 0;
    const std::uint8_t a = busAddressByte();
    std::uint8_t d[5] = {};
    auto readIndex = [&](std::uint8_t index) {
        IncrementProgressbar(1);
        const BusResult r = callTwice([&] { return bus().BusF100(a, index, d[0], d[1], d[2], d[3], d[4]); });
        if (r != 0) {
            env_.host->showMessage(QStringLiteral("Communication-Error.  N\u00B0 100  Code ") + QString::number(r));
        }
        return r == 0;
    };
    auto selectStartCode = [&](std::uint8_t code, int limit) {
        ComboBoxAufstarteinheit->setCurrentIndex(code > limit ? 0
                                                              : (code < ComboBoxAufstarteinheit->count() ? code : -1));
    };

    if (DeviceType == 1 || DeviceType == 2) {
        if (!readIndex(ConfigIndex::FlagsShort)) {
            return false;
        }
        lockFun1 = d[0];
        lockFun3 = d[1];
        if (!readIndex(ConfigIndex::DisplayShort)) {
            return false;
        }
        startCode = d[0];
        lockFun2 = d[1];
        minutes = d[4];
        selectStartCode(startCode, 6);
        if (DeviceType == 1) {
            lockFun3 = 0;
        }
    } else if (DeviceType >= 3 && DeviceType <= 12 && DeviceType != 7 && DeviceType != 9) {
        if (!readIndex(ConfigIndex::Flags)) {
            return false;
        }
        lockFun1 = d[0];
        const std::uint8_t switchByte = d[1];
        if (!readIndex(ConfigIndex::Display)) {
            return false;
        }
        startCode = d[0];
        lockFun2 = d[1];
        lockFun3 = d[2];
        minutes = d[4];
        selectStartCode(startCode, 13);
        if (DeviceType == 11 || DeviceType == 12) {
            lockFun2 = 0xFF;
            lockFun3 = 0xFF;
        } else if (DeviceType == 6) {
            lockFun3 = switchByte;
        } else if (DeviceType == 3 || DeviceType == 5) {
            lockFun3 = 0;
        }
    }

    if (DeviceType == 8) {
        if (!readIndex(ConfigIndex::LeakStopTime)) {
            return false;
        }
        const int seconds = d[0] * 256 + d[1];
        EditLeakh->setText(QString::number(seconds / 3600));
        EditLeakMin->setText(QString::number((seconds % 3600) / 60));
        EditLeakSec->setText(QString::number(seconds % 60));
    }

    for (int n = 1; n <= kUserUnitCount; ++n) {
        const auto i = static_cast<std::size_t>(n - 1);
        IncrementProgressbar(1);
        float factor = 0.0F;
        const BusResult r = callTwice([&] { return bus().BusF30(a, Coefficient::userUnitFactor(n), factor); });
        if (r != 0) {
            env_.host->showMessage(QStringLiteral("Communication-Error.  N\u00B0 30  Code ") + QString::number(r));
            return false;
        }
        if (isFactorNotInUse(SingleBits(factor))) {
            userUnitInUse[i]->setChecked(false);
            userUnitFactor[i]->clear();
        } else {
            userUnitFactor[i]->setText(formatFixed(factor, 5));
            userUnitInUse[i]->setChecked(true);
        }
        if (!readIndex(ConfigIndex::userUnitChars(n))) {
            return false;
        }
        for (std::size_t c = 0; c < 4; ++c) {
            userUnitChars[i][c]->setCurrentIndex(charListPosition(UserCharSet, UserCharCount, d[c]));
        }
    }

    if (minutes < kMinPowerDownMinutes) {
        minutes = kMinPowerDownMinutes;
    }
    EditAusschaltenNach->setText(QString::number(minutes));
    const std::uint8_t flags[3] = {lockFun1, lockFun2, lockFun3};
    for (std::size_t i = 0; i < 24; ++i) {
        flagBoxes[i]->setChecked((flags[i / 8] >> (i % 8)) & 1U);
    }
    const bool shown = DeviceType != 9;
    for (QWidget *w : {static_cast<QWidget *>(GroupBox2), static_cast<QWidget *>(ComboBoxAufstarteinheit),
                       static_cast<QWidget *>(Label12), static_cast<QWidget *>(GroupBox3)}) {
        w->setVisible(shown);
    }
    if (!shown) {
        for (QCheckBox *box : userUnitInUse) {
            box->setChecked(false);
        }
    }
    return true;
}

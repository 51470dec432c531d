// The page "Units".
#include "window/units_page.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <algorithm>
#include <limits>

#include "buslink/big_endian.h"
#include "buslink/device_data_map.h"
#include "gauge/number_format.h"
#include "gauge/user_char_sets.h"
#include "window/widget_factory.h"

namespace {

// objectNames of the 24 boxes of "Enabled units", column by column, bit 0 first.
constexpr const char *kFlagBoxNames[24] = {
    "CheckBox1",  "CheckBox2",  "CheckBox3",  "CheckBox4",  "CheckBox5",  "CheckBox6",  "CheckBox7",  "CheckBox8",
    "CheckBox9",  "CheckBox10", "CheckBox11", "CheckBox12", "CheckBox13", "CheckBox14", "CheckBox20", "CheckBox21",
    "CheckBox22", "CheckBox23", "CheckBox24", "CheckBox25", "CheckBox26", "CheckBox27", "CheckBox28", "CheckBox29"};

const QStringList kStartupUnits{"Bar", "mBar/hPa", "kPa",   "MPa",    "PSI",    "User 1", "kpcm",
                                "hPa", "cm H2O",   "m H2O", "in H2O", "ft H2O", "mm Hg",  "in Hg"};

using Captions = std::array<const char *, 8>;

// Column 1: device functions (LockFun1).
constexpr Captions kFunctions{"Min", "Reset", "Off", "Mano", "Peak", "Zero set", "Zero res", "Cont"};
constexpr Captions kFunctionsNoPeak{"Min", "Reset", "Off", "Mano", "", "Zero set", "Zero res", "Cont"};
constexpr Captions kFunctionsLeak{"Min", "Reset", "Off", "Mano", "Display", "Zero set", "Zero res", "Cont"};
constexpr Captions kFunctionsDrov{"ON/OFF", "Max", "Min", "Reset", "Mano", "Zero set", "Zero res", "Cont"};
constexpr Captions kFunctionsDrovPs{"ShowPS", "Max", "Min", "Reset", "Mano", "Zero set", "Zero res", "S-Sett"};
// Column 2: units (LockFun2).
constexpr Captions kUnits{"bar", "mbar/hPa", "kPa", "MPa", "PSI", "kpcm / User", "User", ""};
constexpr Captions kUnitsExtended{"bar", "mbar", "hPa", "kPa", "MPa", "PSI", "kp/cm2", "cm H2O"};
constexpr Captions kUserUnits5{"User 1", "User 2", "User 3", "User 4", "User 5", "", "", ""};
constexpr Captions kUserUnits3{"User 1", "User 2", "User 3", "", "", "", "", ""};
// Column 3 (LockFun3).
constexpr Captions kNone{"", "", "", "", "", "", "", ""};
constexpr Captions kMenuLocks{"Outp SEtt", "Code", "ZErO", "FS", "FACt SEtt", "", "", ""};
constexpr Captions kMoreUnits{"m H2O", "in H2O", "ft H2O", "mm Hg", "in Hg", "User 1", "", ""};
constexpr Captions kSwitches{"PS-1 High", "PS-1 Low", "PS-2 High", "PS-2 Low", "PS-1 Type", "PS-2 Type", "S-End", ""};

struct UnitsProfile {
    const Captions *columns[3];
    std::uint8_t editableUnits;    // LockFun2 bits whose boxes can be edited
    std::uint8_t editableColumn3;  // LockFun3 bits whose boxes can be edited
    bool powerDownEditable;
    int editableUserUnits;  // user units 1..n can be edited
    bool leakTab;
    bool adjustTab;
};

const UnitsProfile &profileOf(int deviceType) {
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

constexpr int kMaxPowerDownMinutes = 255;

}  // namespace

UnitsPage::UnitsPage(QWidget *parent) : QWidget(parent) {
    auto *general = place(new QGroupBox(QStringLiteral(" General"), this), "GroupBox1", 4, 2, 415, 50);
    Label12 = makeLabel(general, "Label12", QStringLiteral("Startup unit"), 8, 22, 74);
    ComboBoxAufstarteinheit = place(new QComboBox(general), "ComboBoxAufstarteinheit", 84, 19, 104, 24);
    ComboBoxAufstarteinheit->addItems(kStartupUnits);
    ComboBoxAufstarteinheit->setCurrentIndex(0);
    ComboBoxAufstarteinheit->setAccessibleDescription(QStringLiteral("Startup unit"));
    makeLabel(general, "Label15", QStringLiteral("Power down after"), 200, 22, 110);
    EditAusschaltenNach =
        makeEdit(general, "EditAusschaltenNach", QStringLiteral("Power down after"), QString(), 312, 19, 50);
    makeLabel(general, "Label16", QStringLiteral("min"), 368, 22, 30);

    GroupBox2 = place(new QGroupBox(QStringLiteral("Enabled units"), this), "GroupBox2", 4, 54, 415, 150);
    for (int i = 0; i < 24; ++i) {
        const int column = i / 8;
        const int row = i % 8;
        QCheckBox *box = place(new QCheckBox(GroupBox2), kFlagBoxNames[i], 8 + column * 136, 18 + row * 16, 132, 16);
        box->setEnabled(false);  // the design state until a profile is applied
        flagBoxes[static_cast<std::size_t>(i)] = box;
    }

    GroupBox3 = place(new QGroupBox(QStringLiteral(" User units "), this), "GroupBox3", 4, 206, 334, 130);
    for (int n = 0; n < 5; ++n) {
        const int y = 18 + n * 22;
        const QByteArray boxName = "CheckBox" + QByteArray::number(15 + n);
        const QByteArray editName = "Edit" + QByteArray::number(4 + n);
        const QString caption = QStringLiteral("User unit %1").arg(n + 1);
        userUnitInUse[static_cast<std::size_t>(n)] =
            place(new QCheckBox(QString::number(n + 1), GroupBox3), boxName.constData(), 8, y, 36, 20);
        QLineEdit *factor = makeEdit(GroupBox3, editName.constData(), caption, QString(), 46, y, 104);
        userUnitFactor[static_cast<std::size_t>(n)] = factor;
        for (int c = 0; c < 4; ++c) {
            const QByteArray listName = "ComboBox" + QByteArray::number(2 + n * 4 + c);
            QComboBox *list = place(new QComboBox(GroupBox3), listName.constData(), 154 + c * 44, y, 42, 21);
            list->setAccessibleDescription(caption + QStringLiteral(" character ") + QChar('A' + c));
            userUnitChars[static_cast<std::size_t>(n)][static_cast<std::size_t>(c)] = list;
        }
    }

    WriteButton = place(new QPushButton(QStringLiteral("Write"), this), "WriteButton", 342, 290, 76, 40);
    WriteButton->setEnabled(false);
}

UnitsPage::ShownTabs UnitsPage::applyProfile(int deviceType) {
    const UnitsProfile &p = profileOf(deviceType);
    for (std::size_t column = 0; column < 3; ++column) {
        for (std::size_t bit = 0; bit < 8; ++bit) {
            QCheckBox *box = flagBoxes[column * 8 + bit];
            box->setText(QString::fromLatin1((*p.columns[column])[bit]));
            const std::uint8_t editable = column == 0 ? 0 : column == 1 ? p.editableUnits : p.editableColumn3;
            box->setEnabled((editable >> bit) & 1U);
        }
    }
    EditAusschaltenNach->setEnabled(p.powerDownEditable);
    for (int n = 0; n < 5; ++n) {
        const bool editable = n < p.editableUserUnits;
        const auto i = static_cast<std::size_t>(n);
        userUnitInUse[i]->setEnabled(editable);
        userUnitFactor[i]->setEnabled(editable);
        for (QComboBox *list : userUnitChars[i]) {
            list->setEnabled(editable);
        }
    }
    return {p.leakTab, p.adjustTab};
}

void UnitsPage::fillUserCharLists(const QByteArray &alphabet, int count) {
    for (auto &row : userUnitChars) {
        for (QComboBox *list : row) {
            list->clear();
            for (int i = 0; i < count; ++i) {
                list->addItem(charItemText(charOfListPosition(alphabet, i)));
            }
            list->setCurrentIndex(-1);
        }
    }
}

void UnitsPage::prepareReading(int deviceType) {
    for (QLineEdit *factor : userUnitFactor) {
        factor->clear();
    }
    ComboBoxAufstarteinheit->clear();
    ComboBoxAufstarteinheit->addItems(startupUnitsOf(deviceType));
    ComboBoxAufstarteinheit->setCurrentIndex(-1);
}

void UnitsPage::showReading(int deviceType, const UnitConfigurationReading &c, const QByteArray &alphabet, int count) {
    if (c.startCode) {
        // A code beyond the gauge's units shows the first; one beyond the list shows none.
        const int limit = deviceType == 1 || deviceType == 2 ? 6 : 13;
        const int code = *c.startCode;
        ComboBoxAufstarteinheit->setCurrentIndex(code > limit ? 0
                                                              : (code < ComboBoxAufstarteinheit->count() ? code : -1));
    }
    for (std::size_t i = 0; i < c.userUnits.size(); ++i) {
        const UserUnitReading &unit = c.userUnits[i];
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
                userUnitChars[i][x]->setCurrentIndex(charListPosition(alphabet, count, (*unit.chars)[x]));
            }
        }
    }
}

void UnitsPage::showCompleteReading(int deviceType, const UnitConfigurationReading &c) {
    std::uint8_t minutes = c.minutes;
    if (minutes < kMinPowerDownMinutes) {
        minutes = kMinPowerDownMinutes;
    }
    EditAusschaltenNach->setText(QString::number(minutes));
    const std::uint8_t flags[3] = {c.lockFun1, c.lockFun2, c.lockFun3};
    for (std::size_t i = 0; i < 24; ++i) {
        flagBoxes[i]->setChecked((flags[i / 8] >> (i % 8)) & 1U);
    }
    const bool shown = deviceType != 9;
    for (QWidget *w : {static_cast<QWidget *>(GroupBox2), static_cast<QWidget *>(ComboBoxAufstarteinheit),
                       static_cast<QWidget *>(Label12), static_cast<QWidget *>(GroupBox3)}) {
        w->setVisible(shown);
    }
    if (!shown) {
        for (QCheckBox *box : userUnitInUse) {
            box->setChecked(false);
        }
    }
}

std::optional<UnitConfigurationWrite> UnitsPage::configurationToWrite(int deviceType, const QByteArray &alphabet,
                                                                      QString &error) {
    // Every value is taken from the page before the first exchange.
    UnitConfigurationWrite c;
    const int startIndex = ComboBoxAufstarteinheit->currentIndex();
    c.startUnit = static_cast<std::uint8_t>(startIndex < 0 ? 255 : startIndex);

    QString minutesText = EditAusschaltenNach->text();
    checkFloat(minutesText);
    EditAusschaltenNach->setText(minutesText);
    bool whole = false;
    const qlonglong minutesValue = minutesText.toLongLong(&whole);
    if (!whole || minutesValue > std::numeric_limits<std::int32_t>::max()) {
        error = QStringLiteral("Error PowerDown");
        return std::nullopt;
    }
    c.minutes =
        static_cast<std::uint8_t>(std::clamp<qlonglong>(minutesValue, kMinPowerDownMinutes, kMaxPowerDownMinutes));

    for (std::size_t bit = 0; bit < 8; ++bit) {
        c.lockFun2 |= static_cast<std::uint8_t>((flagBoxes[8 + bit]->isChecked() ? 1U : 0U) << bit);
        c.lockFun3 |= static_cast<std::uint8_t>((flagBoxes[16 + bit]->isChecked() ? 1U : 0U) << bit);
    }
    if (deviceType == 3 || deviceType == 5) {
        c.lockFun3 = 0;
    }
    for (std::size_t n = 0; n < kUserUnitCount; ++n) {
        if (userUnitInUse[n]->isChecked()) {
            const std::optional<float> factor = parseLocaleSingle(userUnitFactor[n]->text());
            if (!factor) {
                // A factor that is no 32-bit real would reach the gauge as garbage: nothing is sent.
                error = QStringLiteral("The factor of user unit %1 is not a number: \"%2\"")
                            .arg(n + 1)
                            .arg(userUnitFactor[n]->text());
                return std::nullopt;
            }
            c.factors[n] = *factor;
        } else {
            c.factors[n] = SingleFromBits(kUserUnitNotInUse);
        }
        for (std::size_t x = 0; x < 4; ++x) {
            c.chars[n][x] = charOfListPosition(alphabet, userUnitChars[n][x]->currentIndex());
        }
    }
    return c;
}

TarnConfiguration UnitsPage::tarnConfiguration(int deviceType, const QByteArray &alphabet) const {
    TarnConfiguration c;
    c.deviceType = deviceType;
    c.startIndex = ComboBoxAufstarteinheit->currentIndex();
    c.powerDown = EditAusschaltenNach->text();
    for (std::size_t i = 0; i < 24; ++i) {
        c.lockFun[i / 8] |= static_cast<std::int32_t>((flagBoxes[i]->isChecked() ? 1U : 0U) << (i % 8));
    }
    for (std::size_t n = 0; n < 5; ++n) {
        c.inUse[n] = userUnitInUse[n]->isChecked() ? 1 : 0;
        // An edit that holds no number (empty, a lone "-") is stored as 0.
        c.factor[n] = parseLocaleSingle(userUnitFactor[n]->text()).value_or(0.0F);
        for (std::size_t x = 0; x < 4; ++x) {
            const unsigned char b = charOfListPosition(alphabet, userUnitChars[n][x]->currentIndex());
            c.chars[n][x] = b == 0 ? std::string() : std::string(1, static_cast<char>(b));
        }
    }

    return c;
}

void UnitsPage::showTarnConfiguration(const TarnConfiguration &c, const QByteArray &alphabet, int count) {
    ComboBoxAufstarteinheit->setCurrentIndex(
        c.startIndex >= 0 && c.startIndex < ComboBoxAufstarteinheit->count() ? c.startIndex : -1);
    EditAusschaltenNach->setText(c.powerDown);
    for (std::size_t i = 0; i < 24; ++i) {
        flagBoxes[i]->setChecked((c.lockFun[i / 8] >> (i % 8)) & 1);
    }
    for (std::size_t n = 0; n < 5; ++n) {
        userUnitInUse[n]->setChecked((c.inUse[n] & 0xFF) != 0);
        userUnitFactor[n]->setText(formatFixed(c.factor[n], 5));
        for (std::size_t x = 0; x < 4; ++x) {
            const QByteArray stored = QByteArray::fromStdString(c.chars[n][x]);
            // The first place where the stored text occurs in the alphabet; absent or empty: the last entry.
            int p = stored.isEmpty() ? 0 : static_cast<int>(alphabet.indexOf(stored)) + 1;
            if (p < 1 || p > count) {
                p = count;
            }
            userUnitChars[n][x]->setCurrentIndex(p - 1);
        }
    }
}

void UnitsPage::setWriteEnabled(bool enabled) {
    WriteButton->setEnabled(enabled);
}

void UnitsPage::checkFloat(QString &text) {
    QString kept;
    bool separatorSeen = false;
    for (const QChar c : text) {
        if (c >= QChar('0') && c <= QChar('9')) {
            kept += c;
        } else if ((c == QChar(',') || c == QChar('.')) && !separatorSeen) {
            kept += decimalSeparator();
            separatorSeen = true;
        }
    }
    text = kept.isEmpty() ? QStringLiteral("0") : kept;
}

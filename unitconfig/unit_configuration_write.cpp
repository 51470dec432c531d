// Writing the Units page to the gauge.
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <limits>

#include "buslink/big_endian.h"
#include "buslink/device_data_map.h"
#include "unitconfig/user_char_sets.h"
#include "window/host.h"
#include "gauge/number_format.h"
#include "window/tform1.h"

namespace {

// The minutes travel in a single byte, so this is the largest value that survives the cast.
constexpr int kMaxPowerDownMinutes = 255;

}  // namespace

// Filters the text in place: digits and the first separator stay, the separator in its local form,
// and the rest is dropped. "-3" becomes "3", "1.2.5" becomes 1.25 with the local separator, and a
// text with nothing usable becomes "0".
void TForm1::CheckFloat(QString &text) {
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

void TForm1::WriteButtonClick() {
    const HandlerScope scope(*this);
    // Kept before IdentifyDevice, because DeviceType afterwards describes the gauge now connected.
    // Values entered for one type are thus not written to another.
    const std::uint8_t expectedType = DeviceType;
    BeginCommand();
    WriteButton->setEnabled(false);
    OpenPort();
    if (!IdentifyDevice()) {
        ShowStatusError();
    } else if (DeviceType != expectedType) {
        env_.host->showMessage(QStringLiteral("Error: Device changed"));
    } else if (WriteUnitConfiguration()) {
        ShowStatusReady();
        if (DeviceType == 1 || DeviceType == 2) {
            env_.host->showMessage(QStringLiteral("Make Power-On-Reset to activate the changes"));
        }
    } else {
        ShowStatusError();
    }
    ClosePort();
    EndCommand();
    WriteButton->setEnabled(true);
    // Runs after success and failure alike, and only once the port is closed and the command
    // ended.
    ReadButtonClick();
}

// Collects the whole page into one structure and sends it in a single call. Each false return has
// already shown its message, so the caller only sets the status.
bool TForm1::WriteUnitConfiguration() {
    // Every value is taken from the page before the first exchange.
    const int startIndex = ComboBoxAufstarteinheit->currentIndex();
    // With no unit selected, the index -1 is sent as 255.
    const auto startUnit = static_cast<std::uint8_t>(startIndex < 0 ? 255 : startIndex);

    QString minutesText = EditAusschaltenNach->text();
    CheckFloat(minutesText);
    EditAusschaltenNach->setText(minutesText);
    bool whole = false;
    // Only a whole number passes: a text with a separator, such as 2.5, fails here, as does one
    // too long for 64 bits.
    const qlonglong minutesValue = minutesText.toLongLong(&whole);
    if (!whole || minutesValue > std::numeric_limits<std::int32_t>::max()) {
        env_.host->showMessage(QStringLiteral("Error PowerDown"));
        return false;
    }
    // Clamping comes before the narrowing: 300 becomes 255, where a bare cast would give 44.
    const auto minutes =
        static_cast<std::uint8_t>(std::clamp<qlonglong>(minutesValue, kMinPowerDownMinutes, kMaxPowerDownMinutes));

    std::uint8_t lockFun2 = 0;
    std::uint8_t lockFun3 = 0;
    // The reverse of the unpacking in ReadUnitConfiguration: boxes 8 and 10 checked give lockFun2
    // = 1 + 4 = 5. Boxes 0 to 7 are not collected.
    for (std::size_t bit = 0; bit < 8; ++bit) {
        lockFun2 |= static_cast<std::uint8_t>((flagBoxes[8 + bit]->isChecked() ? 1U : 0U) << bit);
        lockFun3 |= static_cast<std::uint8_t>((flagBoxes[16 + bit]->isChecked() ? 1U : 0U) << bit);
    }
    // These two types get 0 whatever the third column shows.
    if (DeviceType == 3 || DeviceType == 5) {
        lockFun3 = 0;
    }

    UnitConfigurationWrite c;
    c.startUnit = startUnit;
    c.minutes = minutes;
    c.lockFun2 = lockFun2;
    c.lockFun3 = lockFun3;
    for (std::size_t n = 0; n < kUserUnitCount; ++n) {
        // The factor text of an unchecked unit is not parsed, so leftovers in it cannot stop the
        // write.
        if (userUnitInUse[n]->isChecked()) {
            const std::optional<float> factor = parseLocaleSingle(userUnitFactor[n]->text());
            if (!factor) {
                // A factor that is no 32-bit real would reach the gauge as garbage: nothing is sent.
                env_.host->showMessage(QStringLiteral("The factor of user unit %1 is not a number: \"%2\"")
                                           .arg(n + 1)
                                           .arg(userUnitFactor[n]->text()));
                return false;
            }
            c.factors[n] = *factor;
        } else {
            // The marker is a bit pattern carried in a float, one of the two that the reading side
            // recognises as not in use.
            c.factors[n] = SingleFromBits(kUserUnitNotInUse);
        }
        for (std::size_t x = 0; x < 4; ++x) {
            // The index only means something in the alphabet the lists were last filled from.
            // Characters are collected for unchecked units too.
            c.chars[n][x] = charOfListPosition(UserCharSet, userUnitChars[n][x]->currentIndex());
        }
    }
    if (const std::optional<GaugeError> error = session().writeUnitConfiguration(DeviceType, c)) {
        env_.host->showMessage(error->message);
        return false;
    }
    return true;
}

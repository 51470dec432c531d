// Writing the Units page to the gauge.
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <limits>

#include "buslink/big_endian.h"
#include "buslink/bus_link.h"
#include "buslink/device_data_map.h"
#include "unitconfig/user_char_sets.h"
#include "window/bus_retry.h"
#include "window/host.h"
#include "window/number_format.h"
#include "window/tform1.h"

namespace {

constexpr int kMaxPowerDownMinutes = 255;

}  // namespace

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
    ReadButtonClick();
}

bool TForm1::WriteUnitConfiguration() {
    // Every value is taken from the page before the first exchange.
    const int startIndex = ComboBoxAufstarteinheit->currentIndex();
    const auto startUnit = static_cast<std::uint8_t>(startIndex < 0 ? 255 : startIndex);

    QString minutesText = EditAusschaltenNach->text();
    CheckFloat(minutesText);
    EditAusschaltenNach->setText(minutesText);
    bool whole = false;
    const qlonglong minutesValue = minutesText.toLongLong(&whole);
    if (!whole || minutesValue > std::numeric_limits<std::int32_t>::max()) {
        env_.host->showMessage(QStringLiteral("Error PowerDown"));
        return false;
    }
    const auto minutes =
        static_cast<std::uint8_t>(std::clamp<qlonglong>(minutesValue, kMinPowerDownMinutes, kMaxPowerDownMinutes));

    std::uint8_t lockFun2 = 0;
    std::uint8_t lockFun3 = 0;
    for (std::size_t bit = 0; bit < 8; ++bit) {
        lockFun2 |= static_cast<std::uint8_t>((flagBoxes[8 + bit]->isChecked() ? 1U : 0U) << bit);
        lockFun3 |= static_cast<std::uint8_t>((flagBoxes[16 + bit]->isChecked() ? 1U : 0U) << bit);
    }
    if (DeviceType == 3 || DeviceType == 5) {
        lockFun3 = 0;
    }

    std::array<float, kUserUnitCount> factors{};
    std::array<std::array<std::uint8_t, 4>, kUserUnitCount> chars{};
    for (std::size_t n = 0; n < kUserUnitCount; ++n) {
        if (userUnitInUse[n]->isChecked()) {
            const std::optional<float> factor = parseLocaleSingle(userUnitFactor[n]->text());
            if (!factor) {
                // A factor that is no 32-bit real would reach the gauge as garbage: nothing is sent.
                env_.host->showMessage(QStringLiteral("The factor of user unit %1 is not a number: \"%2\"")
                                           .arg(n + 1)
                                           .arg(userUnitFactor[n]->text()));
                return false;
            }
            factors[n] = *factor;
        } else {
            factors[n] = SingleFromBits(kUserUnitNotInUse);
        }
        for (std::size_t c = 0; c < 4; ++c) {
            chars[n][c] = charOfListPosition(UserCharSet, userUnitChars[n][c]->currentIndex());
        }
    }

    const std::uint8_t a = busAddressByte();
    auto writeIndex = [&](std::uint8_t index, std::uint8_t d1, std::uint8_t d2, std::uint8_t d3, std::uint8_t d4,
                          std::uint8_t d5) {
        const BusResult r = callTwice([&] { return bus().BusF101(a, index, d1, d2, d3, d4, d5); });
        if (r != 0) {
            env_.host->showMessage(QStringLiteral("Communication-Error.  N\u00B0 101  Code ") + QString::number(r));
        }
        return r == 0;
    };
    auto writeFactor = [&](std::size_t n) {
        const BusResult r =
            callTwice([&] { return bus().BusF31(a, Coefficient::userUnitFactor(static_cast<int>(n + 1)), factors[n]); });
        if (r != 0) {
            env_.host->showMessage(QStringLiteral("Communication-Error.  N\u00B0 31  Code ") + QString::number(r));
        }
        return r == 0;
    };

    if (DeviceType == 1 || DeviceType == 2) {
        IncrementProgressbar(1);
        if (!writeIndex(ConfigIndex::DisplayShort, startUnit, lockFun2, 0, 0, minutes)) {
            return false;
        }
    } else if (DeviceType != 7 && DeviceType != 9 && DeviceType >= 3 && DeviceType <= 12) {
        IncrementProgressbar(1);
        if (!writeIndex(ConfigIndex::Display, startUnit, lockFun2, lockFun3, 0, minutes)) {
            return false;
        }
    }
    // The characters of user units 1 and 4 are written without a progress step of their own.
    for (std::size_t n = 0; n < kUserUnitCount; ++n) {
        IncrementProgressbar(1);
        if (!writeFactor(n)) {
            return false;
        }
        if (n != 0 && n != 3) {
            IncrementProgressbar(1);
        }
        const auto &c = chars[n];
        if (!writeIndex(ConfigIndex::userUnitChars(static_cast<int>(n + 1)), c[0], c[1], c[2], c[3], 0)) {
            return false;
        }
    }
    return true;
}

/*
 * Converts the Units form from a gauge reading, into a configuration to write, and to and from a
 * TarnConfiguration. For a reading, prepareReading comes first because it sets startCount, against
 * which showReading checks the start-up unit; showCompleteReading follows once everything has
 * arrived, and formOfReading chains the three. Characters are held as positions in an alphabet, so
 * a form has to be read out with the same alphabet it was filled with.
 */
#include "gauge/units_form.h"

#include <algorithm>
#include <limits>

#include "buslink/big_endian.h"
#include "buslink/device_data_map.h"
#include "gauge/number_format.h"
#include "gauge/units_profile.h"
#include "gauge/user_char_sets.h"

namespace {

// Either bit pattern read from a gauge means not in use; when writing, only kUserUnitNotInUse is
// sent.
bool isFactorNotInUse(std::uint32_t bits) {
    return bits == kUserUnitNotInUse || bits == kUserUnitNotInUseAlt;
}

// The delay is sent as a single byte.
constexpr int kMaxPowerDownMinutes = 255;

}  // namespace

// Signs and letters are dropped, not refused: "-5" becomes "5", "abc" becomes "0", and "1.2.3"
// becomes 1.23 with the locale's separator. A lone separator survives, so the result need not be a
// number.
void checkFloat(QString &text) {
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

// The power-down text, the flags and the in-use boxes are left as they were; they change only when
// the reading delivers them.
void prepareReading(UnitsForm &form, int deviceType) {
    for (QString &factor : form.factorText) {
        factor.clear();
    }
    for (auto &row : form.charPosition) {
        row.fill(-1);
    }
    form.startCount = static_cast<int>(startupUnitsOf(deviceType).size());
    form.startIndex = -1;
}

void showReading(UnitsForm &form, int deviceType, const UnitConfigurationReading &c, const QByteArray &alphabet,
                 int count) {
    // Device type 6 lists 3 units and has the limit 13: code 2 selects the third entry, code 5
    // selects none, and code 20 falls back to the first.
    if (c.startCode) {
        // A code beyond the gauge's units shows the first; one beyond the list shows none.
        const int limit = deviceType == 1 || deviceType == 2 ? 6 : 13;
        const int code = *c.startCode;
        form.startIndex = code > limit ? 0 : (code < form.startCount ? code : -1);
    }
    for (std::size_t i = 0; i < c.userUnits.size(); ++i) {
        const UserUnitReading &unit = c.userUnits[i];
        if (unit.factor) {
            // A marker is no factor to display, so the text is emptied and the box cleared. If the
            // factor was not read at all, the box keeps its state.
            if (isFactorNotInUse(SingleBits(*unit.factor))) {
                form.inUse[i] = false;
                form.factorText[i].clear();
            } else {
                form.factorText[i] = formatFixed(*unit.factor, 5);
                form.inUse[i] = true;
            }
        }
        if (unit.chars) {
            for (std::size_t x = 0; x < 4; ++x) {
                form.charPosition[i][x] = charListPosition(alphabet, count, (*unit.chars)[x]);
            }
        }
    }
}

void showCompleteReading(UnitsForm &form, int deviceType, const UnitConfigurationReading &c) {
    // Minutes and flags, unlike the factors and characters, carry no sign of whether they were
    // read. That is why they are shown only after a complete reading.
    form.powerDown = QString::number(std::max<int>(c.minutes, kMinPowerDownMinutes));
    form.flags = {c.lockFun1, c.lockFun2, c.lockFun3};
    if (deviceType == 9) {
        // Has to come after showReading, which sets these boxes from the factors.
        form.inUse.fill(false);  // the type shows no user units
    }
}

UnitsForm formOfReading(int deviceType, const UnitConfigurationReading &c) {
    const CharAlphabet &alphabet = alphabetOf(deviceType);
    UnitsForm form;
    prepareReading(form, deviceType);
    showReading(form, deviceType, c, alphabet.bytes, alphabet.count);
    showCompleteReading(form, deviceType, c);
    return form;
}

// Changes the form even when it refuses, as the cleaned power-down text stays in it.
std::optional<UnitConfigurationWrite> configurationToWrite(UnitsForm &form, int deviceType, const QByteArray &alphabet,
                                                           QString &error) {
    // Every value is taken from the form before the first exchange.
    UnitConfigurationWrite c;
    // 255 tells the gauge that no start-up unit is selected.
    c.startUnit = static_cast<std::uint8_t>(form.startIndex < 0 ? 255 : form.startIndex);

    checkFloat(form.powerDown);
    bool whole = false;
    const qlonglong minutesValue = form.powerDown.toLongLong(&whole);
    // A text like "12,5" keeps its separator and is refused here. The size check comes before the
    // clamp, so 300 is sent as 255 while 5000000000 is an error.
    if (!whole || minutesValue > std::numeric_limits<std::int32_t>::max()) {
        error = QStringLiteral("Error PowerDown");
        return std::nullopt;
    }
    c.minutes =
        static_cast<std::uint8_t>(std::clamp<qlonglong>(minutesValue, kMinPowerDownMinutes, kMaxPowerDownMinutes));
    c.lockFun2 = form.flags[1];
    // Types 3 and 5 get 0 in the third flag byte whatever the form holds.
    c.lockFun3 = deviceType == 3 || deviceType == 5 ? 0 : form.flags[2];
    for (std::size_t n = 0; n < kUserUnitCount; ++n) {
        if (form.inUse[n]) {
            const std::optional<float> factor = parseLocaleSingle(form.factorText[n]);
            if (!factor) {
                // A factor that is no 32-bit real would reach the gauge as garbage: nothing is sent.
                error = QStringLiteral("The factor of user unit %1 is not a number: \"%2\"")
                            .arg(n + 1)
                            .arg(form.factorText[n]);
                return std::nullopt;
            }
            c.factors[n] = *factor;
        } else {
            // The text of a unit not in use is never parsed, so leftovers in it cannot block the
            // write.
            c.factors[n] = SingleFromBits(kUserUnitNotInUse);
        }
        for (std::size_t x = 0; x < 4; ++x) {
            c.chars[n][x] = charOfListPosition(alphabet, form.charPosition[n][x]);
        }
    }
    return c;
}

// Saving does not refuse anything: the power-down text goes in as typed, and the start index may
// be -1.
TarnConfiguration tarnConfiguration(const UnitsForm &form, int deviceType, const QByteArray &alphabet) {
    TarnConfiguration c;
    c.deviceType = deviceType;
    c.startIndex = form.startIndex;
    c.powerDown = form.powerDown;
    for (std::size_t i = 0; i < 3; ++i) {
        c.lockFun[i] = form.flags[i];
    }
    for (std::size_t n = 0; n < 5; ++n) {
        c.inUse[n] = form.inUse[n] ? 1 : 0;
        // A factor text that holds no number (empty, a lone "-") is stored as 0.
        c.factor[n] = parseLocaleSingle(form.factorText[n]).value_or(0.0F);
        for (std::size_t x = 0; x < 4; ++x) {
            const unsigned char b = charOfListPosition(alphabet, form.charPosition[n][x]);
            // Byte 0 marks the end of the label and is stored as an empty string rather than as a
            // one-byte string holding zero.
            c.chars[n][x] = b == 0 ? std::string() : std::string(1, static_cast<char>(b));
        }
    }
    return c;
}

void showTarnConfiguration(UnitsForm &form, const TarnConfiguration &c, const QByteArray &alphabet, int count) {
    // Relies on startCount already matching the device type of the file; a position outside that
    // list selects nothing.
    form.startIndex = c.startIndex >= 0 && c.startIndex < form.startCount ? c.startIndex : -1;
    form.powerDown = c.powerDown;
    for (std::size_t i = 0; i < 3; ++i) {
        form.flags[i] = static_cast<std::uint8_t>(c.lockFun[i] & 0xFF);
    }
    for (std::size_t n = 0; n < 5; ++n) {
        // Only the low byte counts: 1 is in use, 256 is not.
        form.inUse[n] = (c.inUse[n] & 0xFF) != 0;
        form.factorText[n] = formatFixed(c.factor[n], 5);
        for (std::size_t x = 0; x < 4; ++x) {
            const QByteArray stored = QByteArray::fromStdString(c.chars[n][x]);
            // The first place where the stored text occurs in the alphabet; absent or empty: the last entry.
            int p = stored.isEmpty() ? 0 : static_cast<int>(alphabet.indexOf(stored)) + 1;
            // p counts from 1, and a failed search gives -1 + 1 = 0. Both 0 and a match beyond the
            // first count entries are turned into count, so the position stored is count - 1; a
            // match at the very start gives p = 1 and position 0.
            if (p < 1 || p > count) {
                p = count;
            }
            form.charPosition[n][x] = p - 1;
        }
    }
}

const CharAlphabet &alphabetOf(int deviceType) {
    return deviceType == 10 ? extendedAlphabet() : standardAlphabet();
}

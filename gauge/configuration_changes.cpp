#include "gauge/configuration_changes.h"

#include "buslink/big_endian.h"
#include "buslink/device_data_map.h"
#include "gauge/display_memory.h"
#include "gauge/number_format.h"
#include "gauge/units_profile.h"
#include "gauge/user_char_sets.h"

namespace {

// Which fields a Write sends and a reading gives back unchanged, by device type.
struct ComparedFields {
    bool display;   // start-up unit, power-down minutes
    bool lockFun2;  // the units column of "Enabled units"
    bool lockFun3;  // the third column
};

ComparedFields comparedFields(int deviceType) {
    switch (deviceType) {
        case 1:
        case 2:
        case 3:
        case 5:
        case 6:
            return {true, true, false};  // the third column is not written, or read from another index
        case 4:
        case 8:
        case 10:
            return {true, true, true};
        case 11:
        case 12:
            return {true, false, false};  // a reading shows every unit enabled
        default:
            return {false, false, false};  // 7, 9: the user units only
    }
}

QString startupUnitName(int deviceType, std::uint8_t code) {
    if (code == 255) {
        return QStringLiteral("none");
    }
    const QStringList &units = startupUnitsOf(deviceType);
    return code < units.size() ? units[code] : QStringLiteral("code %1").arg(code);
}

bool notInUse(float factor) {
    const std::uint32_t bits = SingleBits(factor);
    return bits == kUserUnitNotInUse || bits == kUserUnitNotInUseAlt;
}

// The characters of a label, separated by blanks: a blank character shows as an open box, the byte 0 (no
// character) as nothing.
QString charsText(const std::array<std::uint8_t, 4> &chars) {
    QStringList shown;
    for (const std::uint8_t b : chars) {
        if (b == ' ') {
            shown << QStringLiteral("\u2423");
        } else if (b != 0) {
            shown << charItemText(b);
        }
    }
    return shown.join(QChar(' '));
}

// withChars: also the characters of a unit not in use; precise: the factor with all its digits.
QString userUnitText(float factor, const std::array<std::uint8_t, 4> &chars, bool withChars, bool precise) {
    if (notInUse(factor)) {
        return (QStringLiteral("not in use ") + (withChars ? charsText(chars) : QString())).trimmed();
    }
    return ((precise ? formatGeneral15(factor) : formatFixed(factor, 5)) + QChar(' ') + charsText(chars)).trimmed();
}

void describeFlags(QStringList &changes, const FlagCaptions &captions, int column, std::uint8_t from, std::uint8_t to) {
    for (int bit = 0; bit < 8; ++bit) {
        const bool was = (from >> bit) & 1U;
        const bool is = (to >> bit) & 1U;
        if (was == is) {
            continue;
        }
        const QString caption = QString::fromLatin1(captions[static_cast<std::size_t>(bit)]);
        const QString name = caption.isEmpty() ? QStringLiteral("column %1 bit %2").arg(column).arg(bit) : caption;
        changes << QStringLiteral("Enabled units, %1: %2 -> %3")
                       .arg(name, was ? QStringLiteral("on") : QStringLiteral("off"),
                            is ? QStringLiteral("on") : QStringLiteral("off"));
    }
}

}  // namespace

UnitConfigurationWrite heldConfiguration(const UnitConfigurationReading &c) {
    UnitConfigurationWrite held;
    held.startUnit = c.startCode.value_or(255);
    held.minutes = c.minutes;
    held.lockFun2 = c.lockFun2;
    held.lockFun3 = c.lockFun3;
    for (std::size_t n = 0; n < held.factors.size(); ++n) {
        held.factors[n] = c.userUnits[n].factor.value_or(SingleFromBits(kUserUnitNotInUse));
        held.chars[n] = c.userUnits[n].chars.value_or(std::array<std::uint8_t, 4>{});
    }
    return held;
}

QStringList describeChanges(int deviceType, const UnitConfigurationWrite &from, const UnitConfigurationWrite &to) {
    QStringList changes;
    const ComparedFields fields = comparedFields(deviceType);
    const UnitsProfile &profile = unitsProfileOf(deviceType);
    if (fields.display && from.startUnit != to.startUnit) {
        changes << QStringLiteral("Startup unit: %1 -> %2")
                       .arg(startupUnitName(deviceType, from.startUnit), startupUnitName(deviceType, to.startUnit));
    }
    if (fields.display && from.minutes != to.minutes) {
        changes << QStringLiteral("Power down after: %1 min -> %2 min").arg(from.minutes).arg(to.minutes);
    }
    if (fields.lockFun2) {
        describeFlags(changes, *profile.columns[1], 2, from.lockFun2, to.lockFun2);
    }
    if (fields.lockFun3) {
        describeFlags(changes, *profile.columns[2], 3, from.lockFun3, to.lockFun3);
    }
    for (std::size_t n = 0; n < from.factors.size(); ++n) {
        const bool bothUnused = notInUse(from.factors[n]) && notInUse(to.factors[n]);
        const bool factorChanged = !bothUnused && SingleBits(from.factors[n]) != SingleBits(to.factors[n]);
        if (!factorChanged && from.chars[n] == to.chars[n]) {
            continue;
        }
        // Two units not in use differ only in their characters: those are named then. Factors that look the same
        // with five decimals are shown with all their digits.
        const bool precise = factorChanged && !notInUse(from.factors[n]) && !notInUse(to.factors[n]) &&
                             formatFixed(from.factors[n], 5) == formatFixed(to.factors[n], 5);
        changes << QStringLiteral("User unit %1: %2 -> %3")
                       .arg(n + 1)
                       .arg(userUnitText(from.factors[n], from.chars[n], bothUnused, precise),
                            userUnitText(to.factors[n], to.chars[n], bothUnused, precise));
    }
    return changes;
}

QStringList describeMemoryChanges(int deviceType, const GaugeMemory &held, const GaugeMemory &written) {
    GaugeMemory after = written;
    after.indexes.insert(held.indexes.begin(), held.indexes.end());  // keeps what `written` has
    after.coefficients.insert(held.coefficients.begin(), held.coefficients.end());
    QStringList changes = describeChanges(deviceType, heldConfiguration(unitConfigurationOf(deviceType, held)),
                                          heldConfiguration(unitConfigurationOf(deviceType, after)));
    // Bytes the words do not show are named as bytes: the display index's other bytes, the fifth byte of a
    // label, the other "not in use" pattern.
    const ComparedFields fields = comparedFields(deviceType);
    GaugeMemory unshownBefore, unshownAfter;
    for (const auto &[index, bytes] : written.indexes) {
        const auto it = held.indexes.find(index);
        if (it == held.indexes.end()) {
            continue;
        }
        std::array<bool, 5> shown{};
        if (index == ConfigIndex::Display || index == ConfigIndex::DisplayShort) {
            shown = {fields.display, fields.lockFun2, fields.lockFun3 && index == ConfigIndex::Display, false,
                     fields.display};
        } else if (index >= ConfigIndex::userUnitChars(1) && index <= ConfigIndex::userUnitChars(kUserUnitCount)) {
            shown = {true, true, true, true, false};
        }
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            if (!shown[i] && bytes[i] != it->second[i]) {
                unshownBefore.indexes.insert(*it);
                unshownAfter.indexes[index] = bytes;
                break;
            }
        }
    }
    for (const auto &[number, bits] : written.coefficients) {
        const auto it = held.coefficients.find(number);
        if (it != held.coefficients.end() && it->second != bits && notInUse(SingleFromBits(bits)) &&
            notInUse(SingleFromBits(it->second))) {
            unshownBefore.coefficients.insert(*it);
            unshownAfter.coefficients[number] = bits;
        }
    }
    return changes + memoryDifferences(unshownBefore, unshownAfter);
}

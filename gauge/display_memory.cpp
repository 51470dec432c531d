/*
 * Translates between the bytes a gauge holds for its display setup and the fields the program
 * works with. The device type picks the short layout, the full layout or none, and the user units
 * are handled for every type. A reading requests the addresses listed here, and the answers
 * gathered in a GaugeMemory are then decoded; a Write goes the other way, from fields to bytes.
 * The functions share no state, but the address list and the decoder must agree on which index
 * belongs to which type.
 */
#include "gauge/display_memory.h"

#include "buslink/big_endian.h"
#include "buslink/device_data_map.h"

namespace {

bool hasShortDisplay(int deviceType) {
    return deviceType == 1 || deviceType == 2;
}
// Types 7 and 9 have no start-up unit, power-down delay or flag bytes.
bool hasDisplay(int deviceType) {
    return deviceType >= 3 && deviceType <= 12 && deviceType != 7 && deviceType != 9;
}

QString bytesText(const std::array<std::uint8_t, 5> &bytes) {
    QStringList parts;
    for (const std::uint8_t b : bytes) {
        parts << QStringLiteral("%1").arg(b, 2, 16, QLatin1Char('0')).toUpper();
    }
    return parts.join(QLatin1Char(' '));
}

QString bitsText(std::uint32_t bits) {
    return QStringLiteral("%1").arg(bits, 8, 16, QLatin1Char('0')).toUpper();
}

}  // namespace

// Type 8 yields Flags, Display and LeakStopTime before the user units; type 7 matches neither
// layout and yields the user units alone.
std::vector<MemoryAddress> unitConfigurationAddresses(int deviceType) {
    std::vector<MemoryAddress> addresses;
    if (hasShortDisplay(deviceType)) {
        addresses = {{MemoryAddress::Index, ConfigIndex::FlagsShort},
                     {MemoryAddress::Index, ConfigIndex::DisplayShort}};
    } else if (hasDisplay(deviceType)) {
        addresses = {{MemoryAddress::Index, ConfigIndex::Flags}, {MemoryAddress::Index, ConfigIndex::Display}};
    }
    if (deviceType == 8) {
        addresses.push_back({MemoryAddress::Index, ConfigIndex::LeakStopTime});
    }
    for (int n = 1; n <= kUserUnitCount; ++n) {
        addresses.push_back({MemoryAddress::Coefficient, Coefficient::userUnitFactor(n)});
        addresses.push_back({MemoryAddress::Index, ConfigIndex::userUnitChars(n)});
    }
    return addresses;
}

UnitConfigurationReading unitConfigurationOf(int deviceType, const GaugeMemory &memory) {
    UnitConfigurationReading c;
    c.memory = memory;
    // Gives a null pointer for an index that was not answered, so each block below leaves its
    // fields at their defaults instead of decoding absent bytes.
    const auto index = [&](int number) {
        const auto it = memory.indexes.find(number);
        return it == memory.indexes.end() ? nullptr : &it->second;
    };
    if (hasShortDisplay(deviceType)) {
        if (const auto *flags = index(ConfigIndex::FlagsShort)) {
            c.lockFun1 = (*flags)[0];
            c.lockFun3 = (*flags)[1];
        }
        if (const auto *display = index(ConfigIndex::DisplayShort)) {
            c.startCode = (*display)[0];
            c.lockFun2 = (*display)[1];
            c.minutes = (*display)[4];
            // Type 1 discards what flags byte 1 put into lockFun3 above, so this must stay after
            // the flags block.
            if (deviceType == 1) {
                c.lockFun3 = 0;
            }
        }
    } else if (hasDisplay(deviceType)) {
        // Kept beyond its own test because type 6 needs flags byte 1 again below.
        const auto *flags = index(ConfigIndex::Flags);
        if (flags) {
            c.lockFun1 = (*flags)[0];
        }
        if (const auto *display = index(ConfigIndex::Display)) {
            c.startCode = (*display)[0];
            c.lockFun2 = (*display)[1];
            c.lockFun3 = (*display)[2];
            c.minutes = (*display)[4];
            // Some types override what the display bytes say. For type 11 the bytes 00 7F 1F 00 14
            // give startCode 0 and minutes 20, but both lock fields become FF.
            if (deviceType == 11 || deviceType == 12) {
                c.lockFun2 = 0xFF;
                c.lockFun3 = 0xFF;
            } else if (deviceType == 6) {
                c.lockFun3 = flags ? (*flags)[1] : 0;  // the pressure-switch flags
            } else if (deviceType == 3 || deviceType == 5) {
                c.lockFun3 = 0;
            }
        }
    }
    if (deviceType == 8) {
        if (const auto *leak = index(ConfigIndex::LeakStopTime)) {
            // High byte first: 01 2C gives 1 * 256 + 44 = 300 seconds. The other three bytes are
            // not used.
            c.leakStopSeconds = (*leak)[0] * 256 + (*leak)[1];
        }
    }
    for (int n = 1; n <= kUserUnitCount; ++n) {
        // Units are numbered from 1 and the array from 0. Factor and characters are looked up
        // separately, so a unit can end up with just one of them.
        UserUnitReading &unit = c.userUnits[static_cast<std::size_t>(n - 1)];
        if (const auto it = memory.coefficients.find(Coefficient::userUnitFactor(n)); it != memory.coefficients.end()) {
            unit.factor = SingleFromBits(it->second);
        }
        if (const auto *chars = index(ConfigIndex::userUnitChars(n))) {
            unit.chars = std::array<std::uint8_t, 4>{(*chars)[0], (*chars)[1], (*chars)[2], (*chars)[3]};
        }
    }
    return c;
}

// Flags and leak stop time are not part of the result, so comparing it with a full reading shows
// them as not held on this side.
GaugeMemory displayMemoryOf(int deviceType, const UnitConfigurationWrite &c) {
    GaugeMemory m;
    if (hasShortDisplay(deviceType)) {
        // The short layout has no place for lockFun3: its third byte is sent as 0, where the full
        // layout carries that field.
        m.indexes[ConfigIndex::DisplayShort] = {c.startUnit, c.lockFun2, 0, 0, c.minutes};
    } else if (hasDisplay(deviceType)) {
        m.indexes[ConfigIndex::Display] = {c.startUnit, c.lockFun2, c.lockFun3, 0, c.minutes};
    }
    for (std::size_t n = 0; n < kUserUnitCount; ++n) {
        const int unit = static_cast<int>(n + 1);
        m.coefficients[Coefficient::userUnitFactor(unit)] = SingleBits(c.factors[n]);
        const auto &chars = c.chars[n];
        // An index holds five bytes and a unit has four characters, so the last byte is filled
        // with 0; the decoder ignores it.
        m.indexes[ConfigIndex::userUnitChars(unit)] = {chars[0], chars[1], chars[2], chars[3], 0};
    }
    return m;
}

// An empty list means that `to` holds every address of `from` with equal content. Addresses found
// only in `to` give no line; swap the arguments to see those.
QStringList memoryDifferences(const GaugeMemory &from, const GaugeMemory &to) {
    const QString notHeld = QStringLiteral("(not held)");
    QStringList lines;
    for (const auto &[number, bytes] : from.indexes) {
        const auto it = to.indexes.find(number);
        if (it == to.indexes.end() || it->second != bytes) {
            lines << QStringLiteral("index %1: %2 -> %3")
                         .arg(number)
                         .arg(bytesText(bytes), it == to.indexes.end() ? notHeld : bytesText(it->second));
        }
    }
    for (const auto &[number, bits] : from.coefficients) {
        const auto it = to.coefficients.find(number);
        // Reals are compared as bit patterns, so even a difference in the last bit, or between 0
        // and -0, is reported.
        if (it == to.coefficients.end() || it->second != bits) {
            lines << QStringLiteral("coefficient %1: %2 -> %3")
                         .arg(number)
                         .arg(bitsText(bits), it == to.coefficients.end() ? notHeld : bitsText(it->second));
        }
    }
    return lines;
}

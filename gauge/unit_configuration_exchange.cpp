// Reading and writing the display configuration: start-up unit, power-down delay, flag bytes, user units.
#include "buslink/big_endian.h"
#include "buslink/device_data_map.h"
#include "gauge/display_memory.h"
#include "gauge/error_messages.h"
#include "gauge/gauge_session.h"

namespace {

GaugeError failure(BusResult code, QString step, const char *function) {
    return {code, std::move(step), withCode(communicationError(function), code)};
}

}  // namespace

// Stops at the first address that fails and still decodes what came before it, so the result can
// be partial. If the third address fails, the first two are in the memory and error is set;
// callers have to check error before relying on the whole.
UnitConfigurationReading GaugeSession::readUnitConfigurationUnrecorded(int deviceType) {
    GaugeMemory memory;
    std::optional<GaugeError> error;
    for (const MemoryAddress &address : unitConfigurationAddresses(deviceType)) {
        step();
        if ((error = readAddress(address, memory))) {
            break;
        }
    }
    UnitConfigurationReading c = unitConfigurationOf(deviceType, memory);
    c.error = error;
    return c;
}

// Coefficients are read as one real with F30, any other kind as five bytes with F100. The memory
// gets an entry only after the exchange succeeded, so an entry that exists was really read.
std::optional<GaugeError> GaugeSession::readAddress(const MemoryAddress &address, GaugeMemory &memory) {
    const std::uint8_t a = kDeviceBusAddress;
    const auto number = static_cast<std::uint8_t>(address.number);
    if (address.kind == MemoryAddress::Coefficient) {
        float value = 0.0F;
        const BusResult r = twice([&] { return link_.BusF30(a, number, value); });
        if (r != 0) {
            return failure(r, QStringLiteral("F30 coefficient %1").arg(number), "30");
        }
        // Kept as raw bits, so that markers such as the one for a unit not in use can be compared
        // exactly.
        memory.coefficients[number] = SingleBits(value);
        return std::nullopt;
    }
    std::uint8_t d[5] = {};
    const BusResult r = twice([&] { return link_.BusF100(a, number, d[0], d[1], d[2], d[3], d[4]); });
    if (r != 0) {
        return failure(r, QStringLiteral("F100 index %1").arg(number), "100");
    }
    memory.indexes[number] = {d[0], d[1], d[2], d[3], d[4]};
    return std::nullopt;
}

std::optional<GaugeError> GaugeSession::writeUnitConfigurationUnrecorded(int deviceType,
                                                                         const UnitConfigurationWrite &c) {
    return writeDisplayMemoryUnrecorded(deviceType, displayMemoryOf(deviceType, c));
}

// Asks for permission before the first exchange, so a declined change sends nothing. After that it
// writes the display entry, then factor and characters unit by unit, and ends at the first
// failure. What was written up to then stays in the gauge; nothing is rolled back here.
std::optional<GaugeError> GaugeSession::writeDisplayMemoryUnrecorded(int deviceType, const GaugeMemory &memory) {
    GaugeChange change{BackupItem::Display, {}, memory};
    if (!mayChange(change)) {
        return declined();
    }
    const std::uint8_t a = kDeviceBusAddress;
    std::optional<GaugeError> error;
    // True means carry on, not written: an index absent from the memory is skipped and counts as
    // success. That lets a memory holding only some entries be written. writeFactor follows the
    // same rule.
    const auto writeIndex = [&](std::uint8_t index) {
        const auto it = memory.indexes.find(index);
        if (it == memory.indexes.end()) {
            return true;
        }
        const auto &d = it->second;
        const BusResult r = twice([&] { return link_.BusF101(a, index, d[0], d[1], d[2], d[3], d[4]); });
        if (r != 0) {
            error = failure(r, QStringLiteral("F101 index %1").arg(index), "101");
        }
        return r == 0;
    };
    const auto writeFactor = [&](std::uint8_t number) {
        const auto it = memory.coefficients.find(number);
        if (it == memory.coefficients.end()) {
            return true;
        }
        const BusResult r = twice([&] { return link_.BusF31(a, number, SingleFromBits(it->second)); });
        if (r != 0) {
            error = failure(r, QStringLiteral("F31 coefficient %1").arg(number), "31");
        }
        return r == 0;
    };

    // Device types 1 and 2 have their display entry under another index than the rest.
    const auto display = deviceType == 1 || deviceType == 2 ? ConfigIndex::DisplayShort : ConfigIndex::Display;
    if (memory.indexes.count(display) != 0) {
        step();
        if (!writeIndex(display)) {
            return error;
        }
    }
    // The characters of user units 1 and 4 are written without a progress step of their own.
    for (int n = 1; n <= kUserUnitCount; ++n) {
        // Steps are counted here even for entries the memory lacks. With five user units the loop
        // makes 8 steps, five for the factors and three for the characters of units 2, 3 and 5;
        // the display entry above adds one when present.
        step();
        if (!writeFactor(Coefficient::userUnitFactor(n))) {
            return error;
        }
        if (n != 1 && n != 4) {
            step();
        }
        if (!writeIndex(ConfigIndex::userUnitChars(n))) {
            return error;
        }
    }
    return std::nullopt;
}

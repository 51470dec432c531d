// Reading and writing the display configuration: start-up unit, power-down delay, flag bytes, user units.
#include "buslink/big_endian.h"
#include "buslink/device_data_map.h"
#include "gauge/error_messages.h"
#include "gauge/gauge_session.h"

namespace {

GaugeError failure(BusResult code, QString step, const char *function) {
    return {code, std::move(step), withCode(communicationError(function), code)};
}

}  // namespace

UnitConfigurationReading GaugeSession::readUnitConfiguration(int deviceType) {
    UnitConfigurationReading c;
    const std::uint8_t a = kDeviceBusAddress;
    std::uint8_t d[5] = {};
    const auto readIndex = [&](std::uint8_t index) {
        step();
        const BusResult r = twice([&] { return link_.BusF100(a, index, d[0], d[1], d[2], d[3], d[4]); });
        if (r != 0) {
            c.error = failure(r, QStringLiteral("F100 index %1").arg(index), "100");
        }
        return r == 0;
    };

    if (deviceType == 1 || deviceType == 2) {
        if (!readIndex(ConfigIndex::FlagsShort)) {
            return c;
        }
        c.lockFun1 = d[0];
        c.lockFun3 = d[1];
        if (!readIndex(ConfigIndex::DisplayShort)) {
            return c;
        }
        c.startCode = d[0];
        c.lockFun2 = d[1];
        c.minutes = d[4];
        if (deviceType == 1) {
            c.lockFun3 = 0;
        }
    } else if (deviceType >= 3 && deviceType <= 12 && deviceType != 7 && deviceType != 9) {
        if (!readIndex(ConfigIndex::Flags)) {
            return c;
        }
        c.lockFun1 = d[0];
        const std::uint8_t switchByte = d[1];
        if (!readIndex(ConfigIndex::Display)) {
            return c;
        }
        c.startCode = d[0];
        c.lockFun2 = d[1];
        c.lockFun3 = d[2];
        c.minutes = d[4];
        if (deviceType == 11 || deviceType == 12) {
            c.lockFun2 = 0xFF;
            c.lockFun3 = 0xFF;
        } else if (deviceType == 6) {
            c.lockFun3 = switchByte;
        } else if (deviceType == 3 || deviceType == 5) {
            c.lockFun3 = 0;
        }
    }

    if (deviceType == 8) {
        if (!readIndex(ConfigIndex::LeakStopTime)) {
            return c;
        }
        c.leakStopSeconds = d[0] * 256 + d[1];
    }

    for (int n = 1; n <= kUserUnitCount; ++n) {
        UserUnitReading &unit = c.userUnits[static_cast<std::size_t>(n - 1)];
        step();
        float factor = 0.0F;
        const BusResult r = twice([&] { return link_.BusF30(a, Coefficient::userUnitFactor(n), factor); });
        if (r != 0) {
            c.error = failure(r, QStringLiteral("F30 coefficient %1").arg(Coefficient::userUnitFactor(n)), "30");
            return c;
        }
        unit.factor = factor;
        if (!readIndex(ConfigIndex::userUnitChars(n))) {
            return c;
        }
        unit.chars = std::array<std::uint8_t, 4>{d[0], d[1], d[2], d[3]};
    }
    return c;
}

std::optional<GaugeError> GaugeSession::writeUnitConfiguration(int deviceType, const UnitConfigurationWrite &c) {
    if (!mayChange({BackupItem::Display, {}, {}})) {
        return declined();
    }
    const std::uint8_t a = kDeviceBusAddress;
    std::optional<GaugeError> error;
    const auto writeIndex = [&](std::uint8_t index, std::uint8_t d1, std::uint8_t d2, std::uint8_t d3, std::uint8_t d4,
                                std::uint8_t d5) {
        const BusResult r = twice([&] { return link_.BusF101(a, index, d1, d2, d3, d4, d5); });
        if (r != 0) {
            error = failure(r, QStringLiteral("F101 index %1").arg(index), "101");
        }
        return r == 0;
    };
    const auto writeFactor = [&](std::size_t n) {
        const std::uint8_t number = Coefficient::userUnitFactor(static_cast<int>(n + 1));
        const BusResult r = twice([&] { return link_.BusF31(a, number, c.factors[n]); });
        if (r != 0) {
            error = failure(r, QStringLiteral("F31 coefficient %1").arg(number), "31");
        }
        return r == 0;
    };

    if (deviceType == 1 || deviceType == 2) {
        step();
        if (!writeIndex(ConfigIndex::DisplayShort, c.startUnit, c.lockFun2, 0, 0, c.minutes)) {
            return error;
        }
    } else if (deviceType != 7 && deviceType != 9 && deviceType >= 3 && deviceType <= 12) {
        step();
        if (!writeIndex(ConfigIndex::Display, c.startUnit, c.lockFun2, c.lockFun3, 0, c.minutes)) {
            return error;
        }
    }
    // The characters of user units 1 and 4 are written without a progress step of their own.
    for (std::size_t n = 0; n < kUserUnitCount; ++n) {
        step();
        if (!writeFactor(n)) {
            return error;
        }
        if (n != 0 && n != 3) {
            step();
        }
        const auto &chars = c.chars[n];
        if (!writeIndex(ConfigIndex::userUnitChars(static_cast<int>(n + 1)), chars[0], chars[1], chars[2], chars[3],
                        0)) {
            return error;
        }
    }
    return std::nullopt;
}

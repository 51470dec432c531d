#pragma once

#include <array>
#include <cstdint>

// What the numbers on the bus mean: function codes, coefficients, channels and configuration indexes.

// The bus address of a gauge, as every request carries it.
constexpr std::uint8_t kDeviceBusAddress = 250;

namespace BusFunction {
constexpr std::uint8_t ReadCoefficient = 30;      // F30
constexpr std::uint8_t WriteCoefficient = 31;     // F31
constexpr std::uint8_t Identify = 48;             // F48
constexpr std::uint8_t ReadSerialNumber = 69;     // F69
constexpr std::uint8_t ReadChannel = 73;          // F73
constexpr std::uint8_t Command = 95;              // F95
constexpr std::uint8_t ReadConfiguration = 100;   // F100
constexpr std::uint8_t WriteConfiguration = 101;  // F101
constexpr std::uint8_t ExceptionFlag = 0x80;      // added to the function code of an exception answer
}  // namespace BusFunction

// Sent after F48 in the request that precedes every service write; the same two bytes every time.
constexpr std::array<std::uint8_t, 2> kServiceWriteCode{'S', 'V'};

// Device classes of the identification answer (d1).
namespace DeviceClassCode {
constexpr std::uint8_t Tarn = 7;
constexpr std::uint8_t Sikt = 10;
constexpr std::uint8_t Drov = 11;
constexpr std::uint8_t Tarn5 = 30;
}  // namespace DeviceClassCode

// Firmware version d3 + d4 / 100 from which class 30 counts as the newer type, as year * 100 + week.
constexpr int kTarn5NewFirmware = 1421;
// Firmware versions up to this one limit the leak stop time to kLeakStopLimitOldFirmware seconds.
constexpr float kLeakOldFirmwareVersion = 11.191F;

namespace Coefficient {
constexpr std::uint8_t ZeroKey = 52;              // zero offset of the device's own zero key, bar
constexpr std::uint8_t AdjustZero = 64;           // bar
constexpr std::uint8_t AdjustGain = 65;           // factor
constexpr std::uint8_t PressureRangeMin = 80;     // bar
constexpr std::uint8_t PressureRangeMax = 81;     // bar
constexpr std::uint8_t TemperatureRangeMin = 86;  // degrees Celsius
constexpr std::uint8_t TemperatureRangeMax = 87;  // degrees Celsius
constexpr std::uint8_t Resolution = 92;           // bar per display step, classes 10 and 11
constexpr std::uint8_t FirstUserUnitFactor = 112;
constexpr std::uint8_t userUnitFactor(int unit) {
    return static_cast<std::uint8_t>(111 + unit);
}  // unit 1..5
}  // namespace Coefficient

// Factor patterns of a user unit that is not in use: the first is written, both are recognised.
constexpr std::uint32_t kUserUnitNotInUse = 0xFFFFFFFFU;
constexpr std::uint32_t kUserUnitNotInUseAlt = 0xFEFFFFFFU;
constexpr int kUserUnitCount = 5;

namespace Channel {
constexpr std::uint8_t LeakTime = 0;  // seconds; status nonzero while the leak test runs (type 8)
constexpr std::uint8_t P1 = 1;        // bar
constexpr std::uint8_t P2 = 2;        // bar; the leak value on type 8
constexpr std::uint8_t T = 3;         // degrees Celsius
constexpr std::uint8_t Tob1 = 4;      // degrees Celsius
constexpr std::uint8_t Tob2 = 5;      // degrees Celsius; the leak start value (bar) on type 8
}  // namespace Channel

// Bits of the channel mask (index 2, d1 OR d2).
namespace ChannelBit {
constexpr std::uint8_t P1 = 0x02;
constexpr std::uint8_t P2 = 0x04;
constexpr std::uint8_t T = 0x08;
constexpr std::uint8_t Tob1 = 0x10;
constexpr std::uint8_t Tob2 = 0x20;
}  // namespace ChannelBit

// F95 command that makes the device take newly written adjust coefficients.
constexpr std::uint8_t kCommandTakeAdjust = 1;

namespace ConfigIndex {
constexpr std::uint8_t ServiceCheck = 0;  // d1 170 on a correctly configured class-7 device
constexpr std::uint8_t ChannelFlags = 2;  // d1, d2: channel flags
constexpr std::uint8_t ServiceGroup = 3;  // d2 2 on a correctly configured class-7 device
constexpr std::uint8_t Scale = 4;         // d1, d2: display steps over the range; d3..d5 other settings
constexpr std::uint8_t FlagsShort = 5;    // types 1, 2: d1 LockFun1, d2 LockFun3
constexpr std::uint8_t DisplayShort = 7;  // types 1, 2: d1 start-up unit, d2 LockFun2, d5 power-down minutes
constexpr std::uint8_t FirstUserUnitChars = 9;
constexpr std::uint8_t userUnitChars(int unit) {
    return static_cast<std::uint8_t>(8 + unit);
}  // unit 1..5
constexpr std::uint8_t Flags = 15;         // d1 LockFun1, d2 pressure-switch flags (type 6)
constexpr std::uint8_t Display = 17;       // d1 start-up unit, d2 LockFun2, d3 LockFun3, d5 power-down minutes
constexpr std::uint8_t LeakStopTime = 18;  // type 8: d1 high, d2 low byte of the stop time in seconds
}  // namespace ConfigIndex

// Values of a correctly configured class-7 device, checked and repaired by the service functions.
constexpr std::uint8_t kServiceCheckValue = 170;
constexpr std::array<std::uint8_t, 4> kChannelFlagsConfigured{2, 80, 10, 0};
constexpr std::uint8_t kServiceGroupValue = 2;

constexpr int kConfigDataBytes = 5;
constexpr int kMinPowerDownMinutes = 5;
constexpr int kLeakStopLimitSeconds = 64800;
constexpr int kLeakStopLimitOldFirmware = 5999;

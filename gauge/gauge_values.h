#pragma once

#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <map>
#include <optional>

#include "buslink/bus_result.h"
#include "buslink/device_data_map.h"
#include "gauge/device_type_table.h"

// Why a procedure stopped: the result code of the exchange that failed, the step it belonged to, and the
// message text that the window shows for it.
struct GaugeError {
    BusResult code = 0;
    QString step;     // "F30 coefficient 80", "F100 index 2"...
    QString message;  // exactly as the window shows it
};

// The identification answer: d1 class, d2 group, d3 firmware year, d4 firmware week, d6 state.
struct DeviceIdentity {
    std::array<std::uint8_t, 6> bytes{};
    std::optional<DeviceKind> kind;  // nullopt: a class the program does not know

    std::uint8_t deviceClass() const { return bytes[0]; }
    std::uint8_t deviceGroup() const { return bytes[1]; }
    // Year plus week / 100, as a 32-bit real.
    float firmwareVersion() const { return static_cast<float>(bytes[2] + bytes[3] / 100.0); }
    // As the General page shows them: "10.5" (class.group) and "08.12" (year.week).
    QString deviceText() const { return QStringLiteral("%1.%2").arg(bytes[0]).arg(bytes[1]); }
    QString firmwareText() const {
        return (bytes[2] < 10 ? QStringLiteral("0") : QString()) + QStringLiteral("%1.%2").arg(bytes[2]).arg(bytes[3]);
    }
};

struct Identification {
    BusResult code = 0;  // of the last identification request
    DeviceIdentity identity;
    bool ok() const { return code == 0; }
};

// A channel as a readout or a monitoring tick left it: not reached (the readout stopped before it), reached
// but absent or failed (no value), or read.
struct ChannelValue {
    bool reached = false;
    std::optional<float> value;
    std::uint8_t status = 0;
};

// The channels in the order they are read and shown.
inline constexpr std::array<std::uint8_t, 5> kShownChannels{Channel::P1, Channel::P2, Channel::Tob1, Channel::Tob2,
                                                            Channel::T};
// Their names and units, as the General page, the chart and the files show them.
inline constexpr std::array<const char *, 5> kShownChannelNames{"P1", "P2", "TOB1", "TOB2", "T"};
inline constexpr std::array<const char *, 5> kShownChannelUnits{"bar", "bar", "\u00B0C", "\u00B0C", "\u00B0C"};
// Their bits in the channel mask.
inline constexpr std::array<std::uint8_t, 5> kShownChannelBits{ChannelBit::P1, ChannelBit::P2, ChannelBit::Tob1,
                                                               ChannelBit::Tob2, ChannelBit::T};

// The device information after identification; a field is set once it has been read.
struct DeviceInformation {
    std::optional<std::int32_t> serialNumber;
    std::optional<float> pressureMin;
    std::optional<float> pressureMax;
    std::optional<float> temperatureMin;
    std::optional<float> temperatureMax;
    std::optional<float> zeroKey;
    std::optional<float> adjustZero;
    std::optional<float> adjustGain;
    bool channelFlagsAsked = false;  // the channel mask is reset once its request is made
    std::optional<std::uint8_t> channelMask;
    std::array<ChannelValue, 5> channels;  // in the order of kShownChannels
    // The leak-test gauge (device type 8).
    std::optional<float> leakTime;
    std::optional<std::uint8_t> leakStatus;
    std::optional<float> leakStopValue;
    std::optional<float> leakStartValue;
    std::optional<GaugeError> error;
};

// Values exactly as a gauge holds them: the five data bytes of configuration indexes and the bit patterns of
// coefficients, by their numbers.
struct GaugeMemory {
    std::map<int, std::array<std::uint8_t, 5>> indexes;
    std::map<int, std::uint32_t> coefficients;

    bool empty() const { return indexes.empty() && coefficients.empty(); }
    bool operator==(const GaugeMemory &) const = default;
};

// A user-defined unit as the gauge holds it: the factor (its bit pattern tells "not in use") and four
// characters.
struct UserUnitReading {
    std::optional<float> factor;  // read
    std::optional<std::array<std::uint8_t, 4>> chars;
};

// The display configuration as read; a field is set once it has been read.
struct UnitConfigurationReading {
    std::optional<std::uint8_t> startCode;  // the start-up unit code, once the display index is read
    std::uint8_t lockFun1 = 0;
    std::uint8_t lockFun2 = 0;
    std::uint8_t lockFun3 = 0;
    std::uint8_t minutes = 0;  // power-down minutes as the gauge holds them
    std::optional<int> leakStopSeconds;
    std::array<UserUnitReading, 5> userUnits;
    GaugeMemory memory;  // every index and coefficient read, exactly
    std::optional<GaugeError> error;
};

// The display configuration as the Write sends it.
struct UnitConfigurationWrite {
    std::uint8_t startUnit = 255;
    std::uint8_t minutes = 5;
    std::uint8_t lockFun2 = 0;
    std::uint8_t lockFun3 = 0;
    std::array<float, 5> factors{};  // the not-in-use pattern for a unit not in use
    std::array<std::array<std::uint8_t, 4>, 5> chars{};
};

// One tick of live monitoring, channels in the order of kShownChannels.
struct LiveValues {
    std::array<ChannelValue, 5> channels;
    bool failed = false;
    std::optional<GaugeError> failure;  // why, when failed (the window ends monitoring without a message)
};

// What a service procedure leaves on the service page and says.
struct ServiceReport {
    std::array<std::optional<QString>, 5> labels;  // LabelOut texts, where set
    std::optional<QString> outputText;
    QStringList messages;  // in the order they are shown
    bool failed = false;   // ends as an error
    BusResult lastCode = 0;
};

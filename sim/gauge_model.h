#pragma once

#include <array>
#include <cstdint>
#include <map>

// What a simulated gauge holds: its identity and every value the bus can read or write.
struct GaugeIdentity {
    std::uint8_t deviceClass = 0;
    std::uint8_t deviceGroup = 0;
    std::uint8_t firmwareYear = 0;
    std::uint8_t firmwareWeek = 0;
    std::uint8_t unused = 0;
    std::uint8_t state = 0;
};

struct ChannelReading {
    float value = 0.0F;
    std::uint8_t status = 0;
};

using ConfigBytes = std::array<std::uint8_t, 5>;

struct GaugeModel {
    GaugeIdentity identity;
    std::int32_t serialNumber = 0;
    std::map<std::uint8_t, std::uint32_t> coefficients;  // bit patterns, so that any pattern can be stored
    std::map<std::uint8_t, ConfigBytes> indexes;
    std::map<std::uint8_t, ChannelReading> channels;

    float coefficient(std::uint8_t number) const;
    void setCoefficient(std::uint8_t number, float value);
};

constexpr int kFirstDeviceType = 1;
constexpr int kLastDeviceType = 12;

// A plausible gauge of each device type 1 to 12; any other number gives the gauge of type 1.
GaugeModel gaugePreset(int deviceType);

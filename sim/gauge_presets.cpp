#include "buslink/device_data_map.h"
#include "sim/gauge_model.h"

namespace {

struct PresetValues {
    GaugeIdentity identity;
    std::int32_t serialNumber;
    float rangeMin;
    float rangeMax;
    std::uint8_t channelMask;
    bool extendedAlphabet;
};

// Class, group and firmware chosen so that each maps to its device type.
PresetValues valuesFor(int deviceType) {
    using namespace ChannelBit;
    switch (deviceType) {
        case 2:
            return {{7, 1, 9, 5, 0, 0}, 20917, 0.0F, 10.0F, 0, false};
        case 3:
            return {{11, 0, 10, 12, 0, 0}, 31044, -1.0F, 25.0F, P1 | T | Tob1, false};
        case 4:
            return {{10, 5, 13, 30, 0, 0}, 41288, 0.0F, 16.0F, P1 | P2 | T | Tob1 | Tob2, false};
        case 5:
            return {{10, 0, 12, 8, 0, 0}, 50733, 0.0F, 100.0F, P1 | T, false};
        case 6:
            return {{11, 10, 12, 40, 0, 0}, 60815, 0.0F, 40.0F, P1 | T, false};
        case 7:
            return {{7, 2, 11, 3, 0, 0}, 70122, 0.0F, 10.0F, 0, false};
        case 8:
            return {{10, 6, 12, 10, 0, 0}, 80456, 0.0F, 25.0F, P1 | P2 | T | Tob2, false};
        case 9:
            return {{30, 0, 14, 20, 0, 0}, 90311, 0.0F, 10.0F, P1 | T, false};
        case 10:
            return {{30, 0, 15, 1, 0, 0}, 100248, 0.0F, 10.0F, P1 | P2 | T | Tob1 | Tob2, true};
        case 11:
            return {{10, 2, 8, 17, 0, 0}, 110562, 0.0F, 10.0F, P1 | T, false};
        case 12:
            return {{10, 2, 6, 44, 0, 0}, 120077, 0.0F, 10.0F, P1 | T, false};
        default:
            return {{7, 0, 9, 5, 0, 0}, 10384, 0.0F, 10.0F, 0, false};
    }
}

ConfigBytes chars(const char (&text)[5]) {
    return {static_cast<std::uint8_t>(text[0]), static_cast<std::uint8_t>(text[1]), static_cast<std::uint8_t>(text[2]),
            static_cast<std::uint8_t>(text[3]), 0};
}

void addUserUnits(GaugeModel &m, bool extendedAlphabet) {
    m.setCoefficient(Coefficient::userUnitFactor(1), 100000.0F);
    m.indexes[ConfigIndex::userUnitChars(1)] = chars("PA  ");
    m.setCoefficient(Coefficient::userUnitFactor(2), 750.062F);
    m.indexes[ConfigIndex::userUnitChars(2)] = extendedAlphabet ? chars("Torr") : chars("torr");
    m.coefficients[Coefficient::userUnitFactor(3)] = kUserUnitNotInUse;
    m.indexes[ConfigIndex::userUnitChars(3)] = chars("    ");
    m.coefficients[Coefficient::userUnitFactor(4)] = kUserUnitNotInUseAlt;
    m.indexes[ConfigIndex::userUnitChars(4)] = chars("    ");
    m.setCoefficient(Coefficient::userUnitFactor(5), 1.5F);
    m.indexes[ConfigIndex::userUnitChars(5)] = {'h', 'P', 'A', 0xB0, 0};
}

}  // namespace

GaugeModel gaugePreset(int deviceType) {
    const PresetValues preset = valuesFor(deviceType);
    const bool tarnClass = preset.identity.deviceClass == DeviceClassCode::Tarn;
    GaugeModel m;
    m.identity = preset.identity;
    m.serialNumber = preset.serialNumber;

    m.setCoefficient(Coefficient::ZeroKey, 0.0012F);
    m.setCoefficient(Coefficient::AdjustZero, 0.0F);
    m.setCoefficient(Coefficient::AdjustGain, 1.0F);
    m.setCoefficient(Coefficient::PressureRangeMin, preset.rangeMin);
    m.setCoefficient(Coefficient::PressureRangeMax, preset.rangeMax);
    m.setCoefficient(Coefficient::TemperatureRangeMin, -20.0F);
    m.setCoefficient(Coefficient::TemperatureRangeMax, 60.0F);
    if (!tarnClass) {
        m.setCoefficient(Coefficient::Resolution, 0.001F);
    }
    addUserUnits(m, preset.extendedAlphabet);

    if (tarnClass) {
        // A correctly configured class-7 gauge: the service check finds nothing to repair.
        m.indexes[ConfigIndex::ServiceCheck] = {kServiceCheckValue, 0, 0, 0, 0};
        m.indexes[ConfigIndex::ChannelFlags] = {kChannelFlagsConfigured[0], kChannelFlagsConfigured[1],
                                                kChannelFlagsConfigured[2], kChannelFlagsConfigured[3], 0};
        m.indexes[ConfigIndex::ServiceGroup] = {0, kServiceGroupValue, 0, 0, 0};
        m.indexes[ConfigIndex::Scale] = {0x27, 0x10, 0x01, 0x00, 0x00};  // 10000 steps
    } else {
        m.indexes[ConfigIndex::ChannelFlags] = {preset.channelMask, 0, 0, 0, 0};
    }

    if (tarnClass) {
        m.indexes[ConfigIndex::FlagsShort] = {0x0F, deviceType == 2 ? std::uint8_t{0x03} : std::uint8_t{0}, 0, 0, 0};
        m.indexes[ConfigIndex::DisplayShort] = {0, 0x3F, 0, 0, 30};
    }
    if (!tarnClass) {
        m.indexes[ConfigIndex::Flags] = {0x0F, deviceType == 6 ? std::uint8_t{0x05} : std::uint8_t{0}, 0, 0, 0};
        m.indexes[ConfigIndex::Display] = {0, 0x7F, 0x1F, 0, 20};
    }

    m.channels[Channel::P1] = {1.2345F, 0};
    m.channels[Channel::P2] = {0.5F, 0};
    m.channels[Channel::T] = {21.5F, 0};
    m.channels[Channel::Tob1] = {22.25F, 0};
    m.channels[Channel::Tob2] = {23.0F, 0};
    if (deviceType == 8) {
        m.indexes[ConfigIndex::LeakStopTime] = {0x02, 0x58, 0, 0, 0};  // 600 s
        m.channels[Channel::LeakTime] = {3725.0F, 1};                  // running
        m.channels[Channel::P2] = {0.012F, 0};                         // leak value
        m.channels[Channel::Tob2] = {10.5F, 0};                        // start value
    }
    return m;
}

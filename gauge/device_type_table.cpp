/*
 * Turns the class, group and firmware version from a gauge's identification into the device type,
 * label and picture the program uses for it. The class is decided first, then the group or the
 * firmware within it; the lookup keeps no state, so equal input gives an equal result.
 */
#include "gauge/device_type_table.h"

#include "buslink/device_data_map.h"

std::optional<DeviceKind> lookupDeviceType(std::uint8_t deviceClass, std::uint8_t deviceGroup,
                                           std::uint8_t firmwareYear, std::uint8_t firmwareWeek) {
    switch (deviceClass) {
        case DeviceClassCode::Tarn:
            if (deviceGroup == 2) {
                return DeviceKind{7, QStringLiteral("BRIX 1"), "ImageBrix1"};
            }
            if (deviceGroup == 1) {
                return DeviceKind{2, QStringLiteral("Tarn2MC / Tarn3"), "ImageTarn3"};
            }
            // Every group other than 1 and 2 ends here, 0 included.
            return DeviceKind{1, QStringLiteral("Tarn1 / Tarn2"), "ImageTARN1"};
        case DeviceClassCode::Drov:
            if (deviceGroup == 10) {
                return DeviceKind{6, QStringLiteral("Drov-PS"), "ImageDrovPS"};
            }
            return DeviceKind{3, QStringLiteral("Drov"), "ImageDrov"};
        case DeviceClassCode::Sikt:
            switch (deviceGroup) {
                case 2:
                    // Only the year decides here: 6 gives type 12 and 7 gives type 11, whatever
                    // the week.
                    return DeviceKind{static_cast<std::uint8_t>(firmwareYear <= 6 ? 12 : 11),
                                      QStringLiteral("TARN-Record"), "ImageTarnRecord"};
                case 6:
                    return DeviceKind{8, QStringLiteral("SIKT (Leak)"), "ImageSIKT"};
                case 5:
                case 7:
                    return DeviceKind{4, QStringLiteral("SIKT"), "ImageSIKT"};
                case 0:
                case 1:
                case 3:
                case 4:
                    return DeviceKind{5, QStringLiteral("Tarn2x / BRIX2"), "ImageBRIX2"};
                case 50:
                    return DeviceKind{5, QStringLiteral("Tarn1-2/BRIX2 (EM)"), "ImageTarn1_2_Brix_EM"};
                // A group not listed still gets the same row as groups 5 and 7 instead of being
                // refused.
                default:
                    return DeviceKind{4, QStringLiteral("SIKT"), "ImageSIKT"};
            }
        // Year 14 and week 21 give 1421; the bytes are widened to int, so the product cannot
        // overflow.
        case DeviceClassCode::Tarn5:
            // The version compared as a 32-bit real with 14.21 is, for every byte pair, this integer test.
            return DeviceKind{
                static_cast<std::uint8_t>(firmwareYear * 100 + firmwareWeek >= kTarn5NewFirmware ? 10 : 9),
                QStringLiteral("TARN5"), "ImageTARN5"};
        default:
            return std::nullopt;
    }
}

#pragma once

#include <QString>
#include <cstdint>
#include <optional>

// What the identification answer makes of a gauge: the program's device type, the label and the picture.
struct DeviceKind {
    std::uint8_t deviceType;
    QString label;
    const char *picture;  // objectName of the device picture
};

// The first matching row of the device type table; nullopt for a class the program does not know.
std::optional<DeviceKind> lookupDeviceType(std::uint8_t deviceClass, std::uint8_t deviceGroup,
                                           std::uint8_t firmwareYear, std::uint8_t firmwareWeek);

// Every device picture, in the order they are hidden.
inline constexpr const char *kDevicePictures[] = {
    "ImageDrovPS",     "ImageBrix1", "ImageTarn3", "ImageTARN1",        "ImageSIKT",           "ImageDrov",
    "ImageTarnRecord", "ImageTARN5", "ImageBRIX2", "ImageQuestionmark", "ImageTarn1_2_Brix_EM"};

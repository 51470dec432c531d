#pragma once

#include <QString>
#include <array>
#include <cstdint>
#include <optional>
#include <string>

class IniFile;

// The display configuration and device type as a "*.Tarn" file keeps them (section [Configuration]).
struct TarnConfiguration {
    std::int32_t deviceType = 1;               // GeraeteClassGroup
    std::int32_t startIndex = 0;               // AufstartEinheit: the list position of the start-up unit, -1 for none
    QString powerDown = QStringLiteral("15");  // Ausschalten: the text of the power-down edit
    std::array<std::int32_t, 3> lockFun{};     // LockFun1..3
    std::array<std::int32_t, 5> inUse{};       // FaktSelect1..5: a unit is in use when the low byte is not 0
    std::array<float, 5> factor{1.0F, 1.0F, 1.0F, 1.0F, 1.0F};  // Faktor1..5
    // UserChar1A..5D: one character as a Windows-1252 byte, or empty for the end of the label.
    std::array<std::array<std::string, 4>, 5> chars{};
};

// Writes the 36 keys in their order, each replacing its line where the file has it.
void writeTarnConfiguration(IniFile &ini, const TarnConfiguration &c);
// What a file holds; a key that is missing or holds no value of its kind gives the default above
// (a missing character "A").
TarnConfiguration readTarnConfiguration(const IniFile &ini);
// Why a file is no complete configuration file, for the faces that refuse to write one: a missing section or
// key, or a key without a value of its kind. nullopt for a file that holds every key.
std::optional<QString> tarnConfigurationProblem(const IniFile &ini);

#pragma once

#include <QByteArray>
#include <QString>
#include <array>
#include <cstdint>
#include <optional>

#include "gauge/gauge_values.h"
#include "gauge/tarn_configuration.h"

// What the Units page holds, as values: the start-up unit selected, the power-down text, the 24 boxes, and the
// user units as their boxes, factor texts and character list positions. The window and the command line go
// through the same steps on it, so a configuration read, saved, opened or written is the same in both.
struct UnitsForm {
    int startIndex = 0;   // -1: none selected
    int startCount = 14;  // entries of the start-up unit list
    QString powerDown;
    std::array<std::uint8_t, 3> flags{};  // LockFun1..3, one bit per box
    std::array<bool, 5> inUse{};
    std::array<QString, 5> factorText;
    std::array<std::array<int, 4>, 5> charPosition{{{-1, -1, -1, -1},
                                                    {-1, -1, -1, -1},
                                                    {-1, -1, -1, -1},
                                                    {-1, -1, -1, -1},
                                                    {-1, -1, -1, -1}}};  // -1: none selected

    bool operator==(const UnitsForm &) const = default;
};

// Keeps the digits and the first separator (as the locale's); "0" when nothing is left.
void checkFloat(QString &text);

// Empties the form for a reading: no factors, no characters, the start-up units of the device type with none
// selected.
void prepareReading(UnitsForm &form, int deviceType);
// What a reading got, as far as it came.
void showReading(UnitsForm &form, int deviceType, const UnitConfigurationReading &c, const QByteArray &alphabet,
                 int count);
// The power-down delay and the boxes, once the whole reading came.
void showCompleteReading(UnitsForm &form, int deviceType, const UnitConfigurationReading &c);
// A fresh form after a complete reading of a gauge.
UnitsForm formOfReading(int deviceType, const UnitConfigurationReading &c);

// The configuration to write, the power-down text cleaned; nullopt with the message when a value cannot be
// sent.
std::optional<UnitConfigurationWrite> configurationToWrite(UnitsForm &form, int deviceType, const QByteArray &alphabet,
                                                           QString &error);
TarnConfiguration tarnConfiguration(const UnitsForm &form, int deviceType, const QByteArray &alphabet);
void showTarnConfiguration(UnitsForm &form, const TarnConfiguration &c, const QByteArray &alphabet, int count);

// The display alphabet of the user-unit characters of a device type.
struct CharAlphabet;
const CharAlphabet &alphabetOf(int deviceType);

#pragma once

#include <QStringList>
#include <vector>

#include "gauge/gauge_values.h"

// The display configuration as the bytes a gauge holds: which indexes and coefficients a reading asks for and
// in what order, what a reading makes of them, and what a Write sends.

// One request of a reading: a configuration index (F100) or a coefficient (F30).
struct MemoryAddress {
    enum Kind { Index, Coefficient } kind;
    int number;
};

// The requests of a reading of the display configuration of a device type, in order.
std::vector<MemoryAddress> unitConfigurationAddresses(int deviceType);

// What a reading makes of the bytes it got, as far as it got: a field is set only when its request was answered.
UnitConfigurationReading unitConfigurationOf(int deviceType, const GaugeMemory &memory);

// The indexes and coefficients a Write of the display configuration sends, with their bytes.
GaugeMemory displayMemoryOf(int deviceType, const UnitConfigurationWrite &configuration);

// The indexes and coefficients on which two memories differ, one line each: "index 17: 00 7F 1F 00 14 ->
// 00 FF FF 00 14", "coefficient 112: 3C6DA13D -> (not held)". Only the addresses of `from` are compared.
QStringList memoryDifferences(const GaugeMemory &from, const GaugeMemory &to);

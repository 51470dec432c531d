#pragma once

#include <QStringList>

#include "gauge/gauge_values.h"

// The display configuration as a gauge holds it after a complete reading, in the form the Write sends.
UnitConfigurationWrite heldConfiguration(const UnitConfigurationReading &c);

// What a Write of `to` changes in a gauge of this device type that holds `from`, field by field in words
// ("Startup unit: Bar -> kPa", "User unit 2: 750.06201 t o r r -> not in use"): only the fields that the Write
// sends and a reading shows as the gauge holds them. Empty when nothing changes.
QStringList describeChanges(int deviceType, const UnitConfigurationWrite &from, const UnitConfigurationWrite &to);

// What writing `written` (indexes and coefficients of the display configuration) changes in a gauge whose
// reading gave `held`: in words as describeChanges has them, then each index or coefficient whose bytes
// differ where the words show nothing, as bytes ("index 17: 00 7F 1F 5A 14 -> 00 7F 1F 00 14").
QStringList describeMemoryChanges(int deviceType, const GaugeMemory &held, const GaugeMemory &written);

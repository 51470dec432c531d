#pragma once

#include <QString>

// A pressure of a calibration as both faces show it: bar with four decimals (a tenth of the usual display step),
// and a deviation with its sign always written.
QString barText(double value);
QString signedBarText(double value);

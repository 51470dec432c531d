#pragma once

#include "buslink/big_endian.h"
#include "buslink/device_data_map.h"
#include "sim/gauge_model.h"

// A gauge of a device type whose memory holds what a reading does not show and a configuration file cannot
// keep: odd bytes in the flag, switch and unused data bytes, a factor with more digits than the page shows,
// both "not in use" patterns, an erased adjust coefficient, and a blank inside a label.
inline GaugeModel oddGauge(int deviceType) {
    GaugeModel m = gaugePreset(deviceType);
    m.serialNumber = 4711;
    if (deviceType == 1 || deviceType == 2) {
        m.indexes[ConfigIndex::FlagsShort] = {0x0F, 0x13, 0x21, 0x42, 0x84};
        m.indexes[ConfigIndex::DisplayShort] = {2, 0x7F, 0x1F, 0x5A, 20};
    } else if (deviceType != 7 && deviceType != 9) {
        m.indexes[ConfigIndex::Flags] = {0x0F, 0xA5, 0x3C, 0x42, 0x84};
        m.indexes[ConfigIndex::Display] = {0, 0x7F, 0x1F, 0x5A, 0x14};
    }
    if (deviceType == 8) {
        m.indexes[ConfigIndex::LeakStopTime] = {0x0E, 0x10, 0x33, 0x44, 0x55};
    }
    m.indexes[ConfigIndex::userUnitChars(1)] = {'k', ' ', 'g', 0, 0x77};
    m.indexes[ConfigIndex::userUnitChars(2)] = {'P', 'S', 'i', ' ', 0x01};
    m.coefficients[Coefficient::userUnitFactor(1)] = SingleBits(0.0145037738F);
    m.coefficients[Coefficient::userUnitFactor(2)] = kUserUnitNotInUseAlt;
    m.coefficients[Coefficient::userUnitFactor(3)] = kUserUnitNotInUse;
    m.coefficients[Coefficient::userUnitFactor(4)] = SingleBits(750.061683F);
    m.coefficients[Coefficient::AdjustZero] = 0xFFFFFFFFU;
    m.coefficients[Coefficient::AdjustGain] = SingleBits(1.00704932F);
    return m;
}

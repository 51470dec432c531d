#pragma once

#include <cstdint>

#include "sim/gauge_model.h"

// Where a simulated gauge's measured values come from when they are not the fixed values of its model: asked
// just before a channel is read over the bus, it brings that channel's reading in the model up to date.
class MeasurementSource {
public:
    virtual ~MeasurementSource() = default;
    virtual void refresh(std::uint8_t channel, GaugeModel &model) = 0;
};

#pragma once

#include <QString>
#include <cstdint>
#include <functional>

#include "gauge/gauge_values.h"

class QWidget;

// What the window asks of the chart of live monitoring, which lives in a module of its own (see chart_module.h).
class LiveChart {
public:
    virtual ~LiveChart() = default;

    // The chart's own window, a child of the main window that shows it.
    virtual QWidget *chartWindow() = 0;
    // The channels of the gauge (channel mask bits); the others get no curve.
    virtual void setChannels(std::uint8_t channelMask) = 0;
    virtual void addTick(double msSinceEpoch, const LiveValues &live) = 0;
    // The chart as a picture: SVG for a name ending in ".svg", else PNG.
    virtual bool exportTo(const QString &fileName, QString &error) = 0;

    // What the chart's Record and Export buttons do.
    std::function<void()> recordRequested;
    std::function<void()> exportRequested;
};

#pragma once

#include <QWidget>
#include <array>
#include <cstdint>

#include "gauge/gauge_values.h"
#include "gauge/live_series.h"
#include "window/live_chart.h"

class QChart;
class QChartView;
class QCheckBox;
class QComboBox;
class QDateTimeAxis;
class QLabel;
class QLineSeries;
class QPushButton;
class QValueAxis;

// The chart of live monitoring, in a window of its own: P1 and P2 on a pressure axis (bar), TOB1, TOB2 and T on
// a temperature axis (degrees C), only the channels the gauge has. The newest value is at the right; the span
// shown is a minute, ten minutes, an hour or all. Paused, the chart stands still while the values keep coming.
class ChartWindow : public QWidget, public LiveChart {
    Q_OBJECT

public:
    explicit ChartWindow(QWidget *parent = nullptr);

    QWidget *chartWindow() override { return this; }
    // The channels of the gauge (channel mask bits); the others get no curve and no legend entry.
    void setChannels(std::uint8_t channelMask) override;
    void addTick(double msSinceEpoch, const LiveValues &live) override;
    void clear();
    // Shows the curves as they stand now (the window does it by itself after each tick).
    void refresh();
    bool exportTo(const QString &fileName, QString &error) override;
    // "hh:mm:ss.zzz  P1 1.2345 bar ..." for the values nearest to a time.
    QString valuesAt(double msSinceEpoch) const;

    const LiveSeries &series() const { return series_; }
    QLineSeries *curve(std::size_t channel) const { return curves_[channel]; }

    QComboBox *SpanBox = nullptr;
    QCheckBox *PauseBox = nullptr;
    QPushButton *RecordButton = nullptr;
    QPushButton *ExportButton = nullptr;
    QLabel *ValueLabel = nullptr;
    QChartView *ChartView = nullptr;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void refreshSoon();

    QChart *chart_ = nullptr;
    QDateTimeAxis *timeAxis_ = nullptr;
    QValueAxis *pressureAxis_ = nullptr;
    QValueAxis *temperatureAxis_ = nullptr;
    std::array<QLineSeries *, 5> curves_{};
    std::uint8_t channelMask_ = 0;
    LiveSeries series_;
    bool refreshPending_ = false;
};

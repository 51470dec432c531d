// The error diagram of a calibration, in the chart module: a second entry beside the live chart's.
#include "window/error_diagram.h"

#include <QPainter>
#include <QtCharts/QChart>
#include <QtCharts/QChartView>
#include <QtCharts/QLegendMarker>
#include <QtCharts/QLineSeries>
#include <QtCharts/QScatterSeries>
#include <QtCharts/QValueAxis>
#include <algorithm>
#include <cmath>

namespace {

const QColor kPhaseColors[] = {QColor(0xc0, 0x39, 0x2b), QColor(0x21, 0x6f, 0xb5)};
const QColor kLimitColor(0x55, 0x55, 0x55);

void attach(QChart *chart, QAbstractSeries *series, QValueAxis *x, QValueAxis *y) {
    chart->addSeries(series);
    series->attachAxis(x);
    series->attachAxis(y);
}

QLineSeries *line(QColor color, Qt::PenStyle style, qreal width) {
    auto *series = new QLineSeries();
    QPen pen(color);
    pen.setStyle(style);
    pen.setWidthF(width);
    series->setPen(pen);
    return series;
}

// The points of a phase side by side with the other phase's: each phase is moved a little along the pressure
// axis, so that error bars at the same nominal pressure do not hide each other.
double shifted(double pressure, std::size_t phase, std::size_t phases, double span) {
    const double step = span * 0.006;
    return pressure + (static_cast<double>(phase) - static_cast<double>(phases - 1) / 2.0) * step;
}

}  // namespace

extern "C" Q_DECL_EXPORT QWidget *presvikMakeErrorDiagram(QWidget *parent,
                                                          const std::vector<ErrorDiagramPhase> *phases) {
    auto *chart = new QChart();
    chart->legend()->setAlignment(Qt::AlignBottom);
    auto *x = new QValueAxis(chart);
    x->setTitleText(QStringLiteral("Pressure [bar]"));
    auto *y = new QValueAxis(chart);
    y->setTitleText(QStringLiteral("Deviation [bar]"));
    chart->addAxis(x, Qt::AlignBottom);
    chart->addAxis(y, Qt::AlignLeft);

    double low = 0.0;
    double high = 0.0;
    double extent = 0.0;  // of the deviations, their bars and the limits
    for (const ErrorDiagramPhase &phase : *phases) {
        for (const ErrorDiagramPoint &p : phase.points) {
            low = std::min(low, p.pressure);
            high = std::max(high, p.pressure);
            extent = std::max({extent, std::abs(p.deviation) + p.expanded, p.limit});
        }
    }
    const double span = high > low ? high - low : 1.0;

    // The limits from the first phase that has points: both phases are at the same nominal pressures.
    const auto withPoints = std::find_if(phases->begin(), phases->end(),
                                         [](const ErrorDiagramPhase &phase) { return !phase.points.empty(); });
    if (withPoints != phases->end()) {
        QLineSeries *upper = line(kLimitColor, Qt::DashLine, 1.5);
        QLineSeries *lower = line(kLimitColor, Qt::DashLine, 1.5);
        upper->setName(QStringLiteral("Permissible error"));
        std::vector<ErrorDiagramPoint> sorted = withPoints->points;
        std::sort(sorted.begin(), sorted.end(), [](const auto &a, const auto &b) { return a.pressure < b.pressure; });
        for (const ErrorDiagramPoint &p : sorted) {
            upper->append(p.pressure, p.limit);
            lower->append(p.pressure, -p.limit);
        }
        attach(chart, upper, x, y);
        attach(chart, lower, x, y);
        chart->legend()->markers(lower).front()->setVisible(false);
    }

    for (std::size_t i = 0; i < phases->size(); ++i) {
        const ErrorDiagramPhase &phase = (*phases)[i];
        const QColor color = kPhaseColors[i % std::size(kPhaseColors)];
        auto *deviations = new QScatterSeries();
        deviations->setName(phase.name);
        deviations->setColor(color);
        deviations->setBorderColor(color);
        deviations->setMarkerSize(8.0);
        for (const ErrorDiagramPoint &p : phase.points) {
            const double at = shifted(p.pressure, i, phases->size(), span);
            deviations->append(at, p.deviation);
            QLineSeries *bar = line(color, Qt::SolidLine, 1.2);
            bar->append(at, p.deviation - p.expanded);
            bar->append(at, p.deviation + p.expanded);
            attach(chart, bar, x, y);
            chart->legend()->markers(bar).front()->setVisible(false);
        }
        attach(chart, deviations, x, y);
    }

    const double margin = span * 0.04;
    x->setRange(low - margin, high + margin);
    const double reach = extent > 0.0 ? extent * 1.15 : 0.001;
    y->setRange(-reach, reach);

    auto *view = new QChartView(chart, parent);
    view->setObjectName(QStringLiteral("ErrorDiagram"));
    view->setRenderHint(QPainter::Antialiasing);
    view->setMinimumHeight(260);
    return view;
}

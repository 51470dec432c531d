#include "window/chart_window.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QSvgGenerator>
#include <QTimer>
#include <QVBoxLayout>
#include <QtCharts/QChart>
#include <QtCharts/QChartView>
#include <QtCharts/QDateTimeAxis>
#include <QtCharts/QLineSeries>
#include <QtCharts/QValueAxis>
#include <algorithm>
#include <limits>

#include "gauge/number_format.h"

namespace {

constexpr double kSpanMs[4] = {60e3, 600e3, 3600e3, -1};  // -1: everything kept
// More points than the chart is wide in pixels cannot be seen.
constexpr std::size_t kMaxShownPoints = 2000;

bool isPressure(std::size_t channel) {
    return channel < 2;
}

// Reports where the mouse is, in the chart's values.
class HoverChartView : public QChartView {
public:
    HoverChartView(QChart *chart, std::function<void(QPointF)> hovered)
        : QChartView(chart), hovered_(std::move(hovered)) {
        setMouseTracking(true);
    }

protected:
    void mouseMoveEvent(QMouseEvent *event) override {
        hovered_(chart()->mapToValue(event->position()));
        QChartView::mouseMoveEvent(event);
    }

private:
    std::function<void(QPointF)> hovered_;
};

}  // namespace

ChartWindow::ChartWindow(QWidget *parent) : QWidget(parent, Qt::Window) {
    setObjectName(QStringLiteral("ChartWindow"));
    setWindowTitle(QStringLiteral("Live chart"));
    resize(760, 460);

    chart_ = new QChart();
    chart_->legend()->setAlignment(Qt::AlignBottom);
    timeAxis_ = new QDateTimeAxis(chart_);
    timeAxis_->setFormat(QStringLiteral("hh:mm:ss"));
    timeAxis_->setTitleText(QStringLiteral("Time"));
    pressureAxis_ = new QValueAxis(chart_);
    pressureAxis_->setTitleText(QStringLiteral("Pressure [bar]"));
    temperatureAxis_ = new QValueAxis(chart_);
    temperatureAxis_->setTitleText(QStringLiteral("Temperature [\u00B0C]"));
    chart_->addAxis(timeAxis_, Qt::AlignBottom);
    chart_->addAxis(pressureAxis_, Qt::AlignLeft);
    chart_->addAxis(temperatureAxis_, Qt::AlignRight);
    for (std::size_t i = 0; i < curves_.size(); ++i) {
        curves_[i] = new QLineSeries(this);
        curves_[i]->setName(QString::fromLatin1(kShownChannelNames[i]));
    }

    ChartView = new HoverChartView(chart_, [this](QPointF value) { ValueLabel->setText(valuesAt(value.x())); });
    ChartView->setObjectName(QStringLiteral("ChartView"));
    ChartView->setRenderHint(QPainter::Antialiasing);

    SpanBox = new QComboBox(this);
    SpanBox->setObjectName(QStringLiteral("SpanBox"));
    SpanBox->addItems(
        {QStringLiteral("1 min"), QStringLiteral("10 min"), QStringLiteral("1 h"), QStringLiteral("All")});
    SpanBox->setAccessibleName(QStringLiteral("Span"));
    PauseBox = new QCheckBox(QStringLiteral("Pause"), this);
    PauseBox->setObjectName(QStringLiteral("PauseBox"));
    RecordButton = new QPushButton(QStringLiteral("Record..."), this);
    RecordButton->setObjectName(QStringLiteral("RecordButton"));
    ExportButton = new QPushButton(QStringLiteral("Export..."), this);
    ExportButton->setObjectName(QStringLiteral("ExportButton"));
    ValueLabel = new QLabel(this);
    ValueLabel->setObjectName(QStringLiteral("ValueLabel"));

    auto *controls = new QHBoxLayout();
    controls->addWidget(new QLabel(QStringLiteral("Span"), this));
    controls->addWidget(SpanBox);
    controls->addWidget(PauseBox);
    controls->addStretch(1);
    controls->addWidget(RecordButton);
    controls->addWidget(ExportButton);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(controls);
    layout->addWidget(ChartView, 1);
    layout->addWidget(ValueLabel);

    connect(SpanBox, &QComboBox::currentIndexChanged, this, [this] { refresh(); });
    connect(PauseBox, &QCheckBox::toggled, this, [this](bool paused) {
        if (!paused) {
            refresh();
        }
    });
    connect(RecordButton, &QPushButton::clicked, this, [this] {
        if (recordRequested) {
            recordRequested();
        }
    });
    connect(ExportButton, &QPushButton::clicked, this, [this] {
        if (exportRequested) {
            exportRequested();
        }
    });
    setChannels(0);
}

void ChartWindow::setChannels(std::uint8_t channelMask) {
    channelMask_ = channelMask;
    bool pressure = false;
    bool temperature = false;
    for (std::size_t i = 0; i < curves_.size(); ++i) {
        QLineSeries *curve = curves_[i];
        const bool shown = (channelMask & kShownChannelBits[i]) != 0;
        const bool inChart = chart_->series().contains(curve);
        if (shown && !inChart) {
            chart_->addSeries(curve);
            curve->attachAxis(timeAxis_);
            curve->attachAxis(isPressure(i) ? pressureAxis_ : temperatureAxis_);
        } else if (!shown && inChart) {
            chart_->removeSeries(curve);
            curve->setParent(this);  // removed series are no longer owned by the chart
        }
        (isPressure(i) ? pressure : temperature) |= shown;
    }
    pressureAxis_->setVisible(pressure);
    temperatureAxis_->setVisible(temperature);
    refresh();
}

void ChartWindow::addTick(double msSinceEpoch, const LiveValues &live) {
    std::array<std::optional<float>, 5> values;
    for (std::size_t i = 0; i < values.size(); ++i) {
        if ((channelMask_ & kShownChannelBits[i]) != 0) {
            values[i] = live.channels[i].value;
        }
    }
    series_.add(msSinceEpoch, values);
    refreshSoon();
}

void ChartWindow::clear() {
    series_.clear();
    refresh();
}

void ChartWindow::refreshSoon() {
    // A closed chart keeps collecting and draws when it is shown again.
    if (!refreshPending_ && !PauseBox->isChecked() && isVisible()) {
        refreshPending_ = true;
        QTimer::singleShot(0, this, [this] { refresh(); });
    }
}

void ChartWindow::refresh() {
    refreshPending_ = false;
    const std::optional<double> last = series_.lastMs();
    const double span = kSpanMs[std::clamp(SpanBox->currentIndex(), 0, 3)];
    const double from = !last ? 0 : span < 0 ? series_.firstMs().value_or(*last) : *last - span;
    double low[2] = {std::numeric_limits<double>::max(), std::numeric_limits<double>::max()};
    double high[2] = {std::numeric_limits<double>::lowest(), std::numeric_limits<double>::lowest()};
    for (std::size_t i = 0; i < curves_.size(); ++i) {
        if ((channelMask_ & kShownChannelBits[i]) == 0) {
            continue;
        }
        const std::vector<QPointF> points = series_.points(i, from, kMaxShownPoints);
        const std::size_t axis = isPressure(i) ? 0 : 1;
        for (const QPointF &p : points) {
            low[axis] = std::min(low[axis], p.y());
            high[axis] = std::max(high[axis], p.y());
        }
        curves_[i]->replace(QList<QPointF>(points.begin(), points.end()));
    }
    const double end = last.value_or(static_cast<double>(QDateTime::currentMSecsSinceEpoch()));
    timeAxis_->setRange(QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(std::min(from, end - 1000))),
                        QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(end)));
    QValueAxis *axes[2] = {pressureAxis_, temperatureAxis_};
    for (std::size_t a = 0; a < 2; ++a) {
        if (low[a] > high[a]) {
            axes[a]->setRange(0, 1);
            continue;
        }
        const double margin = std::max((high[a] - low[a]) * 0.05, 0.5 * std::max(1e-6, std::fabs(high[a]) * 0.01));
        axes[a]->setRange(low[a] - margin, high[a] + margin);
        axes[a]->applyNiceNumbers();  // round ticks
    }
}

QString ChartWindow::valuesAt(double msSinceEpoch) const {
    QString text;
    std::optional<double> at;
    for (std::size_t i = 0; i < curves_.size(); ++i) {
        if ((channelMask_ & kShownChannelBits[i]) == 0) {
            continue;
        }
        if (const std::optional<QPointF> p = series_.nearest(i, msSinceEpoch)) {
            at = at.value_or(p->x());
            text += QStringLiteral("  %1 %2 %3")
                        .arg(QLatin1String(kShownChannelNames[i]), formatFixed(p->y(), isPressure(i) ? 4 : 1),
                             QString::fromUtf8(kShownChannelUnits[i]));
        }
    }
    return at ? QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(*at)).toString(QStringLiteral("hh:mm:ss.zzz")) + text
              : QString();
}

void ChartWindow::showEvent(QShowEvent *event) {
    refresh();
    QWidget::showEvent(event);
}

bool ChartWindow::exportTo(const QString &fileName, QString &error) {
    bool ok = false;
    if (fileName.endsWith(QStringLiteral(".svg"), Qt::CaseInsensitive)) {
        QSvgGenerator svg;
        svg.setFileName(fileName);
        svg.setSize(ChartView->size());
        svg.setViewBox(ChartView->rect());
        svg.setTitle(windowTitle());
        QPainter painter;
        if (painter.begin(&svg)) {
            ChartView->render(&painter);
            ok = painter.end();
        }
    } else {
        ok = ChartView->grab().save(fileName, "PNG");
    }
    if (!ok) {
        error = QStringLiteral("Cannot write the file %1").arg(fileName);
    }
    return ok;
}

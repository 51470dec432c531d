#include "window/simulated_bench_window.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <optional>
#include <string>

#include "buslink/device_data_map.h"
#include "gauge/number_format.h"
#include "sim/built_in_bench.h"

namespace {

constexpr int kRefreshMs = 250;
constexpr int kDecimals = 4;

// What a gauge on the bench shows on P1 now.
QString shownOnP1(GaugeOnBench &onBench, const GaugeModel &model) {
    const std::optional<ChannelReading> reading = onBench.readingNow(Channel::P1, model);
    if (!reading) {
        return QStringLiteral("-");
    }
    if (reading->status == kChannelStatusOverload) {
        return QStringLiteral("overload");
    }
    return formatFixed(reading->value, kDecimals) + QStringLiteral(" bar");
}

QDoubleSpinBox *barBox(QWidget *parent, const QString &name, double low, double high, double value,
                       const QString &suffix) {
    auto *box = new QDoubleSpinBox(parent);
    box->setObjectName(name);
    box->setDecimals(kDecimals);
    box->setRange(low, high);
    box->setSingleStep(0.1);
    box->setSuffix(suffix);
    box->setValue(value);
    return box;
}

QLabel *readout(QWidget *parent, const QString &name) {
    auto *label = new QLabel(parent);
    label->setObjectName(name);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

}  // namespace

SimulatedBenchWindow::SimulatedBenchWindow(BuiltInBench &simulated, QWidget *parent)
    : QWidget(parent, Qt::Window), simulated_(simulated) {
    setObjectName(QStringLiteral("SimulatedBenchWindow"));
    setWindowTitle(QStringLiteral("Simulated bench"));
    if (simulated_.bench() == nullptr) {
        auto *layout = new QVBoxLayout(this);
        auto *still = new QLabel(QStringLiteral("The simulated gauges show fixed values: their bench is switched off "
                                                "(PRESVIK_SIM_BENCH=still)."),
                                 this);
        still->setObjectName(QStringLiteral("StillLabel"));
        still->setWordWrap(true);
        layout->addWidget(still);
        return;
    }
    buildControls();
    RefreshTimer = new QTimer(this);
    RefreshTimer->setObjectName(QStringLiteral("RefreshTimer"));
    RefreshTimer->setInterval(kRefreshMs);
    connect(RefreshTimer, &QTimer::timeout, this, [this] { showReadings(); });
    showReadings();
}

void SimulatedBenchWindow::buildControls() {
    LocalBench &bench = *simulated_.bench();
    const GaugeModel &model = simulated_.gauge().model();
    const double rangeMin = model.coefficient(Coefficient::PressureRangeMin);
    const double rangeMax = model.coefficient(Coefficient::PressureRangeMax);
    const QString bar = QStringLiteral(" bar");

    SetPointBox =
        barBox(this, QStringLiteral("SetPointBox"), std::min(-1.0, rangeMin), 1.5 * rangeMax, bench.setPoint(), bar);
    SetButton = new QPushButton(QStringLiteral("Set"), this);
    SetButton->setObjectName(QStringLiteral("SetButton"));
    MovingBox = new QCheckBox(QStringLiteral("Moves by itself"), this);
    MovingBox->setObjectName(QStringLiteral("MovingBox"));
    const double defaultLeak = bench.leak() > 0.0 ? bench.leak() : 0.01 * rangeMax;
    LeakBox = barBox(this, QStringLiteral("LeakBox"), 0.0, rangeMax, defaultLeak, QStringLiteral(" bar/min"));
    CloseSourceButton = new QPushButton(QStringLiteral("Close source"), this);
    CloseSourceButton->setObjectName(QStringLiteral("CloseSourceButton"));

    auto *source = new QGroupBox(QStringLiteral("Source"), this);
    auto *sourceLayout = new QFormLayout(source);
    auto *setPointRow = new QHBoxLayout();
    setPointRow->addWidget(SetPointBox, 1);
    setPointRow->addWidget(SetButton);
    sourceLayout->addRow(QStringLiteral("Set-point"), setPointRow);
    sourceLayout->addRow(QString(), MovingBox);
    auto *leakRow = new QHBoxLayout();
    leakRow->addWidget(LeakBox, 1);
    leakRow->addWidget(CloseSourceButton);
    sourceLayout->addRow(QStringLiteral("Leak"), leakRow);

    TruePressure = readout(this, QStringLiteral("TruePressure"));
    GaugeP1 = readout(this, QStringLiteral("GaugeP1"));
    ReferenceP1 = readout(this, QStringLiteral("ReferenceP1"));
    Temperature = readout(this, QStringLiteral("Temperature"));
    SourceState = readout(this, QStringLiteral("SourceState"));
    auto *readings = new QGroupBox(QStringLiteral("Now"), this);
    auto *readingsLayout = new QFormLayout(readings);
    readingsLayout->addRow(QStringLiteral("True pressure"), TruePressure);
    readingsLayout->addRow(QStringLiteral("Simulated gauge P1"), GaugeP1);
    readingsLayout->addRow(QStringLiteral("Reference P1"), ReferenceP1);
    readingsLayout->addRow(QStringLiteral("Temperature"), Temperature);
    readingsLayout->addRow(QStringLiteral("Source"), SourceState);

    ErrorsEdit = new QLineEdit(this);
    ErrorsEdit->setObjectName(QStringLiteral("ErrorsEdit"));
    ErrorsEdit->setText(QString::fromStdString(gaugeErrorsText(simulated_.gaugeOnBench()->errors())));
    ErrorsEdit->setMinimumWidth(ErrorsEdit->fontMetrics().horizontalAdvance(ErrorsEdit->text()) + 16);
    ApplyErrorsButton = new QPushButton(QStringLiteral("Apply"), this);
    ApplyErrorsButton->setObjectName(QStringLiteral("ApplyErrorsButton"));
    ErrorsProblem = new QLabel(this);
    ErrorsProblem->setObjectName(QStringLiteral("ErrorsProblem"));
    ErrorsProblem->setWordWrap(true);
    auto *errors = new QGroupBox(QStringLiteral("Errors of the simulated gauge"), this);
    auto *errorsLayout = new QVBoxLayout(errors);
    auto *errorsRow = new QHBoxLayout();
    errorsRow->addWidget(ErrorsEdit, 1);
    errorsRow->addWidget(ApplyErrorsButton);
    errorsLayout->addLayout(errorsRow);
    errorsLayout->addWidget(ErrorsProblem);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(source);
    layout->addWidget(readings);
    layout->addWidget(errors);
    layout->addStretch(1);

    connect(SetButton, &QPushButton::clicked, this, [this] { setSetPoint(); });
    connect(MovingBox, &QCheckBox::toggled, this, [this](bool on) { setMoving(on); });
    connect(CloseSourceButton, &QPushButton::clicked, this, [this] { closeSource(); });
    connect(ApplyErrorsButton, &QPushButton::clicked, this, [this] { applyErrors(); });
    connect(ErrorsEdit, &QLineEdit::returnPressed, this, [this] { applyErrors(); });
}

void SimulatedBenchWindow::showReadings() {
    LocalBench *bench = simulated_.bench();
    if (bench == nullptr) {
        return;
    }
    const BenchReading now = bench->readAt(simulated_.now());
    TruePressure->setText(formatFixed(now.truePressure, kDecimals) + QStringLiteral(" bar"));
    GaugeP1->setText(shownOnP1(*simulated_.gaugeOnBench(), simulated_.gauge().model()));
    ReferenceP1->setText(shownOnP1(*simulated_.referenceOnBench(), simulated_.reference().model()));
    Temperature->setText(formatFixed(now.temperatureC, 2) + QStringLiteral(" \u00B0C"));
    const QString setPoint = formatFixed(bench->setPoint(), kDecimals);
    if (bench->motion()) {
        SourceState->setText(QStringLiteral("moving by itself, now toward %1 bar").arg(setPoint));
    } else if (bench->sourceOpen()) {
        SourceState->setText(QStringLiteral("open toward %1 bar").arg(setPoint));
    } else {
        SourceState->setText(QStringLiteral("closed, leak %1 bar/min").arg(formatFixed(bench->leak(), kDecimals)));
    }
    const QSignalBlocker quiet(MovingBox);
    MovingBox->setChecked(bench->motion().has_value());
}

void SimulatedBenchWindow::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    if (RefreshTimer != nullptr) {
        showReadings();
        RefreshTimer->start();
    }
}

void SimulatedBenchWindow::hideEvent(QHideEvent *event) {
    if (RefreshTimer != nullptr) {
        RefreshTimer->stop();
    }
    QWidget::hideEvent(event);
}

void SimulatedBenchWindow::setSetPoint() {
    simulated_.bench()->setSetPoint(simulated_.now(), SetPointBox->value());
    showReadings();
}

void SimulatedBenchWindow::setMoving(bool moving) {
    // Ended, the source stays open toward the set-point the motion had reached.
    simulated_.bench()->setMotion(simulated_.now(),
                                  moving ? std::optional(simulated_.demonstrationMotion()) : std::nullopt);
    showReadings();
}

void SimulatedBenchWindow::closeSource() {
    simulated_.bench()->closeWithLeak(simulated_.now(), LeakBox->value());
    showReadings();
}

void SimulatedBenchWindow::applyErrors() {
    std::string reason;
    const std::optional<GaugeErrors> errors = GaugeErrors::parse(ErrorsEdit->text().toStdString(), &reason);
    if (!errors) {
        ErrorsProblem->setText(QStringLiteral("Not applied: %1").arg(QString::fromStdString(reason)));
        return;
    }
    simulated_.gaugeOnBench()->setErrors(*errors);
    ErrorsProblem->clear();
    showReadings();
}

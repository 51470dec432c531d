// presvik-screenshot: renders the window after a Read of the simulated gauge into PNG files, headless.
// Usage: presvik-screenshot --type N --out PREFIX
// (writes PREFIX-general.png, PREFIX-units.png, PREFIX-adjust.png, PREFIX-traffic.png, PREFIX-chart.png,
// PREFIX-bench.png, PREFIX-about.png and PREFIX-history.png)
// The simulated gauge stands on the program's moving bench, on a virtual clock: the chart shows two minutes of
// its live values, read over the bus as monitoring reads them, in no time.

#include <QApplication>
#include <QComboBox>
#include <QDateTime>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <algorithm>

#include "buslink/bus_link.h"
#include "gauge/gauge_session.h"
#include "ports/port_catalog.h"
#include "sim/built_in_bench.h"
#include "sim/built_in_lines.h"
#include "sim/virtual_clock.h"
#include "window/about_dialog.h"
#include "window/calibration_window.h"
#include "window/chart_window.h"
#include "window/gauge_history_window.h"
#include "window/null_host.h"
#include "window/simulated_bench_window.h"
#include "window/tform1.h"
#include "window/traffic_window.h"
#include "window/widget_factory.h"

namespace {

class DemoCatalog : public PortCatalog {
public:
    std::vector<PortEntry> ports() override {
        return {{QStringLiteral("Serial1"), QStringLiteral("COM1"), "/dev/ttyS0"},
                {QStringLiteral("Simulated reference"), QStringLiteral("COM98"), kSimulatedReferencePath},
                {QStringLiteral("Simulated gauge"), QStringLiteral("COM99"), kSimulatedGaugePath}};
    }
};

constexpr int kSimulatedPort = 99;
constexpr int kTickMs = 250;               // as live monitoring
constexpr std::int64_t kChartMs = 120000;  // of simulated time in the chart
// How long the bench has been moving by itself before the Read: the pictures show it on its way, not starting.
constexpr std::int64_t kBenchRunningMs = 45000;

}  // namespace

int main(int argc, char **argv) {
    // The simulated gauge's records and backups of the pictures' Read stay out of the user's data folder.
    QTemporaryDir dataHome;
    qputenv("XDG_DATA_HOME", dataHome.path().toLocal8Bit());
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Presvik_Z408"));
    int type = 1;
    QString out = QStringLiteral("presvik");
    for (int i = 1; i + 1 < argc; i += 2) {
        const QString arg = QString::fromLocal8Bit(argv[i]);
        if (arg == QStringLiteral("--type")) {
            type = QString::fromLocal8Bit(argv[i + 1]).toInt();
        } else if (arg == QStringLiteral("--out")) {
            out = QString::fromLocal8Bit(argv[i + 1]);
        }
    }
    VirtualClock clock;
    BuiltInBench simulated(
        type, [&clock] { return clock.nowMs(); }, BenchMode::Moving);
    DemoCatalog catalog;
    BusLink bus(
        clock, [&catalog](int port) { return devicePathOf(catalog, port); }, builtInLineFactory(&simulated, &clock));

    QTemporaryDir dir;
    NullHost host;
    FormEnvironment environment{&host, &bus, &catalog, (dir.path() + QStringLiteral("/TarnKonfig.ini")).toStdString(),
                                (dir.path() + QStringLiteral("/backups")).toStdString()};
    environment.simulatedBench = &simulated;
    TForm1 form(environment);
    form.show();
    form.AfterFirstFrame();  // the ports as a started window lists them, whether or not a frame came yet
    form.ComboBoxComPort->setCurrentIndex(kSimulatedPort - 1);
    form.ViewTrafficClick();  // open before the Read, so that it lists the Read's exchanges
    clock.advance(kBenchRunningMs);
    form.ReadButtonClick();
    QApplication::processEvents();
    drawShownPictures(&form);
    bool ok = form.grab().save(out + QStringLiteral("-general.png"));
    form.TabSheets->setCurrentWidget(form.Units);
    QApplication::processEvents();
    ok = form.grab().save(out + QStringLiteral("-units.png")) && ok;
    form.TabSheets->setCurrentWidget(form.Adjust);
    QApplication::processEvents();
    ok = form.grab().save(out + QStringLiteral("-adjust.png")) && ok;

    // The traffic of the Read alone, before the chart's ticks.
    QApplication::processEvents();
    ok = form.Traffic->grab().save(out + QStringLiteral("-traffic.png")) && ok;
    form.Traffic->hide();

    // The live chart: two minutes of the bench moving by itself, a tick every 250 ms of the virtual clock,
    // placed so that the last tick is now.
    form.ViewChartClick();
    auto &chart = dynamic_cast<ChartWindow &>(*form.Chart);
    chart.setChannels(form.ChannelMask);
    chart.SpanBox->setCurrentIndex(3);  // everything
    const double chartStartMs = static_cast<double>(QDateTime::currentMSecsSinceEpoch() - kChartMs);
    const std::int64_t firstTickMs = clock.nowMs();
    GaugeSession monitoring(bus);
    ok = monitoring.open(kSimulatedPort) == 0 && ok;
    for (std::int64_t tickMs = firstTickMs; tickMs <= firstTickMs + kChartMs; tickMs += kTickMs) {
        clock.advance(std::max<std::int64_t>(0, tickMs - clock.nowMs()));
        const LiveValues live = monitoring.readLiveValues(form.ChannelMask);
        ok = !live.failed && ok;
        chart.addTick(chartStartMs + static_cast<double>(tickMs - firstTickMs), live);
    }
    monitoring.close();
    chart.ValueLabel->setText(chart.valuesAt(chartStartMs + 0.7 * kChartMs));
    chart.refresh();
    QApplication::processEvents();
    ok = chart.grab().save(out + QStringLiteral("-chart.png")) && ok;

    // View > Simulated bench, where the chart's two minutes end.
    form.ViewBenchClick();
    form.BenchWindow->showReadings();
    QApplication::processEvents();
    ok = form.BenchWindow->grab().save(out + QStringLiteral("-bench.png")) && ok;
    form.BenchWindow->close();

    form.AboutClick();
    QApplication::processEvents();
    ok = form.AboutBox->grab().save(out + QStringLiteral("-about.png")) && ok;
    form.AboutBox->close();

    // Configuration > Gauge history after a Write that changed the power-down delay: the Write's two
    // snapshots compared.
    UnitsForm units = form.Units->form();
    units.powerDown = QStringLiteral("7");
    form.Units->setForm(units);
    form.WriteButtonClick();
    form.GaugeHistoryClick();
    GaugeHistoryWindow &history = *form.History;
    history.resize(760, 520);
    if (history.GaugeList->topLevelItemCount() > 0) {
        history.GaugeList->setCurrentItem(history.GaugeList->topLevelItem(0));
    }
    for (int i = history.EventTree->topLevelItemCount() - 1; i >= 0; --i) {
        QTreeWidgetItem *event = history.EventTree->topLevelItem(i);
        if (event->text(1) == QLatin1String("units-written") && event->childCount() == 2) {
            event->setExpanded(true);
            event->child(0)->setSelected(true);
            event->child(1)->setSelected(true);
            history.EventTree->scrollToItem(event);
            break;
        }
    }
    history.CompareButton->click();
    QApplication::processEvents();
    ok = history.grab().save(out + QStringLiteral("-history.png")) && ok;
    history.close();

    // Calibration > Calibrate...: sequence B with the adjust against the simulated reference, the bench setting
    // each pressure; the results as found and as left.
    form.CalibrationCalibrate->trigger();
    if (CalibrationWindow *calibration = form.Calibration) {
        calibration->SequenceBox->setCurrentIndex(
            calibration->SequenceBox->findData(static_cast<int>(SequenceKind::B)));
        calibration->StartButton->click();
        calibration->resize(760, 1360);  // both tables whole
        QApplication::processEvents();
        ok = calibration->grab().save(out + QStringLiteral("-calibration.png")) && ok;
    } else {
        ok = false;
    }
    return ok ? 0 : 1;
}

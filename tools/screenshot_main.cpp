// presvik-screenshot: renders the window after a Read of the simulated gauge into PNG files, headless.
// Usage: presvik-screenshot --type N --out PREFIX
// (writes PREFIX-general.png, PREFIX-units.png, PREFIX-adjust.png, PREFIX-chart.png, PREFIX-traffic.png and
// PREFIX-about.png)

#include <QApplication>
#include <QComboBox>
#include <QDateTime>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <cmath>
#include <cstdio>

#include "buslink/bus_link.h"
#include "ports/port_catalog.h"
#include "sim/gauge_model.h"
#include "sim/simulated_gauge.h"
#include "sim/simulated_line.h"
#include "sim/virtual_clock.h"
#include "window/about_dialog.h"
#include "window/chart_window.h"
#include "window/gauge_history_window.h"
#include "window/null_host.h"
#include "window/tform1.h"
#include "window/traffic_window.h"
#include "window/widget_factory.h"

namespace {

class DemoCatalog : public PortCatalog {
public:
    std::vector<PortEntry> ports() override {
        return {{QStringLiteral("Serial1"), QStringLiteral("COM1"), "/dev/ttyS0"},
                {QStringLiteral("Simulated gauge"), QStringLiteral("COM99"), kSimulatedGaugePath}};
    }
};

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
    SimulatedGauge gauge(gaugePreset(type));
    VirtualClock clock;
    BusLink bus(
        clock, [](int port) { return port == 99 ? std::optional<std::string>(kSimulatedGaugePath) : std::nullopt; },
        [&](const std::string &) { return std::make_unique<SimulatedLine>(gauge, &clock); });

    QTemporaryDir dir;
    NullHost host;
    DemoCatalog catalog;
    TForm1 form(FormEnvironment{&host, &bus, &catalog, (dir.path() + QStringLiteral("/TarnKonfig.ini")).toStdString(),
                                (dir.path() + QStringLiteral("/backups")).toStdString()});
    form.ComboBoxComPort->setCurrentIndex(98);
    form.show();
    form.AfterFirstFrame();   // the ports as a started window lists them, whether or not a frame came yet
    form.ViewTrafficClick();  // open before the Read, so that it lists the Read's exchanges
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

    // The live chart after ten minutes of a pressure that settles while the gauge warms up.
    form.ViewChartClick();
    auto &chart = dynamic_cast<ChartWindow &>(*form.Chart);
    chart.setChannels(form.ChannelMask);
    chart.SpanBox->setCurrentIndex(1);
    const double start = static_cast<double>(QDateTime::currentMSecsSinceEpoch()) - 600e3;
    LiveValues live;
    for (int i = 0; i <= 2400; ++i) {
        const double t = i / 4.0;
        const double ripple = 0.002 * std::sin(t / 3.0);
        const float values[5] = {static_cast<float>(6.0 - 1.2 * std::exp(-t / 90.0) + ripple),
                                 static_cast<float>(2.5 + 0.4 * std::exp(-t / 200.0) - ripple),
                                 static_cast<float>(21.0 + 3.5 * (1 - std::exp(-t / 240.0))),
                                 static_cast<float>(20.5 + 2.0 * (1 - std::exp(-t / 300.0))),
                                 static_cast<float>(21.5 + 4.0 * (1 - std::exp(-t / 180.0)))};
        for (std::size_t c = 0; c < 5; ++c) {
            live.channels[c].value = values[c];
        }
        chart.addTick(start + t * 1000.0, live);
    }
    chart.ValueLabel->setText(chart.valuesAt(start + 420e3));
    chart.refresh();
    QApplication::processEvents();
    ok = chart.grab().save(out + QStringLiteral("-chart.png")) && ok;

    QApplication::processEvents();
    ok = form.Traffic->grab().save(out + QStringLiteral("-traffic.png")) && ok;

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
    return ok ? 0 : 1;
}

// presvik-screenshot: renders the window after a Read of the simulated gauge into PNG files, headless.
// Usage: presvik-screenshot --type N --out PREFIX   (writes PREFIX-general.png and PREFIX-units.png)

#include <QApplication>
#include <QComboBox>
#include <QTabWidget>
#include <QTemporaryDir>
#include <cstdio>

#include "buslink/bus_link.h"
#include "ports/port_catalog.h"
#include "sim/gauge_model.h"
#include "sim/simulated_gauge.h"
#include "sim/simulated_line.h"
#include "sim/virtual_clock.h"
#include "window/null_host.h"
#include "window/tform1.h"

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
    TForm1 form(FormEnvironment{&host, &bus, &catalog, (dir.path() + QStringLiteral("/TarnKonfig.ini")).toStdString()});
    form.ComboBoxComPort->setCurrentIndex(98);
    form.show();
    form.ReadButtonClick();
    QApplication::processEvents();
    bool ok = form.grab().save(out + QStringLiteral("-general.png"));
    form.TabSheets->setCurrentWidget(form.Units);
    QApplication::processEvents();
    ok = form.grab().save(out + QStringLiteral("-units.png")) && ok;
    form.TabSheets->setCurrentWidget(form.Adjust);
    QApplication::processEvents();
    ok = form.grab().save(out + QStringLiteral("-adjust.png")) && ok;
    return ok ? 0 : 1;
}

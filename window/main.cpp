// Program entry: the window on the real serial ports, plus the simulated gauge as one more port.
#include <QApplication>
#include <QScreen>
#include <cstdio>
#include <cstring>
#include <optional>

#include "buslink/bus_link.h"
#include "buslink/event_loop_clock.h"
#include "gauge/gauge_backup.h"
#include "ports/linux_port_catalog.h"
#include "ports/port_watch.h"
#include "ports/settings_location.h"
#include "sim/built_in_bench.h"
#include "sim/built_in_lines.h"
#include "window/first_frame.h"
#include "window/qt_host.h"
#include "window/startup_probe.h"
#include "window/tform1.h"

int main(int argc, char **argv) {
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("presvik %s\n", PRESVIK_VERSION);  // no display needed for this
        return 0;
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Presvik_Z408"));

    const std::filesystem::path settingsFile = settingsFileLocation();
    LinuxPortCatalog catalog(settingsFile);
    EventLoopClock clock;
    BuiltInBench simulated(
        simulatedGaugeType(settingsFile), [&clock] { return clock.nowMs(); }, benchModeFromEnvironment());
    BusLink bus(
        clock, [&catalog](int port) { return devicePathOf(catalog, port); }, builtInLineFactory(&simulated));

    QtHost host;
    FormEnvironment environment{&host, &bus, &catalog, settingsFile, defaultBackupFolder()};
    environment.simulatedBench = &simulated;
    TForm1 form(environment, TForm1::PageBuilding::AfterFirstFrame);
    host.setParentWindow(&form);
    if (const QScreen *screen = form.screen()) {
        form.move(screen->availableGeometry().center() - form.rect().center());
    }
    // Watching for ports starts before the window lists them, so that no change falls between the two: the
    // filter installed last sees the first frame first.
    std::optional<PortWatch> portWatch;
    afterFirstFrame(form, [&] { form.watchPorts(portWatch.emplace()); });
    installStartupProbe(form);
    form.show();
    return QApplication::exec();
}

// Live monitoring against presvik-gauge paced at 9600 baud with five channels: ticks per second and drift,
// the time of one tick as a ratio to the wire time of its five exchanges (plus 1 ms before each), and the
// program's CPU use while monitoring and while idle.
// Usage: presvik-bench-monitor [--seconds N]   (60 by default; idle is measured for a fifth of it)

#include <sys/resource.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "buslink/bus_link.h"
#include "buslink/event_loop_clock.h"
#include "ports/linux_port_catalog.h"
#include "ports/settings_location.h"
#include "sim/pty_gauge_process.h"
#include "window/null_host.h"
#include "window/tform1.h"

namespace {

double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

void runEventLoop(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

}  // namespace

int main(int argc, char **argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    int seconds = 60;
    if (argc == 3 && std::string(argv[1]) == "--seconds") {
        seconds = std::max(2, std::atoi(argv[2]));
    }
    PtyGaugeProcess gauge{QStringLiteral(PRESVIK_GAUGE_PATH)};
    if (!gauge.start({"--type", "4", "--pace"})) {  // type 4 has all five channels
        std::fprintf(stderr, "presvik-gauge did not start\n");
        return 1;
    }
    QTemporaryDir dir;
    const std::filesystem::path settings = (dir.path() + QStringLiteral("/TarnKonfig.ini")).toStdString();
    if (!writePortMappingSettings(settings, 42, gauge.path())) {
        return 1;
    }
    LinuxPortCatalog catalog(settings);
    EventLoopClock clock;
    BusLink bus(clock, [&catalog](int port) { return devicePathOf(catalog, port); });
    NullHost host;
    TForm1 form(FormEnvironment{&host, &bus, &catalog, settings});
    form.show();

    // The activity lamp is on exactly while a tick runs.
    QElapsedTimer wall;
    wall.start();
    std::vector<double> tickStarts;
    std::vector<double> tickMs;
    QObject::connect(form.General->RadioButtonCom, &QRadioButton::toggled, [&](bool on) {
        const double now = static_cast<double>(wall.nsecsElapsed()) / 1e6;
        if (on) {
            tickStarts.push_back(now);
        } else if (!tickStarts.empty()) {
            tickMs.push_back(now - tickStarts.back());
        }
    });

    form.General->SpeedButtonOnline->setChecked(true);
    form.SpeedButtonOnlineClick();
    if (!form.Timer1->isActive()) {
        std::fprintf(stderr, "monitoring did not start\n");
        return 1;
    }
    const double cpuBefore = cpuSeconds();
    const double wallBefore = static_cast<double>(wall.nsecsElapsed()) / 1e9;
    runEventLoop(seconds * 1000);
    const double monitoringCpu = cpuSeconds() - cpuBefore;
    const double monitoringWall = static_cast<double>(wall.nsecsElapsed()) / 1e9 - wallBefore;
    const bool stillRunning = form.Timer1->isActive();
    form.General->SpeedButtonOnline->setChecked(false);
    form.SpeedButtonOnlineClick();

    const double idleBefore = cpuSeconds();
    const int idleMs = seconds * 200;
    runEventLoop(idleMs);
    const double idleCpu = cpuSeconds() - idleBefore;

    const std::size_t ticks = tickStarts.size();
    const double span = ticks > 1 ? (tickStarts.back() - tickStarts.front()) / 1000.0 : 0.0;
    const double ticksPerSecond = span > 0 ? static_cast<double>(ticks - 1) / span : 0.0;
    const double drift =
        ticks > 1 ? (tickStarts.back() - tickStarts.front()) - static_cast<double>(ticks - 1) * 250.0 : 0;
    // The median tick: a shared machine lets a few ticks wait for the processor.
    std::vector<double> sorted = tickMs;
    std::sort(sorted.begin(), sorted.end());
    const double meanTick = sorted.empty() ? 0 : sorted[sorted.size() / 2];
    const double wireMs = 5 * ((3 + 2 + 7 + 2) * 10.0 * 1000.0 / 9600.0 + 1.0);
    if (tickMs.size() >= 20) {
        double first = 0, last = 0;
        for (std::size_t i = 0; i < 10; ++i) {
            first += tickMs[i] / 10;
            last += tickMs[tickMs.size() - 1 - i] / 10;
        }
        std::printf("first ten ticks ms: %.2f\n", first);
        std::printf("last ten ticks ms: %.2f\n", last);
    }
    std::printf("ticks: %zu\n", ticks);
    std::printf("ticks per second: %.3f\n", ticksPerSecond);
    std::printf("drift over the run ms: %.1f\n", drift);
    std::printf("median tick ms: %.2f\n", meanTick);
    std::printf("tick wire ms: %.2f\n", wireMs);
    std::printf("tick ratio: %.3f\n", meanTick / wireMs);
    std::printf("cpu while monitoring percent: %.2f\n", 100.0 * monitoringCpu / monitoringWall);
    std::printf("cpu while idle percent: %.3f\n", 100.0 * idleCpu / (idleMs / 1000.0));
    std::printf("monitoring stopped by itself: %s\n", stillRunning ? "no" : "yes");
    return stillRunning ? 0 : 1;
}

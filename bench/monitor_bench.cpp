// Live monitoring against presvik-gauge paced at 9600 baud with five channels: ticks per second and drift,
// the time of one tick as a ratio to the wire time of its five exchanges (plus 1 ms before each), and the
// program's CPU use while monitoring and while idle; then the same with the live chart open and every tick
// recorded into a CSV file.
// Usage: presvik-bench-monitor [--seconds N]   (60 by default; idle is measured for a fifth of it)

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

#include "bench/process_figures.h"
#include "buslink/bus_link.h"
#include "buslink/event_loop_clock.h"
#include "ports/linux_port_catalog.h"
#include "ports/settings_location.h"
#include "sim/pty_gauge_process.h"
#include "window/chart_window.h"
#include "window/null_host.h"
#include "window/tform1.h"

namespace {

void runEventLoop(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Answers every save dialog with one file: the recording.
class RecordingHost : public NullHost {
public:
    explicit RecordingHost(QString file) : file_(std::move(file)) {}
    std::optional<QString> askSaveFileName(const FileDialogSetup &) override { return file_; }

private:
    QString file_;
};

struct Ticks {
    std::vector<double> starts;
    std::vector<double> ms;
};

// Monitors for a while and prints the figures of the run, each name after the prefix; answers the median
// tick ratio, or -1 when monitoring stopped by itself.
double monitorFor(TForm1 &form, int seconds, Ticks &ticks, const QElapsedTimer &wall, const char *prefix) {
    ticks = {};
    form.General->SpeedButtonOnline->setChecked(true);
    form.SpeedButtonOnlineClick();
    if (!form.Timer1->isActive()) {
        std::fprintf(stderr, "monitoring did not start\n");
        return -1;
    }
    const double cpuBefore = cpuSeconds();
    const double wallBefore = static_cast<double>(wall.nsecsElapsed()) / 1e9;
    runEventLoop(seconds * 1000);
    const double monitoringCpu = cpuSeconds() - cpuBefore;
    const double monitoringWall = static_cast<double>(wall.nsecsElapsed()) / 1e9 - wallBefore;
    const bool stillRunning = form.Timer1->isActive();
    form.General->SpeedButtonOnline->setChecked(false);
    form.SpeedButtonOnlineClick();

    const std::size_t count = ticks.starts.size();
    const double span = count > 1 ? (ticks.starts.back() - ticks.starts.front()) / 1000.0 : 0.0;
    const double ticksPerSecond = span > 0 ? static_cast<double>(count - 1) / span : 0.0;
    const double drift =
        count > 1 ? (ticks.starts.back() - ticks.starts.front()) - static_cast<double>(count - 1) * 250.0 : 0;
    // The median tick: a shared machine lets a few ticks wait for the processor.
    std::vector<double> sorted = ticks.ms;
    std::sort(sorted.begin(), sorted.end());
    const double medianTick = sorted.empty() ? 0 : sorted[sorted.size() / 2];
    const double wireMs = 5 * ((3 + 2 + 7 + 2) * 10.0 * 1000.0 / 9600.0 + 1.0);
    if (ticks.ms.size() >= 20) {
        double first = 0, last = 0;
        for (std::size_t i = 0; i < 10; ++i) {
            first += ticks.ms[i] / 10;
            last += ticks.ms[ticks.ms.size() - 1 - i] / 10;
        }
        std::printf("%sfirst ten ticks ms: %.2f\n", prefix, first);
        std::printf("%slast ten ticks ms: %.2f\n", prefix, last);
    }
    std::printf("%sticks: %zu\n", prefix, count);
    std::printf("%sticks per second: %.3f\n", prefix, ticksPerSecond);
    std::printf("%sdrift over the run ms: %.1f\n", prefix, drift);
    std::printf("%smedian tick ms: %.2f\n", prefix, medianTick);
    std::printf("%stick wire ms: %.2f\n", prefix, wireMs);
    std::printf("%stick ratio: %.3f\n", prefix, medianTick / wireMs);
    std::printf("%scpu while monitoring percent: %.2f\n", prefix, 100.0 * monitoringCpu / monitoringWall);
    std::printf("%smonitoring stopped by itself: %s\n", prefix, stillRunning ? "no" : "yes");
    return stillRunning ? medianTick / wireMs : -1;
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
    RecordingHost host((dir.path() + QStringLiteral("/live.csv")));
    TForm1 form(
        FormEnvironment{&host, &bus, &catalog, settings, dir.filePath(QStringLiteral("backups")).toStdString()});
    form.show();

    // The activity lamp is on exactly while a tick runs.
    QElapsedTimer wall;
    wall.start();
    Ticks ticks;
    QObject::connect(form.General->RadioButtonCom, &QRadioButton::toggled, [&](bool on) {
        const double now = static_cast<double>(wall.nsecsElapsed()) / 1e6;
        if (on) {
            ticks.starts.push_back(now);
        } else if (!ticks.starts.empty()) {
            ticks.ms.push_back(now - ticks.starts.back());
        }
    });

    const double plain = monitorFor(form, seconds, ticks, wall, "");
    // The same with the chart open and every tick recorded.
    form.ViewChartClick();
    form.RecordClick();
    const double watched = monitorFor(form, seconds, ticks, wall, "with chart and recording: ");
    std::printf("tick ratio with chart and recording minus without: %.3f\n", watched - plain);
    form.Chart->close();

    const double idleBefore = cpuSeconds();
    const int idleMs = seconds * 200;
    runEventLoop(idleMs);
    const double idleCpu = cpuSeconds() - idleBefore;
    std::printf("cpu while idle percent: %.3f\n", 100.0 * idleCpu / (idleMs / 1000.0));
    return plain > 0 && watched > 0 && host.messages == 0 ? 0 : 1;
}

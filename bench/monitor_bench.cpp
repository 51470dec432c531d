// Live monitoring against presvik-gauge paced at 9600 baud with five channels: ticks per second and drift,
// the time of one tick as a ratio to the wire time of its five exchanges (plus 1 ms before each), and the
// program's CPU use while monitoring and while idle; then the same with the live chart open and every tick
// recorded into a CSV file. The median tick is also given as a ratio to the floor: the same exchanges of one tick
// replayed by the floor client on the same gauge, right after the window's run.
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

#include "bench/floor_client.h"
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

constexpr int kFloorTicks = 20;

struct Ticks {
    std::vector<double> starts;
    std::vector<double> ms;
    std::size_t firstExchange = 0;  // in the gauge's log: the first of the first tick
};

struct Run {
    double medianTickMs = 0;
    double ratio = -1;  // -1 when monitoring stopped by itself
};

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// Monitors for a while and prints the figures of the run, each name after the prefix.
Run monitorFor(TForm1 &form, int seconds, Ticks &ticks, const QElapsedTimer &wall, const std::string &log,
               const char *prefix) {
    ticks = {};
    form.General->SpeedButtonOnline->setChecked(true);
    form.SpeedButtonOnlineClick();
    if (!form.Timer1->isActive()) {
        std::fprintf(stderr, "monitoring did not start\n");
        return {};
    }
    ticks.firstExchange = exchangeCountOfGaugeLog(log);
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
    const double medianTick = median(ticks.ms);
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
    return {medianTick, stillRunning ? medianTick / wireMs : -1};
}

// The median span of one tick's exchanges, from the 1 ms wait before the first write to the last answer,
// replayed by the floor client kFloorTicks times in one open; -1 when the floor failed.
double floorTickMs(const std::string &log, const Ticks &ticks, const std::string &device) {
    const std::size_t end = exchangeCountOfGaugeLog(log);
    const std::size_t count = ticks.ms.size();
    if (count == 0 || end < ticks.firstExchange || (end - ticks.firstExchange) % count != 0) {
        std::fprintf(stderr, "the ticks' exchanges cannot be told apart in the gauge's log\n");
        return -1;
    }
    const std::size_t perTick = (end - ticks.firstExchange) / count;
    const std::vector<FloorExchange> tick =
        exchangesOfGaugeLog(log, ticks.firstExchange, ticks.firstExchange + perTick);
    std::vector<std::vector<FloorExchange>> sessions(1);
    for (int i = 0; i < kFloorTicks; ++i) {
        sessions[0].insert(sessions[0].end(), tick.begin(), tick.end());
    }
    const FloorRun floor = runFloorClient(device, sessions);
    if (!floor.error.empty() || !gaugeLogRepeats(log, end, sessions)) {
        std::fprintf(stderr, "the floor client failed: %s\n",
                     floor.error.empty() ? "its frames differ from the window's" : floor.error.c_str());
        return -1;
    }
    std::vector<double> spans;
    for (std::size_t i = 0; i < static_cast<std::size_t>(kFloorTicks); ++i) {
        spans.push_back(floor.exchanges[(i + 1) * perTick - 1].endMs - floor.exchanges[i * perTick].startMs);
    }
    std::printf("tick exchanges: %zu\n", perTick);
    return median(spans);
}

void printTickFloor(const char *prefix, const Run &run, double floorMs) {
    std::printf("%stick floor ms: %.2f\n", prefix, floorMs);
    std::printf("%stick ratio to floor: %.3f\n", prefix, run.medianTickMs / floorMs);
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
    QTemporaryDir dir;
    PtyGaugeProcess gauge{QStringLiteral(PRESVIK_GAUGE_PATH)};
    const std::string log = dir.filePath(QStringLiteral("gauge.log")).toStdString();
    // Type 4 has all five channels.
    if (!gauge.start({"--type", "4", "--pace", "--log", QString::fromStdString(log)})) {
        std::fprintf(stderr, "presvik-gauge did not start\n");
        return 1;
    }
    const std::filesystem::path settings = (dir.path() + QStringLiteral("/TarnKonfig.ini")).toStdString();
    if (!writePortMappingSettings(settings, 42, gauge.path())) {
        return 1;
    }
    LinuxPortCatalog catalog(settings);
    EventLoopClock clock;
    BusLink bus(clock, [&catalog](int port) { return devicePathOf(catalog, port); });
    RecordingHost host((dir.path() + QStringLiteral("/live.csv")));
    TForm1 form(FormEnvironment{&host, &bus, &catalog, settings, dir.filePath(QStringLiteral("backups")).toStdString(),
                                dir.filePath(QStringLiteral("records.sqlite"))});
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

    const Run plain = monitorFor(form, seconds, ticks, wall, log, "");
    // The port is closed again: the floor client replays one tick's exchanges on the same gauge.
    const double floorMs = floorTickMs(log, ticks, gauge.path());
    printTickFloor("", plain, floorMs);
    // The same with the chart open and every tick recorded.
    form.ViewChartClick();
    form.RecordClick();
    const Run watched = monitorFor(form, seconds, ticks, wall, log, "with chart and recording: ");
    printTickFloor("with chart and recording: ", watched, floorMs);
    std::printf("tick ratio with chart and recording minus without: %.3f\n", watched.ratio - plain.ratio);
    form.Chart->chartWindow()->close();

    const double idleBefore = cpuSeconds();
    const int idleMs = seconds * 200;
    runEventLoop(idleMs);
    const double idleCpu = cpuSeconds() - idleBefore;
    std::printf("cpu while idle percent: %.3f\n", 100.0 * idleCpu / (idleMs / 1000.0));
    return plain.ratio > 0 && watched.ratio > 0 && floorMs > 0 && host.messages == 0 ? 0 : 1;
}

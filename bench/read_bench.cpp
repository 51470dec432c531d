// The Read command through the real serial backend against presvik-gauge paced at 9600 baud, as a ratio to
// its physical bound: the wire time of all its exchanges (echo alongside the request, then the answer), the
// 1 ms before each write and the 500 ms after opening. Also the start-up time to a shown window and the
// resident memory after a Read.
// A Write (with its following Read) is timed on device type 4 the same way.
// Right after each, the floor client replays the same frames on the same gauge, opening the port where the window
// opened it, and the window's time is also given as a ratio to the floor's.
// Usage: presvik-bench-read [--types 1,8,10,4]

#include <unistd.h>
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "bench/floor_client.h"
#include "bench/process_figures.h"
#include "bench/wire_bound.h"
#include "buslink/bus_link.h"
#include "buslink/event_loop_clock.h"
#include "ports/linux_port_catalog.h"
#include "ports/settings_location.h"
#include "sim/pty_gauge_process.h"
#include "window/null_host.h"
#include "window/startup_probe.h"
#include "window/tform1.h"

namespace {

constexpr int kSettleBeforeClickMs = 300;

// The window's exchanges from the first on, split where it opened the port (opens: exchanges logged by then),
// replayed by the floor client.
FloorRun floorOf(const QString &log, std::size_t first, const std::vector<std::size_t> &opens,
                 const std::string &device) {
    const std::vector<FloorExchange> exchanges = exchangesOfGaugeLog(log.toStdString(), first);
    // One session per open, even one without exchanges: its settle counts as well.
    std::vector<std::vector<FloorExchange>> sessions(std::max<std::size_t>(1, opens.size()));
    for (std::size_t i = 0; i < exchanges.size(); ++i) {
        const auto later = std::upper_bound(opens.begin(), opens.end(), first + i);
        const auto session = static_cast<std::size_t>(std::max<std::ptrdiff_t>(0, later - opens.begin() - 1));
        sessions[session].push_back(exchanges[i]);
    }
    FloorRun floor = runFloorClient(device, sessions);
    // The gauge logs the floor's exchanges too: they must repeat the window's, frame for frame.
    if (floor.error.empty() && !gaugeLogRepeats(log.toStdString(), first + exchanges.size(), sessions)) {
        floor.error = "the floor's frames differ from the window's";
    }
    return floor;
}

// Prints the floor's figures for name; false when the floor client failed.
bool printFloor(const char *name, const FloorRun &floor, double measuredMs) {
    if (!floor.error.empty()) {
        std::printf("%s floor failed: %s\n", name, floor.error.c_str());
        return false;
    }
    std::printf("%s floor ms: %.1f\n", name, floor.totalMs);
    std::printf("%s ratio to floor: %.3f\n", name, measuredMs / floor.totalMs);
    return true;
}

}  // namespace

int main(int argc, char **argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    QList<int> types{1, 8, 10, 4};
    if (argc == 3 && std::string(argv[1]) == "--types") {
        types.clear();
        for (const QByteArray &t : QByteArray(argv[2]).split(',')) {
            types << t.toInt();
        }
    }
    QTemporaryDir dir;
    const std::filesystem::path settings = (dir.path() + QStringLiteral("/TarnKonfig.ini")).toStdString();
    LinuxPortCatalog catalog(settings);
    EventLoopClock clock;
    // Where the window opens the port, as the count of exchanges in the current gauge's log by then.
    QString log;
    std::vector<std::size_t> opens;
    BusLink bus(clock, [&catalog, &log, &opens](int port) {
        opens.push_back(exchangeCountOfGaugeLog(log.toStdString()));
        return devicePathOf(catalog, port);
    });
    NullHost host;

    int failures = 0;
    bool firstWindow = true;
    for (int type : types) {
        PtyGaugeProcess gauge{QStringLiteral(PRESVIK_GAUGE_PATH)};
        log = dir.filePath(QStringLiteral("gauge%1.log").arg(type));
        if (!gauge.start({"--type", QString::number(type), "--pace", "--log", log})) {
            std::fprintf(stderr, "presvik-gauge did not start\n");
            return 1;
        }
        if (!writePortMappingSettings(settings, 42, gauge.path())) {
            return 1;
        }

        // The records in the run's folder, as a user's window keeps them in the data folder.
        TForm1 form(FormEnvironment{&host, &bus, &catalog, settings,
                                    dir.filePath(QStringLiteral("backups")).toStdString(),
                                    dir.filePath(QStringLiteral("records.sqlite"))});
        form.show();
        QApplication::processEvents();
        if (firstWindow) {
            std::printf("startup to shown window ms: %.1f\n", msSinceProcessStart());
            firstWindow = false;
        }
        // The window finishes its start-up work (pictures drawn in idle moments) before a user's first click.
        QEventLoop settle;
        QTimer::singleShot(kSettleBeforeClickMs, &settle, &QEventLoop::quit);
        settle.exec();
        const int messagesBefore = host.messages;
        opens.clear();
        QElapsedTimer timer;
        timer.start();
        form.ReadButtonClick();
        const double measuredMs = static_cast<double>(timer.nsecsElapsed()) / 1e6;
        int exchanges = 0;
        const double boundMs = wireMsOfLog(log, &exchanges) + kSettleMs;
        const bool ok = host.messages == messagesBefore && form.LabelReadyBusyError->text() == QStringLiteral("Ready");
        failures += ok ? 0 : 1;
        std::printf("read type %d exchanges: %d\n", type, exchanges);
        std::printf("read type %d ms: %.1f\n", type, measuredMs);
        std::printf("read type %d bound ms: %.1f\n", type, boundMs);
        std::printf("read type %d ratio: %.3f\n", type, measuredMs / boundMs);
        const std::string readName = "read type " + std::to_string(type);
        failures += printFloor(readName.c_str(), floorOf(log, 0, opens, gauge.path()), measuredMs) ? 0 : 1;
        {
            // The same Read by a window that keeps no records: what recording its events costs.
            TForm1 bare(FormEnvironment{&host, &bus, &catalog, settings,
                                        dir.filePath(QStringLiteral("backups")).toStdString(), QString(), false});
            bare.show();
            QEventLoop settleBare;
            QTimer::singleShot(kSettleBeforeClickMs, &settleBare, &QEventLoop::quit);
            settleBare.exec();
            QElapsedTimer bareTimer;
            bareTimer.start();
            bare.ReadButtonClick();
            const double bareMs = static_cast<double>(bareTimer.nsecsElapsed()) / 1e6;
            std::printf("read type %d without records ms: %.1f\n", type, bareMs);
            std::printf("read type %d with records to without: %.3f\n", type, measuredMs / bareMs);
        }
        if (type == 4) {
            // A Write of the unit configuration with the Read that follows it: two opens, two settle waits.
            int before = 0;
            wireMsOfLog(log, &before);
            opens.clear();
            timer.restart();
            form.WriteButtonClick();
            const double writeMs = static_cast<double>(timer.nsecsElapsed()) / 1e6;
            const double writeBoundMs = wireMsOfLog(log, &exchanges, before) + 2 * kSettleMs;
            failures +=
                host.messages == messagesBefore && form.LabelReadyBusyError->text() == QStringLiteral("Ready") ? 0 : 1;
            std::printf("write type 4 exchanges: %d\n", exchanges);
            std::printf("write type 4 ms: %.1f\n", writeMs);
            std::printf("write type 4 bound ms: %.1f\n", writeBoundMs);
            std::printf("write type 4 ratio: %.3f\n", writeMs / writeBoundMs);
            const FloorRun floor = floorOf(log, static_cast<std::size_t>(before), opens, gauge.path());
            failures += printFloor("write type 4", floor, writeMs) ? 0 : 1;
        }
        if (type == types.last()) {
            std::printf("resident memory after read KiB: %ld\n", residentKiB());
        }
    }
    std::printf("failed reads: %d\n", failures);
    return failures == 0 ? 0 : 1;
}

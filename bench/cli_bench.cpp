// presvik-cli's read-config and write-config on one gauge and on eight at once, each gauge a presvik-gauge
// paced at 9600 baud on its own pty, through the real serial backend. Prints the median time of each, its
// ratio to the physical bound (wire time, 1 ms before each write, 500 ms after the open), and the ratio of
// eight gauges' time to one gauge's.
// Usage: presvik-bench-cli [--rounds N]

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include "bench/wire_bound.h"
#include "cli/cli_run.h"
#include "configfile/ini_file.h"
#include "sim/pty_gauge_process.h"

namespace {

constexpr int kGauges = 8;

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

}  // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    const int rounds = args.size() > 2 && args[1] == QStringLiteral("--rounds") ? std::max(1, args[2].toInt()) : 3;

    QTemporaryDir dir;
    const std::filesystem::path settings = dir.filePath(QStringLiteral("TarnKonfig.ini")).toStdString();
    std::vector<std::unique_ptr<PtyGaugeProcess>> gauges;
    IniFile ini;
    for (int i = 0; i < kGauges; ++i) {
        gauges.push_back(std::make_unique<PtyGaugeProcess>(QStringLiteral(PRESVIK_GAUGE_PATH)));
        if (!gauges.back()->start({"--type", "4", "--pace", "--log", dir.filePath(QStringLiteral("log%1").arg(i))})) {
            std::fprintf(stderr, "presvik-gauge did not start\n");
            return 1;
        }
        ini.writeString("Ports", "COM" + std::to_string(i + 1), gauges.back()->path());
    }
    ini.writeString("Simulator", "Port", "0");
    if (!ini.save(settings)) {
        return 1;
    }

    StopSignal stop;
    QString errors;
    CliOutput output([](const QByteArray &) {}, [&](const QByteArray &b) { errors += QString::fromUtf8(b); });
    const QString firstLog = dir.filePath(QStringLiteral("log0"));
    const QString master = dir.filePath(QStringLiteral("master.Tarn"));
    const QString copies = dir.filePath(QStringLiteral("copy{port}.Tarn"));
    int failures = 0;
    // Runs the command and answers its time; the wire bound of the first gauge's exchanges goes to *boundMs.
    const auto timed = [&](const QStringList &arguments, double *boundMs) {
        int linesBefore = 0;
        wireMsOfLog(firstLog, &linesBefore);
        QElapsedTimer timer;
        timer.start();
        failures += runCli(arguments, output, stop, settings) == 0 ? 0 : 1;
        const double ms = static_cast<double>(timer.nsecsElapsed()) / 1e6;
        if (boundMs != nullptr) {
            int exchanges = 0;
            *boundMs = wireMsOfLog(firstLog, &exchanges, linesBefore) + kSettleMs;
        }
        return ms;
    };
    timed({"read-config", "--port", "1", "-o", master}, nullptr);  // the file that write-config writes

    struct Command {
        const char *name;
        QStringList one;
        QStringList eight;
    };
    const Command commands[] = {
        {"read-config", {"read-config", "--port", "1", "-o", master}, {"read-config", "--port", "1-8", "-o", copies}},
        {"write-config", {"write-config", "--port", "1", master}, {"write-config", "--port", "1-8", master}},
    };
    for (const Command &c : commands) {
        std::vector<double> one;
        std::vector<double> bound;
        std::vector<double> eight;
        for (int r = 0; r < rounds; ++r) {
            double b = 0;
            one.push_back(timed(c.one, &b));
            bound.push_back(b);
            eight.push_back(timed(c.eight, nullptr));
        }
        std::printf("cli %s one gauge ms: %.1f\n", c.name, median(one));
        std::printf("cli %s one gauge bound ms: %.1f\n", c.name, median(bound));
        std::printf("cli %s one gauge ratio to bound: %.3f\n", c.name, median(one) / median(bound));
        std::printf("cli %s eight gauges ms: %.1f\n", c.name, median(eight));
        std::printf("cli %s eight gauges / one gauge: %.3f\n", c.name, median(eight) / median(one));
    }
    std::printf("cli failed runs: %d\n", failures);
    if (failures != 0) {
        std::fprintf(stderr, "%s", errors.toLocal8Bit().constData());
    }
    return failures == 0 ? 0 : 1;
}

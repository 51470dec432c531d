// Start-up of presvik to its first frame, against a bare window of the same size with three tabs: both run
// alternately, fifteen times each after one unmeasured run of each, and the medians are compared. Each program
// prints its own figure (since its process started, in 10 ms steps); the wall time from spawn to that line is
// measured here as well.
// presvik runs as a copy in a temporary folder with HOME pointed there, so that no settings file of the build or
// of the user is read or changed.
// Usage: presvik-bench-startup   (QT_QPA_PLATFORM chooses the display, offscreen by default)

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <optional>
#include <vector>

namespace {

constexpr int kRuns = 15;
constexpr int kDeadlineMs = 20000;
const QByteArray kProbeLine = "startup to first frame ms: ";

struct Startup {
    double ownMs = 0;
    double wallMs = 0;
};

// Runs program until it prints the probe's line; nothing when it did not within the deadline.
std::optional<Startup> startOnce(const QString &program, const QProcessEnvironment &environment) {
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer wall;
    wall.start();
    process.start(program, {});
    std::optional<Startup> startup;
    while (!startup && wall.elapsed() < kDeadlineMs && process.waitForReadyRead(kDeadlineMs - wall.elapsed())) {
        while (process.canReadLine()) {
            const QByteArray line = process.readLine().trimmed();
            if (line.startsWith(kProbeLine)) {
                startup =
                    Startup{line.mid(kProbeLine.size()).toDouble(), static_cast<double>(wall.nsecsElapsed()) / 1e6};
            }
        }
    }
    if (!process.waitForFinished(kDeadlineMs)) {
        process.kill();
        process.waitForFinished();
    }
    return startup;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

}  // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const QString presvik = dir.filePath(QStringLiteral("presvik"));
    if (!dir.isValid() || !QFile::copy(QStringLiteral(PRESVIK_PATH), presvik)) {
        std::fprintf(stderr, "cannot copy presvik into a temporary folder\n");
        return 1;
    }
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("PRESVIK_STARTUP_PROBE"), QStringLiteral("1"));
    environment.insert(QStringLiteral("HOME"), dir.path());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("config")));
    if (environment.value(QStringLiteral("QT_QPA_PLATFORM")).isEmpty()) {
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    }

    const QString programs[2] = {presvik, QStringLiteral(PRESVIK_BARE_WINDOW_PATH)};
    const char *names[2] = {"presvik", "bare window"};
    std::vector<double> ownMs[2];
    std::vector<double> wallMs[2];
    for (int run = -1; run < kRuns; ++run) {  // run -1 fills the caches and is not counted
        for (int p = 0; p < 2; ++p) {
            const std::optional<Startup> startup = startOnce(programs[p], environment);
            if (!startup) {
                std::fprintf(stderr, "%s did not show its first frame\n", names[p]);
                return 1;
            }
            if (run >= 0) {
                ownMs[p].push_back(startup->ownMs);
                wallMs[p].push_back(startup->wallMs);
            }
        }
    }
    for (int p = 0; p < 2; ++p) {
        std::printf("startup %s median ms, own figure: %.1f\n", names[p], median(ownMs[p]));
        std::printf("startup %s median ms, wall from spawn: %.1f\n", names[p], median(wallMs[p]));
    }
    std::printf("startup ratio presvik to bare window: %.3f\n", median(wallMs[0]) / median(wallMs[1]));
    std::printf("startup ratio presvik to bare window, own figures: %.3f\n", median(ownMs[0]) / median(ownMs[1]));
    return 0;
}

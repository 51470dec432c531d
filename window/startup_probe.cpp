#include "window/startup_probe.h"

#include <unistd.h>

#include <QCoreApplication>
#include <QFile>
#include <QWidget>
#include <cstdio>
#include <ctime>

#include "window/first_frame.h"

// From the kernel's record of when this process started, which counts in clock ticks (10 ms here).
double msSinceProcessStart() {
    QFile stat(QStringLiteral("/proc/self/stat"));
    if (!stat.open(QIODevice::ReadOnly)) {
        return -1;
    }
    const QList<QByteArray> fields = stat.readAll().split(')').last().trimmed().split(' ');
    const double startTicks = fields.value(19).toDouble();  // field 22 of the whole line
    timespec now{};
    clock_gettime(CLOCK_BOOTTIME, &now);
    const double nowSeconds = static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
    return 1000.0 * (nowSeconds - startTicks / static_cast<double>(sysconf(_SC_CLK_TCK)));
}

void installStartupProbe(QWidget &window) {
    if (qEnvironmentVariable("PRESVIK_STARTUP_PROBE") == QStringLiteral("1")) {
        afterFirstFrame(window, [] {
            std::printf("startup to first frame ms: %.1f\n", msSinceProcessStart());
            std::fflush(stdout);
            QCoreApplication::quit();
        });
    }
}

#include "window/startup_probe.h"

#include <unistd.h>

#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QWidget>
#include <cstdio>
#include <ctime>

namespace {

class FirstFrameProbe : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() == QEvent::Paint && !painted_) {
            painted_ = true;
            // Queued, so that it runs once this paint has been drawn and flushed.
            QMetaObject::invokeMethod(
                this,
                [] {
                    std::printf("startup to first frame ms: %.1f\n", msSinceProcessStart());
                    std::fflush(stdout);
                    QCoreApplication::quit();
                },
                Qt::QueuedConnection);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    bool painted_ = false;
};

}  // namespace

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
        window.installEventFilter(new FirstFrameProbe(&window));
    }
}

// monitor: live values at the window's four ticks a second, to stdout and a CSV file.
#include <QDateTime>
#include <QJsonDocument>
#include <cmath>

#include "buslink/clock.h"
#include "cli/exit_status.h"
#include "cli/gauge_job.h"
#include "gauge/live_recording.h"
#include "gauge/number_format.h"

namespace {

constexpr int kTickMs = 250;

}  // namespace

int GaugeJob::monitor() {
    // The CSV file is opened before the gauge is asked anything, so that a file that cannot be written sends
    // nothing.
    LiveRecording csv;
    QString error;
    if (!options_.csvFile.isEmpty() && !csv.start(perGaugeFileName(options_.csvFile, target_), error)) {
        return fail(ExitStatus::InputRefused, error);
    }
    if (const int status = readDeviceInfo()) {
        return status;
    }
    const std::uint8_t mask = info_.channelMask.value_or(0);
    const int pressureDecimals = info_.pressureMax.value_or(0.0F) >= 10.0F ? 3 : 4;
    Clock &clock = session_->link().clock();
    const std::int64_t startMs = clock.nowMs();
    std::int64_t dueMs = startMs;
    for (long long tick = 0; !options_.count || tick < *options_.count; ++tick) {
        const QDateTime now = QDateTime::currentDateTime();
        const double seconds = static_cast<double>(clock.nowMs() - startMs) / 1000.0;
        const LiveValues live = session_->readLiveValues(mask);
        if (live.failed) {
            if (interrupted_) {
                break;  // Ctrl+C within a tick: the rows before it are all there is
            }
            return live.failure ? failWith(ExitStatus::NoAnswer, *live.failure)
                                : fail(ExitStatus::NoAnswer, QStringLiteral("the gauge stopped answering"));
        }
        if (csv.active() && !csv.append(now, seconds, live, mask, error)) {
            return fail(ExitStatus::InputRefused, error);
        }
        if (options_.json) {
            QJsonObject j{{"gauge", target_.label}, {"time", now.toString(Qt::ISODateWithMs)}, {"seconds", seconds}};
            for (std::size_t i = 0; i < live.channels.size(); ++i) {
                if (mask & kShownChannelBits[i]) {
                    const std::optional<float> &v = live.channels[i].value;
                    j.insert(QLatin1String(kShownChannelNames[i]), v ? jsonReal(*v) : QJsonValue());
                }
            }
            out_.document(QJsonDocument(j).toJson(QJsonDocument::Compact) + '\n');  // names its gauge inside
        } else {
            QString line = now.toString(Qt::ISODateWithMs);
            for (std::size_t i = 0; i < live.channels.size(); ++i) {
                if (mask & kShownChannelBits[i]) {
                    const std::optional<float> &v = live.channels[i].value;
                    line += QStringLiteral("  %1 %2 %3")
                                .arg(QLatin1String(kShownChannelNames[i]),
                                     v ? formatFixed(*v, i < 2 ? pressureDecimals : 1) : QStringLiteral("---"),
                                     QString::fromUtf8(kShownChannelUnits[i]));
                }
            }
            out_.line(target_.label, line);
        }
        // The next tick at its place on the grid; ticks that fall due while one runs are dropped, not queued.
        const std::int64_t nowMs = clock.nowMs();
        dueMs += kTickMs;
        while (dueMs <= nowMs) {
            dueMs += kTickMs;
        }
        if (options_.duration && static_cast<double>(dueMs - startMs) >= *options_.duration * 1000.0) {
            break;
        }
        if (options_.count && tick + 1 >= *options_.count) {
            break;
        }
        if (stop_.waitFor(static_cast<int>(dueMs - nowMs))) {
            break;  // Ctrl+C: every row so far is in the file
        }
    }
    return ExitStatus::Done;
}

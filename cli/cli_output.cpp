/*
 * Builds each output line in full, then hands it to the stdout or stderr sink under one mutex
 * shared by both, so text from several gauge threads never mixes within a line. The free functions
 * below turn numbers and times into text and touch no shared state.
 */
#include "cli/cli_output.h"

#include <cmath>

#include "gauge/number_format.h"

void CliOutput::line(const QString &label, const QString &text) {
    // labelled_ is read before the lock is taken, so setLabelled must be called before the gauge
    // threads start, as runCli does.
    const QString shown = labelled_ && !label.isEmpty() ? label + QStringLiteral(": ") + text : text;
    const std::lock_guard lock(mutex_);
    out_(shown.toUtf8() + '\n');
}

void CliOutput::error(const QString &label, const QString &text) {
    const std::lock_guard lock(mutex_);
    err_((label + QStringLiteral(": ") + text).toUtf8() + '\n');
}

void CliOutput::message(const QString &text) {
    const std::lock_guard lock(mutex_);
    err_(text.toUtf8() + '\n');
}

void CliOutput::document(const QByteArray &bytes) {
    const std::lock_guard lock(mutex_);
    out_(bytes);
}

QString adjustFactorText(float value) {
    return formatFixed(value, 5);
}

namespace {

QString clockText(int hours, int minutes, int seconds) {
    return QStringLiteral("%1:%2:%3").arg(hours).arg(minutes, 2, 10, QChar('0')).arg(seconds, 2, 10, QChar('0'));
}

}  // namespace

QString hoursMinutesSeconds(int seconds) {
    return clockText(seconds / 3600, (seconds % 3600) / 60, seconds % 60);
}

QString leakTimeText(float seconds) {
    constexpr double kIntegerHoursLimit = 2147483648.0;  // 2^31: the hours must fit an int
    // Checked before the casts below, because converting NaN or an out-of-range value to int is
    // undefined.
    if (!std::isfinite(seconds) || seconds < 0 || static_cast<double>(seconds) / 3600.0 >= kIntegerHoursLimit) {
        return QStringLiteral("---");
    }
    // The Leak page's steps: whole hours, the rest stored back as a 32-bit real, whole minutes, whole seconds.
    const int h = static_cast<int>(static_cast<double>(seconds) / 3600.0);
    // For 3725.9 s, h is 1 and rest about 125.9, giving m 2 and s 5: "1:02:05".
    const float rest = static_cast<float>(static_cast<double>(seconds) - 3600.0 * h);
    const int m = static_cast<int>(static_cast<double>(rest) / 60.0);
    const int s = static_cast<int>(static_cast<double>(rest) - 60.0 * m);
    return clockText(h, m, s);
}

/*
 * Records live readings to a CSV file: start writes the header, then each append adds a row. Both
 * go through one write routine that flushes every time and closes the file on failure.
 */
#include "gauge/live_recording.h"

bool LiveRecording::start(const QString &fileName, QString &error) {
    // Ends a recording still running, since the file must be closed before it gets another name.
    stop();
    file_.setFileName(fileName);
    rows_ = 0;
    if (!file_.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        error = QStringLiteral("Cannot write the file %1: %2").arg(fileName, file_.errorString());
        return false;
    }
    return write(liveValuesCsvHeader(), error);
}

bool LiveRecording::append(const QDateTime &time, double secondsSinceStart, const LiveValues &live,
                           std::uint8_t channelMask, QString &error) {
    if (!write(liveValuesCsvRow(time, secondsSinceStart, live, channelMask), error)) {
        return false;
    }
    // Counts only rows that were written and flushed; the header is not included.
    ++rows_;
    return true;
}

void LiveRecording::stop() {
    if (file_.isOpen()) {
        file_.close();
    }
}

bool LiveRecording::write(const QByteArray &bytes, QString &error) {
    if (file_.write(bytes) != bytes.size() || !file_.flush()) {
        error = QStringLiteral("Cannot write the file %1: %2").arg(file_.fileName(), file_.errorString());
        file_.close();
        return false;
    }
    return true;
}

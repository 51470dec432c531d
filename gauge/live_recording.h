#pragma once

#include <QFile>
#include <QString>

#include "gauge/live_values_csv.h"

// Live values recorded into a CSV file, one row per tick, each written through to the file as it comes: a
// crash loses at most the row in progress. The file is started anew (the file dialogs ask before that).
class LiveRecording {
public:
    // Opens the file and writes the header; false with the reason when it cannot be written.
    bool start(const QString &fileName, QString &error);
    bool append(const QDateTime &time, double secondsSinceStart, const LiveValues &live, std::uint8_t channelMask,
                QString &error);
    void stop();

    bool active() const { return file_.isOpen(); }
    QString fileName() const { return file_.fileName(); }
    long long rows() const { return rows_; }

private:
    bool write(const QByteArray &bytes, QString &error);

    QFile file_;
    long long rows_ = 0;
};

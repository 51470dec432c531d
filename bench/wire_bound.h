#pragma once

#include <QFile>
#include <QList>
#include <QString>

// The physical bound of exchanges on a line paced at 9600 baud: 10 bits a byte, the echo alongside the
// request, then the answer; 1 ms before each write; 500 ms after each open.
constexpr double kByteMs = 10.0 * 1000.0 / 9600.0;
constexpr double kPreWriteMs = 1.0;
constexpr double kSettleMs = 500.0;

// Wire time of the exchanges in a presvik-gauge log from line firstLine on: "-> request | <- answer" per line.
inline double wireMsOfLog(const QString &path, int *exchanges, int firstLine = 0) {
    QFile log(path);
    if (!log.open(QIODevice::ReadOnly)) {
        return -1;
    }
    double ms = 0;
    *exchanges = 0;
    const QList<QByteArray> lines = log.readAll().split('\n');
    for (qsizetype i = firstLine; i < lines.size(); ++i) {
        const QByteArray &line = lines[i];
        const int bar = line.indexOf('|');
        if (!line.startsWith("-> ") || bar < 0) {
            continue;
        }
        const int requestBytes = static_cast<int>(line.mid(3, bar - 3).trimmed().split(' ').size());
        const QByteArray answer = line.mid(bar + 4).trimmed();
        const int answerBytes = answer.isEmpty() ? 0 : static_cast<int>(answer.split(' ').size());
        ms += (requestBytes + answerBytes) * kByteMs + kPreWriteMs;
        ++*exchanges;
    }
    return ms;
}

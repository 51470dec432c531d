/*
 * Asks the kernel afresh on each call and keeps no state; residentKiB() gives -1 when the status
 * file can't be opened or has no VmRSS line.
 */
#pragma once

#include <sys/resource.h>

#include <QByteArray>
#include <QFile>
#include <QList>

// What the benchmark's own process uses: processor time and resident memory.
inline double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

inline long residentKiB() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) {
        return -1;
    }
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:")) {
            // From "VmRSS:   5120 kB", mid(6) drops the label, trimming the padding, and the first
            // word gives 5120.
            return line.mid(6).trimmed().split(' ').first().toLong();
        }
    }
    return -1;
}

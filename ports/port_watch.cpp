#include "ports/port_watch.h"

#include <QDir>
#include <QFileInfo>

namespace {

// udev makes the node, then its links under /dev/serial: one listing after the last of them.
constexpr int kSettleMs = 300;

}  // namespace

PortWatch::PortWatch(QStringList folders, QObject *parent) : QObject(parent), folders_(std::move(folders)) {
    settle_.setSingleShot(true);
    settle_.setInterval(kSettleMs);
    connect(&settle_, &QTimer::timeout, this, &PortWatch::portsChanged);
    connect(&watcher_, &QFileSystemWatcher::directoryChanged, this, [this] {
        watchPresentFolders();  // /dev/serial/by-id comes with the first adapter and goes with the last
        settle_.start();
    });
    watchPresentFolders();
}

QStringList PortWatch::systemDeviceFolders() {
    return {QStringLiteral("/dev"), QStringLiteral("/dev/serial"), QStringLiteral("/dev/serial/by-id")};
}

void PortWatch::watchPresentFolders() {
    QStringList missing;
    for (const QString &folder : folders_) {
        if (QFileInfo(folder).isDir()) {
            if (!watcher_.directories().contains(folder)) {
                watcher_.addPath(folder);
            }
        } else {
            missing << folder;
        }
    }
    // A folder that went away leaves the watcher by itself; watching it again waits for its parent's change.
    for (const QString &folder : missing) {
        const QString parent = QFileInfo(folder).absolutePath();
        if (QFileInfo(parent).isDir() && !watcher_.directories().contains(parent)) {
            watcher_.addPath(parent);
        }
    }
}

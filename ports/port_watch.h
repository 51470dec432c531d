#pragma once

#include <QFileSystemWatcher>
#include <QObject>
#include <QStringList>
#include <QTimer>

// Tells when serial devices come or go: the device folders are watched (inotify underneath, no polling), and a
// burst of changes (a device node, then its links) is told once, a moment after it ends.
class PortWatch : public QObject {
    Q_OBJECT

public:
    // The folders where device nodes and their stable names appear; a folder that does not exist yet is
    // watched from the moment its parent shows it.
    explicit PortWatch(QStringList folders = systemDeviceFolders(), QObject *parent = nullptr);
    static QStringList systemDeviceFolders();

signals:
    void portsChanged();

private:
    void watchPresentFolders();

    QStringList folders_;
    QFileSystemWatcher watcher_;
    QTimer settle_;
};

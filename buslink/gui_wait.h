#pragma once

#include <QCoreApplication>
#include <QThread>

// Waits may spin a local event loop only on the application's own thread, and only when an application exists.
inline bool canWaitInEventLoop() {
    const QCoreApplication *app = QCoreApplication::instance();
    return app != nullptr && QThread::currentThread() == app->thread();
}

#pragma once

#include <QCoreApplication>
#include <QThread>

// Waits up to this long block the thread; longer ones run a local event loop so that the window keeps
// painting and answering the window manager.
constexpr int kBlockingWaitLimitMs = 250;

// Waits may spin a local event loop only on the application's own thread, and only when an application exists.
inline bool canWaitInEventLoop() {
    const QCoreApplication *app = QCoreApplication::instance();
    return app != nullptr && QThread::currentThread() == app->thread();
}

#include "buslink/event_loop_clock.h"

#ifdef __linux__
#include <sys/prctl.h>
#endif

#include <poll.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <thread>

#include "buslink/gui_wait.h"

namespace {

constexpr int kBlockingTailMs = 2;

}  // namespace

EventLoopClock::EventLoopClock() {
#ifdef __linux__
    // The kernel may let a thread's timers run late by up to 50 us by default, to group wake-ups; a wait
    // before a write and a wait for an answer's last byte are each that much longer. 1 ns is the least.
    prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
#endif
}

void EventLoopClock::sleep(int ms) {
    if (ms <= 0) {
        return;
    }
    const bool guiThread = canWaitInEventLoop();
    if (ms < kBlockingWaitLimitMs || !guiThread) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        if (shortWaitWork_ && guiThread) {
            shortWaitWork_();
        }
        std::this_thread::sleep_until(end);
        return;
    }
    // The event loop's timers count whole milliseconds and may wake up to one late: the loop ends a little early
    // and the last stretch blocks, so that the wait ends when it is due and never before.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    timer.start(ms - kBlockingTailMs);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    std::this_thread::sleep_until(end);
}

bool EventLoopClock::sleepUnlessCut(int ms, WaitCut &cut) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(ms, 0));
    if (cut.ends()) {
        return true;
    }
    // The stop's descriptor is watched until the time is up (poll rounds up, never ending early), or until the stop
    // came without counting; the last stretch, if any, is slept through.
    for (int fd = cut.descriptor(); fd >= 0; fd = cut.descriptor()) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count();
        if (left <= 0) {
            break;
        }
        pollfd stop{fd, POLLIN, 0};
        if (::poll(&stop, 1, static_cast<int>(left)) > 0 && cut.ends()) {
            return true;
        }
    }
    std::this_thread::sleep_until(end);
    return false;
}

std::int64_t EventLoopClock::nowMs() const {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

#include "window/first_frame.h"

#include <QEvent>
#include <QWidget>

namespace {

class FirstFrameWatch : public QObject {
public:
    FirstFrameWatch(QWidget &window, std::function<void()> work) : QObject(&window), work_(std::move(work)) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() == QEvent::Paint && work_) {
            // Queued, so that it runs once this paint has been drawn and flushed.
            QMetaObject::invokeMethod(this, std::exchange(work_, {}), Qt::QueuedConnection);
            watched->removeEventFilter(this);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> work_;
};

}  // namespace

void afterFirstFrame(QWidget &window, std::function<void()> work) {
    window.installEventFilter(new FirstFrameWatch(window, std::move(work)));
}

#include "buslink/qt_serial_line.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>

#include "buslink/gui_wait.h"

#if defined(Q_OS_UNIX)
#include <sys/ioctl.h>
#include <termios.h>
#endif

namespace {

// A pty has no modem-control lines: the driver refuses DTR and RTS with ENOTTY, which is no failure.
bool setModemLine(QSerialPort &port, bool (QSerialPort::*setter)(bool), bool on) {
    if ((port.*setter)(on)) {
        return true;
    }
    if (port.error() == QSerialPort::UnsupportedOperationError) {
        port.clearError();
        return true;
    }
    return false;
}

}  // namespace

bool QtSerialLine::open(const std::string &device) {
    if (port_.isOpen()) {
        close();
    }
    port_.setPortName(QString::fromStdString(device));
    // QSerialPort opens exclusively: it takes the lock file and sets TIOCEXCL.
    return port_.open(QIODevice::ReadWrite);
}

bool QtSerialLine::configure(std::int32_t baud) {
    return port_.setBaudRate(baud) && port_.setDataBits(QSerialPort::Data8) && port_.setParity(QSerialPort::NoParity) &&
           port_.setStopBits(QSerialPort::OneStop) && port_.setFlowControl(QSerialPort::NoFlowControl) &&
           setModemLine(port_, &QSerialPort::setDataTerminalReady, false) &&
           setModemLine(port_, &QSerialPort::setRequestToSend, false);
}

bool QtSerialLine::raiseDtr() {
    return setModemLine(port_, &QSerialPort::setDataTerminalReady, true);
}

bool QtSerialLine::setTimeouts(int readTotalMs, int writeTotalMs) {
    readTimeoutMs_ = readTotalMs;
    writeTimeoutMs_ = writeTotalMs;
    return port_.isOpen();
}

bool QtSerialLine::clearError() {
    if (!port_.isOpen() || port_.error() == QSerialPort::ResourceError) {
        return false;  // no device, or the device went away
    }
    port_.clearError();
    return true;
}

bool QtSerialLine::purge() {
    if (!port_.isOpen()) {
        return false;
    }
#if defined(Q_OS_UNIX)
    // With nothing waiting on either side there is nothing to discard. A flush right after an answer, while
    // the terminal layer is still handing that answer over, cost 0.1 ms of every exchange and slowed the next.
    const int fd = static_cast<int>(port_.handle());
    int input = 0;
    int output = 0;
    if (port_.bytesAvailable() == 0 && port_.bytesToWrite() == 0 && ::ioctl(fd, FIONREAD, &input) == 0 && input == 0 &&
        ::ioctl(fd, TIOCOUTQ, &output) == 0 && output == 0) {
        return true;
    }
#endif
    return port_.clear(QSerialPort::AllDirections);
}

int QtSerialLine::write(const std::uint8_t *data, int count) {
    const qint64 accepted = port_.write(reinterpret_cast<const char *>(data), count);
    if (accepted < 0) {
        return -1;
    }
    QDeadlineTimer deadline(writeTimeoutMs_, Qt::PreciseTimer);
    while (port_.bytesToWrite() > 0) {
        if (deadline.hasExpired() || !port_.waitForBytesWritten(static_cast<int>(deadline.remainingTime()))) {
            break;
        }
    }
    return static_cast<int>(accepted - port_.bytesToWrite());
}

int QtSerialLine::read(std::uint8_t *data, int count) {
    if (!port_.isOpen()) {
        return -1;
    }
    QDeadlineTimer deadline(readTimeoutMs_, Qt::PreciseTimer);
    while (port_.bytesAvailable() < count && !deadline.hasExpired()) {
        if (!waitForData(static_cast<int>(deadline.remainingTime()))) {
            break;
        }
    }
    if (port_.error() == QSerialPort::ResourceError) {
        return -1;
    }
    const qint64 got = port_.read(reinterpret_cast<char *>(data), count);
    return got < 0 ? -1 : static_cast<int>(got);
}

// Waits until more bytes arrive or the time is up; false when nothing more can come in time.
bool QtSerialLine::waitForData(int remainingMs) {
    if (remainingMs <= 0) {
        return false;
    }
    // A wait within a wired port's answer time blocks like the exchange it belongs to: painting in it would
    // only slow the exchange. Longer (Bluetooth) waits keep the window painting, without taking user input.
    if (remainingMs <= kBlockingWaitLimitMs || !canWaitInEventLoop()) {
        return port_.waitForReadyRead(remainingMs);
    }
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    bool arrived = false;
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    QObject::connect(&port_, &QSerialPort::readyRead, &loop, [&] {
        arrived = true;
        loop.quit();
    });
    QObject::connect(&port_, &QSerialPort::errorOccurred, &loop, [&](QSerialPort::SerialPortError e) {
        if (e == QSerialPort::ResourceError) {
            loop.quit();
        }
    });
    timer.start(remainingMs);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    return arrived;
}

bool QtSerialLine::close() {
    if (!port_.isOpen()) {
        return true;
    }
#if defined(Q_OS_UNIX) && defined(TIOCNXCL)
    // Exclusive mode on a pty outlives the close while the other end stays open; clear it so the
    // device can be opened again.
    ::ioctl(static_cast<int>(port_.handle()), TIOCNXCL);
#endif
    port_.close();
    return true;
}

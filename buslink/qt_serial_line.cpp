#include "buslink/qt_serial_line.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "buslink/device_holders.h"
#include "buslink/gui_wait.h"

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

QtSerialLine::~QtSerialLine() {
    close();
}

// Two names of one device (a by-id link, a [Ports] mapping) must not give two openers: the device is opened by
// its own name, so that lock files agree, and locked by flock, which binds root as well (TIOCEXCL and lock files
// do not). Programs that take neither lock are found among the open files of the other processes.
bool QtSerialLine::open(const std::string &device) {
    close();
    failure_ = {};
    std::error_code ec;
    const std::string path = std::filesystem::canonical(device, ec).string();
    if (ec) {
        return fail(ec.message());
    }
    lockFd_ = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (lockFd_ < 0) {
        // EBUSY: another opener set TIOCEXCL.
        return errno == EBUSY ? refuse(path, otherProcessesHolding(path)) : fail(std::strerror(errno));
    }
    if (!::isatty(lockFd_)) {
        return fail("not a serial port");
    }
    if (::flock(lockFd_, LOCK_EX | LOCK_NB) != 0) {
        return errno == EWOULDBLOCK ? refuse(path, otherProcessesHolding(path)) : fail(std::strerror(errno));
    }
    if (std::vector<DeviceHolder> others = otherProcessesHolding(path); !others.empty()) {
        return refuse(path, std::move(others));
    }
    port_.setPortName(QString::fromStdString(path));
    // QSerialPort takes its lock file and sets TIOCEXCL as well.
    if (!port_.open(QIODevice::ReadWrite)) {
        return fail(port_.errorString().toStdString());
    }
    return true;
}

bool QtSerialLine::fail(std::string reason) {
    releaseLock();
    failure_.reason = std::move(reason);
    return false;
}

// The holders are those of the flock, this process perhaps among them, and the other processes that have it.
bool QtSerialLine::refuse(const std::string &device, std::vector<DeviceHolder> others) {
    releaseLock();  // a flock of this line's own is no holder
    std::vector<DeviceHolder> holders = flockHolders(device);
    for (DeviceHolder &other : others) {
        if (std::none_of(holders.begin(), holders.end(), [&](const DeviceHolder &h) { return h.pid == other.pid; })) {
            holders.push_back(std::move(other));
        }
    }
    std::string names;
    for (const DeviceHolder &h : holders) {
        const std::string process = "process " + std::to_string(h.pid);
        names += (names.empty() ? "" : " and ") + (h.name.empty() ? process : h.name + " (" + process + ")");
    }
    fail("held by " + (names.empty() ? std::string("another program") : names));
    failure_.held = true;
    failure_.holders = std::move(holders);
    return false;
}

void QtSerialLine::releaseLock() {
    if (lockFd_ >= 0) {
        ::close(lockFd_);  // ends the flock
        lockFd_ = -1;
    }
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
    // With nothing waiting on either side there is nothing to discard. A flush right after an answer, while
    // the terminal layer is still handing that answer over, cost 0.1 ms of every exchange and slowed the next.
    const int fd = static_cast<int>(port_.handle());
    int input = 0;
    int output = 0;
    if (port_.bytesAvailable() == 0 && port_.bytesToWrite() == 0 && ::ioctl(fd, FIONREAD, &input) == 0 && input == 0 &&
        ::ioctl(fd, TIOCOUTQ, &output) == 0 && output == 0) {
        return true;
    }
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
    return readWithin(data, count, nullptr);
}

int QtSerialLine::readUnlessCut(std::uint8_t *data, int count, WaitCut &cut) {
    return readWithin(data, count, &cut);
}

int QtSerialLine::readWithin(std::uint8_t *data, int count, WaitCut *cut) {
    if (!port_.isOpen()) {
        return -1;
    }
    QDeadlineTimer deadline(readTimeoutMs_, Qt::PreciseTimer);
    while (port_.bytesAvailable() < count && !deadline.hasExpired()) {
        const int remainingMs = static_cast<int>(deadline.remainingTime());
        const bool watched = cut != nullptr && cut->descriptor() >= 0;
        if (!(watched ? waitForDataUnlessCut(remainingMs, *cut) : waitForData(remainingMs))) {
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

// Blocks whatever the wait, watching the stop beside the port: only the command line's links have one, and no
// window. False when no more bytes come in time or the stop ends the read; true when bytes came, or a stop that
// does not count came (the read goes on without watching it).
bool QtSerialLine::waitForDataUnlessCut(int remainingMs, WaitCut &cut) {
    if (remainingMs <= 0 || cut.ends()) {
        return false;
    }
    pollfd watched[2] = {{static_cast<int>(port_.handle()), POLLIN, 0}, {cut.descriptor(), POLLIN, 0}};
    const int ready = ::poll(watched, 2, remainingMs);
    if (ready < 0) {
        return errno == EINTR;  // broken off by a signal: look again (a stop it brought is seen first)
    }
    if (ready == 0) {
        return false;
    }
    if (watched[1].revents != 0) {
        return !cut.ends();
    }
    // Takes in what arrived, without waiting.
    return port_.waitForReadyRead(0);
}

bool QtSerialLine::close() {
    if (port_.isOpen()) {
        // Exclusive mode on a pty outlives the close while the other end stays open; clear it so the
        // device can be opened again.
        ::ioctl(static_cast<int>(port_.handle()), TIOCNXCL);
        port_.close();
    }
    releaseLock();
    return true;
}

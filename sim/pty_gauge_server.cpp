#include "sim/pty_gauge_server.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <ctime>

namespace {

// One character of 10 bits (start, 8 data, stop) at 9600 baud.
constexpr std::int64_t kByteTimeNs = 10LL * 1'000'000'000LL / 9600;
// A request whose length cannot be told ends when the line has been quiet this long.
constexpr std::int64_t kFrameGapNs = 10'000'000;
constexpr std::int64_t kIdleWakeNs = 200'000'000;

std::int64_t monotonicNs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1'000'000'000LL + ts.tv_nsec;
}

void appendHex(std::string &out, const std::vector<std::uint8_t> &bytes) {
    static const char *digits = "0123456789ABCDEF";
    for (std::uint8_t b : bytes) {
        if (!out.empty() && out.back() != ' ') {
            out += ' ';
        }
        out += digits[b >> 4];
        out += digits[b & 0x0F];
    }
}

}  // namespace

PtyGaugeServer::PtyGaugeServer(SimulatedGauge &gauge, bool pace, std::FILE *log)
    : gauge_(gauge), pace_(pace), log_(log) {}

PtyGaugeServer::~PtyGaugeServer() {
    if (slaveHold_ >= 0) {
        ::close(slaveHold_);
    }
    if (master_ >= 0) {
        ::close(master_);
    }
}

bool PtyGaugeServer::start(std::string *error) {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) {
        *error = "cannot create a pseudo terminal";
        return false;
    }
    const char *name = ::ptsname(master_);
    if (name == nullptr) {
        *error = "cannot name the pseudo terminal";
        return false;
    }
    devicePath_ = name;
    slaveHold_ = ::open(name, O_RDWR | O_NOCTTY);
    if (slaveHold_ < 0) {
        *error = "cannot open " + devicePath_;
        return false;
    }
    // Raw bytes both ways: no echo by the terminal driver, no line editing, no translation.
    termios tio{};
    ::tcgetattr(slaveHold_, &tio);
    ::cfmakeraw(&tio);
    ::tcsetattr(slaveHold_, TCSANOW, &tio);
    ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
    return true;
}

void PtyGaugeServer::run(const volatile std::sig_atomic_t &stop) {
    sigset_t blocked;
    sigset_t waitMask;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGTERM);
    sigaddset(&blocked, SIGINT);
    sigprocmask(SIG_BLOCK, &blocked, &waitMask);  // signals arrive only inside ppoll, never mid-write
    // Each byte leaves when its time on a 9600 baud line is due; the kernel's default timer slack would let
    // every one of them leave up to 50 us late.
    prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);

    while (stop == 0) {
        const std::int64_t now = monotonicNs();
        const std::int64_t waitNs = std::max<std::int64_t>(0, nextWakeNs(now) - now);
        const timespec timeout{static_cast<time_t>(waitNs / 1'000'000'000LL),
                               static_cast<long>(waitNs % 1'000'000'000LL)};
        pollfd fd{master_, POLLIN, 0};
        const int ready = ::ppoll(&fd, 1, &timeout, &waitMask);
        const std::int64_t after = monotonicNs();
        if (ready > 0 && (fd.revents & POLLIN) != 0) {
            receive(after);
        }
        takeFrames(after, !pending_.empty() && after - lastByteNs_ >= kFrameGapNs);
        sendDue(after);
    }
    sigprocmask(SIG_SETMASK, &waitMask, nullptr);
}

void PtyGaugeServer::receive(std::int64_t nowNs) {
    std::uint8_t chunk[512];
    const ssize_t n = ::read(master_, chunk, sizeof chunk);
    if (n <= 0) {
        return;
    }
    if (pending_.empty()) {
        // A new request interrupts an answer still on its way: the program has given up on it.
        std::erase_if(outputs_, [](const Output &o) { return o.answer; });
        firstByteNs_ = nowNs;
    }
    lastByteNs_ = nowNs;
    pending_.insert(pending_.end(), chunk, chunk + n);
    takeFrames(nowNs, false);
}

void PtyGaugeServer::takeFrames(std::int64_t nowNs, bool gapPassed) {
    while (!pending_.empty()) {
        const int length = requestFrameLength(pending_);
        std::size_t take = 0;
        if (length > 0 && pending_.size() >= static_cast<std::size_t>(length)) {
            take = static_cast<std::size_t>(length);
        } else if (gapPassed) {
            take = pending_.size();
        } else {
            return;
        }
        const std::vector<std::uint8_t> frame(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(take));
        pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(take));
        serve(frame, nowNs);
        firstByteNs_ = nowNs;
    }
}

void PtyGaugeServer::serve(const std::vector<std::uint8_t> &frame, std::int64_t nowNs) {
    const LineReply reply = gauge_.handle(frame);
    logExchange(frame, reply);
    // The echo runs alongside the request on the wire; the answer follows the echo.
    std::int64_t due = pace_ ? std::max(firstByteNs_, outputs_.empty() ? 0 : outputs_.back().dueNs) : nowNs;
    if (reply.echo) {
        for (std::uint8_t b : frame) {
            due += pace_ ? kByteTimeNs : 0;
            outputs_.push_back({b, due, false});
        }
    } else {
        due += pace_ ? kByteTimeNs * static_cast<std::int64_t>(frame.size()) : 0;
    }
    due = std::max(due, nowNs) + static_cast<std::int64_t>(reply.delayMs) * 1'000'000LL;
    for (std::uint8_t b : reply.answer) {
        due += pace_ ? kByteTimeNs : 0;
        outputs_.push_back({b, due, true});
    }
}

void PtyGaugeServer::sendDue(std::int64_t nowNs) {
    std::uint8_t batch[512];
    std::size_t count = 0;
    while (!outputs_.empty() && outputs_.front().dueNs <= nowNs && count < sizeof batch) {
        batch[count++] = outputs_.front().byte;
        outputs_.pop_front();
    }
    if (count > 0) {
        // The slave's reader may be gone; bytes nobody reads are simply lost, as on a real line.
        [[maybe_unused]] const ssize_t written = ::write(master_, batch, count);
    }
}

std::int64_t PtyGaugeServer::nextWakeNs(std::int64_t nowNs) const {
    std::int64_t wake = nowNs + kIdleWakeNs;
    if (!outputs_.empty()) {
        wake = std::min(wake, outputs_.front().dueNs);
    }
    if (!pending_.empty()) {
        wake = std::min(wake, lastByteNs_ + kFrameGapNs);
    }
    return wake;
}

void PtyGaugeServer::logExchange(const std::vector<std::uint8_t> &frame, const LineReply &reply) {
    if (log_ == nullptr) {
        return;
    }
    std::string line = "-> ";
    appendHex(line, frame);
    line += reply.echo ? " | <- " : " | no echo <- ";
    appendHex(line, reply.answer);
    const std::string &fault = gauge_.traffic().back().fault;
    if (!fault.empty()) {
        line += " [" + fault + "]";
    }
    if (reply.delayMs > 0) {
        line += " after " + std::to_string(reply.delayMs) + " ms";
    }
    std::fprintf(log_, "%s\n", line.c_str());
    std::fflush(log_);
}

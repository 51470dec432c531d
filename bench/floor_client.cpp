/*
 * Reads requests and answer lengths out of a gauge log, replays them on a serial line and checks
 * from the log that the same requests arrived. exchangesOfGaugeLog turns log lines into exchanges,
 * the caller groups them into sessions, and runFloorClient opens the device once per session and
 * sends them one at a time. Waits run against absolute deadlines on the monotonic clock in
 * nanoseconds; only the reported spans are milliseconds. For gaugeLogRepeats the caller must count
 * the logged exchanges before the replay, since it compares everything from that position to the
 * end.
 */
#include "bench/floor_client.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>

namespace {

constexpr std::int64_t kPreWriteNs = 1'000'000;
constexpr std::int64_t kSettleNs = 500'000'000;
// Ten bits at 9600 baud take 1,041,666 ns, rounded down; the LL keeps the product from overflowing
// an int.
constexpr std::int64_t kByteNs = 10LL * 1'000'000'000LL / 9600;
// The answer time-out of the window, beyond the wire time of the bytes awaited.
constexpr std::int64_t kAnswerTimeoutNs = 500'000'000;

std::int64_t nowNs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1'000'000'000LL + ts.tv_nsec;
}

// 1,500,000,000 ns become 1 s and 500,000,000 ns; the remainder stays below one second, as the
// system calls demand of tv_nsec.
timespec toTimespec(std::int64_t ns) {
    return {static_cast<time_t>(ns / 1'000'000'000LL), static_cast<long>(ns % 1'000'000'000LL)};
}

// The waits that the protocol itself asks for, to an absolute deadline so that an interruption cannot stretch them.
void sleepUntil(std::int64_t deadlineNs) {
    const timespec until = toTimespec(deadlineNs);
    // clock_nanosleep returns its error instead of setting errno, so the result itself is
    // compared.
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
    }
}

// Waits for fd to be ready for events until the deadline; false when it passed.
bool waitFor(int fd, short events, std::int64_t deadlineNs) {
    for (;;) {
        // The time left is worked out anew on each pass, so neither a signal nor an early wake-up
        // moves the deadline.
        const std::int64_t left = deadlineNs - nowNs();
        if (left <= 0) {
            return false;
        }
        pollfd p{fd, events, 0};
        const timespec timeout = toTimespec(left);
        const int ready = ::ppoll(&p, 1, &timeout, nullptr);
        if (ready > 0) {
            return true;
        }
        if (ready < 0 && errno != EINTR) {
            return false;
        }
    }
}

// Tries to write first and polls only when the line takes nothing, going on after a partial write
// from the bytes already sent.
bool writeAll(int fd, const std::vector<std::uint8_t> &bytes, std::int64_t deadlineNs) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + sent, bytes.size() - sent);
        if (n > 0) {
            sent += static_cast<std::size_t>(n);
        } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
            return false;
        } else if (!waitFor(fd, POLLOUT, deadlineNs)) {
            return false;
        }
    }
    return true;
}

// One deadline covers all length bytes, however many pieces they come in; a length of 0 succeeds
// at once, as for a gauge without echo.
bool readExactly(int fd, std::uint8_t *out, std::size_t length, std::int64_t deadlineNs) {
    std::size_t got = 0;
    while (got < length) {
        if (!waitFor(fd, POLLIN, deadlineNs)) {
            return false;
        }
        const ssize_t n = ::read(fd, out + got, length - got);
        if (n > 0) {
            got += static_cast<std::size_t>(n);
        } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
            return false;
        }
    }
    return true;
}

// Raw 9600 8N1, reads and writes that never block: deadlines come from poll.
int openLine(const std::string &device) {
    const int fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return -1;
    }
    termios tio{};
    if (::tcgetattr(fd, &tio) != 0) {
        ::close(fd);
        return -1;
    }
    ::cfmakeraw(&tio);
    ::cfsetispeed(&tio, B9600);
    ::cfsetospeed(&tio, B9600);
    // CSIZE is a mask, so it is cleared before CS8 is set; CLOCAL ignores the modem lines and
    // CREAD turns on the receiver.
    tio.c_cflag &= ~static_cast<tcflag_t>(PARENB | CSTOPB | CSIZE);
    tio.c_cflag |= CS8 | CLOCAL | CREAD;
    // The flush drops bytes left over from before, which would otherwise be taken for the first
    // echo.
    if (::tcsetattr(fd, TCSANOW, &tio) != 0 || ::tcflush(fd, TCIOFLUSH) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

std::string exchange(int fd, const FloorExchange &e, std::int64_t runStartNs, FloorSpan &span) {
    const std::int64_t start = nowNs();
    span.startMs = static_cast<double>(start - runStartNs) / 1e6;
    sleepUntil(start + kPreWriteNs);
    const std::int64_t written = nowNs();
    if (!writeAll(fd, e.request, written + kAnswerTimeoutNs)) {
        return "write failed";
    }
    std::vector<std::uint8_t> back(e.echoLength + e.answerLength);
    // A 5-byte echo and a 9-byte answer are 14 bytes, about 14.6 ms of wire time; both reads share
    // one deadline, that time plus 500 ms after written.
    const auto wireNs = static_cast<std::int64_t>(back.size()) * kByteNs;
    if (!readExactly(fd, back.data(), e.echoLength, written + wireNs + kAnswerTimeoutNs)) {
        return "echo missing";
    }
    if (std::memcmp(back.data(), e.request.data(), std::min(e.echoLength, e.request.size())) != 0) {
        return "echo garbled";
    }
    if (!readExactly(fd, back.data() + e.echoLength, e.answerLength, written + wireNs + kAnswerTimeoutNs)) {
        return "answer missing";
    }
    span.endMs = static_cast<double>(nowNs() - runStartNs) / 1e6;
    return {};
}

bool isHexByte(const std::string &token) {
    return token.size() == 2 && std::isxdigit(static_cast<unsigned char>(token[0])) != 0 &&
           std::isxdigit(static_cast<unsigned char>(token[1])) != 0;
}

// The hex bytes at the start of text, up to the first word that is not one (a note such as "[flipbit]").
std::vector<std::uint8_t> leadingHexBytes(const std::string &text) {
    std::istringstream words(text);
    std::vector<std::uint8_t> bytes;
    std::string token;
    // For "03 1E [flipbit]" the loop keeps 0x03 and 0x1E and stops at the note.
    while (words >> token && isHexByte(token)) {
        bytes.push_back(static_cast<std::uint8_t>(std::stoi(token, nullptr, 16)));
    }
    return bytes;
}

}  // namespace

std::vector<FloorExchange> exchangesOfGaugeLog(const std::string &path, std::size_t first, std::size_t end) {
    std::ifstream log(path);
    std::vector<FloorExchange> exchanges;
    std::string line;
    for (std::size_t index = 0; index < end && std::getline(log, line);) {
        const std::size_t bar = line.find(" | ");
        const std::size_t arrow = line.find("<- ", bar == std::string::npos ? 0 : bar);
        if (line.rfind("-> ", 0) != 0 || bar == std::string::npos || arrow == std::string::npos) {
            continue;
        }
        // index counts skipped exchanges as well: with first 2 and end 5, exchanges 0 and 1 are
        // passed over and 2, 3 and 4 are kept.
        if (index++ < first) {
            continue;
        }
        FloorExchange e;
        e.request = leadingHexBytes(line.substr(3, bar - 3));
        const bool echoed = line.compare(bar + 3, 7, "no echo") != 0;
        e.echoLength = echoed ? e.request.size() : 0;
        e.answerLength = leadingHexBytes(line.substr(arrow + 3)).size();
        exchanges.push_back(std::move(e));
    }
    return exchanges;
}

std::size_t exchangeCountOfGaugeLog(const std::string &path) {
    return exchangesOfGaugeLog(path).size();
}

bool gaugeLogRepeats(const std::string &path, std::size_t first,
                     const std::vector<std::vector<FloorExchange>> &sessions) {
    const std::vector<FloorExchange> logged = exchangesOfGaugeLog(path, first);
    std::size_t i = 0;
    for (const std::vector<FloorExchange> &session : sessions) {
        for (const FloorExchange &e : session) {
            // Only the requests are compared, not the echo or answer lengths; a log that ends
            // early fails here, one with extra exchanges at the return below.
            if (i >= logged.size() || logged[i++].request != e.request) {
                return false;
            }
        }
    }
    return i == logged.size();
}

FloorRun runFloorClient(const std::string &device, const std::vector<std::vector<FloorExchange>> &sessions) {
    FloorRun run;
    const std::int64_t runStart = nowNs();
    for (const std::vector<FloorExchange> &session : sessions) {
        const int fd = openLine(device);
        if (fd < 0) {
            run.error = "cannot open " + device;
            return run;
        }
        sleepUntil(nowNs() + kSettleNs);
        for (const FloorExchange &e : session) {
            FloorSpan span;
            run.error = exchange(fd, e, runStart, span);
            // An early return keeps the spans finished so far and leaves totalMs at 0.
            if (!run.error.empty()) {
                ::close(fd);
                return run;
            }
            run.exchanges.push_back(span);
        }
        ::close(fd);
    }
    run.totalMs = static_cast<double>(nowNs() - runStart) / 1e6;
    return run;
}

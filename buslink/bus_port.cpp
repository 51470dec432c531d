/*
 * Keeps the program's single serial port in one shared state, with free functions to open, close
 * and adjust it. The state also holds a replaceable clock, line factory and port resolver; each is
 * looked up when needed and falls back on a default while unset, so a replacement counts from the
 * next use. The accessors at the end lend the line, clock and settings to the exchange. Nothing
 * here locks the state, so calls must come from one thread at a time.
 */
#include "buslink/bus_port.h"

#include <array>

#include "buslink/event_loop_clock.h"
#include "buslink/port_resolution.h"
#include "buslink/qt_serial_line.h"
#include "buslink/serial_line.h"

namespace {

constexpr std::int16_t kDefaultAnswerTimeoutMs = 500;
constexpr int kWriteTimeoutMs = 200;
constexpr int kSettleAfterOpenMs = 500;
constexpr std::array<std::int32_t, 8> kBaudRates{1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200};

struct BusState {
    std::unique_ptr<SerialLine> line;  // set while a port is open
    std::int16_t answerTimeoutMs = 0;
    bool retry = false;
    Clock *clock = nullptr;
    LineFactory lineFactory;
    PortResolver portResolver;

    ~BusState() {
        // Program end closes the port if a command left it open.
        if (line) {
            line->close();
        }
    }
};

// Built on first use, so it is ready even when called during the start-up of another static
// object.
BusState &state() {
    static BusState s;
    return s;
}

// Constructed only when first needed, so a program that sets its own clock before any wait never
// creates this one.
Clock &realClock() {
    static EventLoopClock clock;
    return clock;
}

std::unique_ptr<SerialLine> makeLine(const std::string &device) {
    if (state().lineFactory) {
        return state().lineFactory(device);
    }
    // The default line does not need the device name yet; it gets it from the open call that
    // follows.
    return std::make_unique<QtSerialLine>();
}

std::optional<std::string> resolvePort(int port) {
    if (state().portResolver) {
        return state().portResolver(port);
    }
    return settingsFilePortResolver(defaultSettingsFilePath())(port);
}

bool isAllowedBaud(std::int32_t baud) {
    for (std::int32_t allowed : kBaudRates) {
        if (baud == allowed) {
            return true;
        }
    }
    return false;
}

}  // namespace

BusResult OpenComPort(std::int16_t port, std::int16_t timeoutMs, std::int32_t baud) {
    // The order matters: a wrong baud rate leaves the open port alone, while a wrong port number
    // is noticed only after the close.
    if (!isAllowedBaud(baud)) {
        return BusCode::PortError;
    }
    if (CloseComPort() != BusCode::Ok) {
        return BusCode::PortError;
    }
    if (port < 1 || port > 256) {
        return BusCode::PortError;
    }
    const std::optional<std::string> device = resolvePort(port);
    // An unknown port number gives no line and ends in the same wait and PortError as a device
    // that will not open.
    std::unique_ptr<SerialLine> line = device ? makeLine(*device) : nullptr;
    const bool opened = line && line->open(*device);

    BusState &s = state();
    // Stored before the failure branch, since busWaitAnswerTimeout reads it from the state: a
    // failed open with timeoutMs 0 waits 500 ms.
    s.answerTimeoutMs = timeoutMs > 0 ? timeoutMs : kDefaultAnswerTimeoutMs;
    if (!opened) {
        busWaitAnswerTimeout();
        return BusCode::PortError;
    }
    // From here on a failure leaves the port open; the next open or close releases it.
    s.line = std::move(line);
    if (!s.line->configure(baud) || !s.line->raiseDtr()) {
        busWaitAnswerTimeout();
        return BusCode::PortError;
    }
    const BusResult result = s.line->setTimeouts(s.answerTimeoutMs, kWriteTimeoutMs) ? BusCode::Ok : BusCode::PortError;
    // The settling time is spent even if setting the timeouts failed; the result was fixed before
    // it.
    busClock().sleep(kSettleAfterOpenMs);
    return result;
}

BusResult CloseComPort() {
    BusState &s = state();
    if (!s.line) {
        return BusCode::Ok;
    }
    const bool closed = s.line->close();
    // Released whatever close reported, so after a PortError from here a second OpenComPort no
    // longer meets the old line.
    s.line.reset();
    return closed ? BusCode::Ok : BusCode::PortError;
}

BusResult SetBusTimeout(std::int16_t ms) {
    state().answerTimeoutMs = ms;
    return BusCode::Ok;
}

BusResult SetBusRetry(bool on) {
    state().retry = on;
    return BusCode::Ok;
}

void SetBusClock(Clock *clock) {
    // Only the pointer is kept, so the clock must live as long as it is set here.
    state().clock = clock;
}

void SetBusLineFactory(LineFactory factory) {
    state().lineFactory = std::move(factory);
}

void SetBusPortResolver(PortResolver resolver) {
    state().portResolver = std::move(resolver);
}

Clock &busClock() {
    return state().clock ? *state().clock : realClock();
}

SerialLine *busOpenLine() {
    // The pointer is borrowed: it dangles once the port is closed or reopened, so fetch it anew
    // for each use.
    return state().line.get();
}

std::int16_t busAnswerTimeout() {
    return state().answerTimeoutMs;
}

bool busRetry() {
    return state().retry;
}

void busWaitAnswerTimeout() {
    busClock().sleep(state().answerTimeoutMs);
}

/*
 * Opens, sets up and closes the link's serial line and provides the waits its exchanges use.
 * OpenComPort releases an earlier line, resolves the port number to a device and stores the new
 * line in line_ only once the device has opened, since a set line_ is what marks the port as open.
 * Failures go through failAfterTimeout, which spends the answer timeout before the code is
 * returned.
 */
#include "buslink/bus_link.h"

#include <array>

#include "buslink/clock.h"
#include "buslink/qt_serial_line.h"
#include "buslink/serial_line.h"

namespace {

constexpr std::int16_t kDefaultAnswerTimeoutMs = 500;
constexpr int kWriteTimeoutMs = 200;
constexpr int kSettleAfterOpenMs = 500;
constexpr std::array<std::int32_t, 8> kBaudRates{1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200};

bool isAllowedBaud(std::int32_t baud) {
    for (std::int32_t allowed : kBaudRates) {
        if (baud == allowed) {
            return true;
        }
    }
    return false;
}

}  // namespace

BusLink::BusLink(Clock &clock, PortResolver resolver, LineFactory lineFactory)
    : clock_(clock), resolver_(std::move(resolver)), lineFactory_(std::move(lineFactory)) {
    // Calling an empty std::function throws, so both get a default here and can be called later
    // without a test.
    if (!resolver_) {
        resolver_ = [](int) { return std::optional<std::string>(); };
    }
    if (!lineFactory_) {
        lineFactory_ = [](const std::string &) -> std::unique_ptr<SerialLine> {
            return std::make_unique<QtSerialLine>();
        };
    }
}

BusLink::~BusLink() {
    CloseComPort();
}

std::optional<WaitCut> BusLink::waitCut() const {
    if (interruptSignal_ == nullptr) {
        return std::nullopt;
    }
    return WaitCut(*interruptSignal_, [this] { return !line_ || interruptRequested(); });
}

bool BusLink::pause(int ms) {
    std::optional<WaitCut> cut = waitCut();
    // Without a signal the whole time is slept and the answer is false, whatever the interrupt
    // check would say.
    if (!cut) {
        clock_.sleep(ms);
        return false;
    }
    return clock_.sleepUnlessCut(ms, *cut);
}

BusResult BusLink::failAfterTimeout(BusResult code) {
    // A stop only shortens this pause; the caller still gets the original failure code, not
    // Interrupted.
    pause(answerTimeoutMs_);
    return code;
}

BusResult BusLink::OpenComPort(std::int16_t port, std::int16_t timeoutMs, std::int32_t baud) {
    // Checked before the close, so a wrong baud rate leaves the current port open, while a wrong
    // port number finds it already closed.
    if (!isAllowedBaud(baud)) {
        return BusCode::PortError;
    }
    if (CloseComPort() != BusCode::Ok) {
        return BusCode::PortError;
    }
    if (port < 1 || port > 256) {
        return BusCode::PortError;
    }
    const std::optional<std::string> device = resolver_(port);
    std::unique_ptr<SerialLine> line = device ? lineFactory_(*device) : nullptr;
    const bool opened = line && line->open(*device);
    // An unresolved port or a missing line clears the reason, so that none from an earlier attempt
    // remains.
    openFailure_ = opened || !line ? OpenFailure() : line->openFailure();

    // Set before the result of the open is looked at, because the failure path already waits this
    // long: 500 ms when timeoutMs is 0 or negative.
    answerTimeoutMs_ = timeoutMs > 0 ? timeoutMs : kDefaultAnswerTimeoutMs;
    if (!opened) {
        return failAfterTimeout(BusCode::PortError);
    }
    // From here on a failure leaves the port open; the next open or close releases it.
    line_ = std::move(line);
    if (!line_->configure(baud) || !line_->raiseDtr()) {
        return failAfterTimeout(BusCode::PortError);
    }
    const BusResult result = line_->setTimeouts(answerTimeoutMs_, kWriteTimeoutMs) ? BusCode::Ok : BusCode::PortError;
    pause(kSettleAfterOpenMs);  // a stop meanwhile keeps the first exchange from being sent
    return result;
}

BusResult BusLink::CloseComPort() {
    if (!line_) {
        return BusCode::Ok;
    }
    const bool closed = line_->close();
    // The line is dropped even if closing it failed, so the next open starts without one.
    line_.reset();
    return closed ? BusCode::Ok : BusCode::PortError;
}

BusResult BusLink::SetBusTimeout(std::int16_t ms) {
    answerTimeoutMs_ = ms;
    return BusCode::Ok;
}

BusResult BusLink::SetBusRetry(bool on) {
    retry_ = on;
    return BusCode::Ok;
}

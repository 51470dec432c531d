#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "buslink/bus_result.h"
#include "buslink/serial_line.h"
#include "buslink/stop_signal.h"
#include "buslink/wait_cut.h"

class Clock;
class ExchangeObserver;

// What a link needs from outside: the device behind a COM number, and a line for a device.
using LineFactory = std::function<std::unique_ptr<SerialLine>(const std::string &device)>;
using PortResolver = std::function<std::optional<std::string>(int port)>;

// One serial port to the gauges: its line, clock, answer timeout and retry switch. Port numbers are COM
// numbers; the resolver decides which device a number means. Links share nothing, so two links on two
// ports work at once, each on its own thread (a link is used by one thread at a time).
class BusLink {
public:
    // The clock must outlive the link. An empty resolver maps no number; without a factory, lines are real
    // serial ports.
    explicit BusLink(Clock &clock, PortResolver resolver, LineFactory lineFactory = {});
    ~BusLink();  // closes a port left open
    BusLink(const BusLink &) = delete;
    BusLink &operator=(const BusLink &) = delete;

    BusResult OpenComPort(std::int16_t port, std::int16_t timeoutMs, std::int32_t baud);
    BusResult CloseComPort();
    BusResult SetBusTimeout(std::int16_t ms);
    BusResult SetBusRetry(bool on);

    // One request/answer exchange on the open port. The buffer holds the request (address, function, data) in
    // its first requestLength bytes and has room for (requestLength + 2) + (answerLength + 2) bytes: afterwards
    // it holds the echo of the request with its CRC, then the answer with its CRC.
    BusResult BusExchange(std::span<std::uint8_t> buffer, std::int16_t requestLength, std::int16_t answerLength);
    // The entry of every bus function. With the retry switch on, a silent or garbled answer is asked for again,
    // at most kBusRetryLimit more times.
    static constexpr int kBusRetryLimit = 2;
    BusResult BusTransfer(std::span<std::uint8_t> buffer, std::int16_t requestLength, std::int16_t answerLength);

    // One wrapper per bus function. Each returns the result of its transfer unchanged; its outputs are written
    // only when the result is 0.
    BusResult BusF30(std::uint8_t address, std::uint8_t number, float &value);
    BusResult BusF31(std::uint8_t address, std::uint8_t number, float value);
    BusResult BusF48(std::uint8_t address, std::uint8_t &d1, std::uint8_t &d2, std::uint8_t &d3, std::uint8_t &d4,
                     std::uint8_t &d5, std::uint8_t &d6);
    BusResult BusF48WithCode(std::uint8_t address, std::uint8_t &d1, std::uint8_t &d2, std::uint8_t &d3,
                             std::uint8_t &d4, std::uint8_t &d5, std::uint8_t &d6);
    BusResult BusF69(std::uint8_t address, std::int32_t &serial);
    BusResult BusF73(std::uint8_t address, std::uint8_t channel, float &value, std::uint8_t &status);
    BusResult BusF95(std::uint8_t address, std::uint8_t command, float value);
    BusResult BusF100(std::uint8_t address, std::uint8_t index, std::uint8_t &d1, std::uint8_t &d2, std::uint8_t &d3,
                      std::uint8_t &d4, std::uint8_t &d5);
    BusResult BusF101(std::uint8_t address, std::uint8_t index, std::uint8_t d1, std::uint8_t d2, std::uint8_t d3,
                      std::uint8_t d4, std::uint8_t d5);

    // Sees every exchange from now on; nullptr detaches. Without one, an exchange records nothing.
    void setObserver(ExchangeObserver *observer) { observer_ = observer; }
    // Asked before each exchange is sent; true fails it at once with BusCode::Interrupted, with nothing sent
    // and nothing observed. Asked as well when the interrupt signal comes during a wait of the link. Empty: never
    // asked.
    void setInterruptCheck(std::function<bool()> check) { interruptCheck_ = std::move(check); }
    bool interruptRequested() const { return interruptCheck_ && interruptCheck_(); }
    // The event that may make the check say true, which may come from a signal handler or another thread. The
    // link's waits watch it and, when it comes, end at once if the check says so: the wait for an answer (the
    // exchange fails with BusCode::Interrupted and is observed), the one just before a request is sent (as if the
    // check had refused the exchange), the settling after the open and the pause after a failure. With the port
    // closed nothing is under way, and the signal ends a wait without asking. nullptr: waits run their whole time.
    void setInterruptSignal(const StopSignal *signal) { interruptSignal_ = signal; }
    // Waits ms on the link's clock, ended by the interrupt signal as the link's own waits are; true then.
    bool pause(int ms);

    Clock &clock() const { return clock_; }
    // Where the link gets its lines, so that a check of a port opens it the same way.
    const LineFactory &lineFactory() const { return lineFactory_; }
    bool isOpen() const { return line_ != nullptr; }
    // Why the last OpenComPort could not open its device, as its line tells it.
    const OpenFailure &openFailure() const { return openFailure_; }
    std::int16_t answerTimeout() const { return answerTimeoutMs_; }
    bool retry() const { return retry_; }

private:
    // The exchange itself; received is the number of bytes read, -1 when nothing was read.
    BusResult exchange(std::span<std::uint8_t> buffer, int requestLength, int answerLength, int &received);
    BusResult observedExchange(std::span<std::uint8_t> buffer, int requestLength, int answerLength);
    BusResult failAfterTimeout(BusResult code);
    // What ends a wait of the link early, for as long as the wait lasts; nullopt without an interrupt signal.
    std::optional<WaitCut> waitCut() const;

    Clock &clock_;
    PortResolver resolver_;
    LineFactory lineFactory_;
    std::unique_ptr<SerialLine> line_;  // set while a port is open
    OpenFailure openFailure_;
    std::int16_t answerTimeoutMs_ = 0;
    bool retry_ = false;
    ExchangeObserver *observer_ = nullptr;
    std::function<bool()> interruptCheck_;
    const StopSignal *interruptSignal_ = nullptr;
};

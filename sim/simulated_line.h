#pragma once

#include <cstdint>
#include <deque>

#include "buslink/serial_line.h"
#include "sim/simulated_gauge.h"
#include "sim/virtual_clock.h"

// A serial line wired in-process to a simulated gauge. With a virtual clock, a read moves the time on by
// what it would have waited (the answer's delay, or the whole read timeout when bytes are missing).
class SimulatedLine : public SerialLine {
public:
    // Failures of the line itself (not of the gauge), for tests of the result codes.
    struct LineFaults {
        bool open = false;
        bool configure = false;
        bool dtr = false;
        bool timeouts = false;
        bool clearError = false;
        bool purge = false;
        bool close = false;
        int writeShortBy = 0;  // bytes the write leaves out
        bool read = false;
        int failingWrite = 0;  // this write (counted from 1 over the line's life) fails and sends nothing
    };

    explicit SimulatedLine(SimulatedGauge &gauge, VirtualClock *clock = nullptr);

    LineFaults faults;
    int lastReadCount = -1;  // bytes asked for by the last read
    bool isOpen() const { return open_; }
    const std::string &device() const { return device_; }
    int readTimeoutMs() const { return readTimeoutMs_; }
    std::int32_t baud() const { return baud_; }

    bool open(const std::string &device) override;
    bool configure(std::int32_t baud) override;
    bool raiseDtr() override;
    bool setTimeouts(int readTotalMs, int writeTotalMs) override;
    bool clearError() override;
    bool purge() override;
    int write(const std::uint8_t *data, int count) override;
    int read(std::uint8_t *data, int count) override;
    bool close() override;

private:
    struct Arrival {
        std::uint8_t byte;
        std::int64_t atMs;
    };
    std::int64_t now() const { return clock_ != nullptr ? clock_->nowMs() : 0; }

    SimulatedGauge &gauge_;
    VirtualClock *clock_;
    bool open_ = false;
    std::string device_;
    std::int32_t baud_ = 0;
    int readTimeoutMs_ = 0;
    int writes_ = 0;
    std::deque<Arrival> incoming_;
};

#include "sim/simulated_line.h"

#include <algorithm>

SimulatedLine::SimulatedLine(SimulatedGauge &gauge, VirtualClock *clock) : gauge_(gauge), clock_(clock) {}

bool SimulatedLine::open(const std::string &device) {
    if (faults.open) {
        return false;
    }
    open_ = true;
    device_ = device;
    incoming_.clear();
    return true;
}

bool SimulatedLine::configure(std::int32_t baud) {
    baud_ = baud;
    return open_ && !faults.configure;
}

bool SimulatedLine::raiseDtr() {
    return open_ && !faults.dtr;
}

bool SimulatedLine::setTimeouts(int readTotalMs, int /*writeTotalMs*/) {
    readTimeoutMs_ = readTotalMs;
    return open_ && !faults.timeouts;
}

bool SimulatedLine::clearError() {
    return open_ && !faults.clearError;
}

bool SimulatedLine::purge() {
    if (!open_ || faults.purge) {
        return false;
    }
    incoming_.clear();
    return true;
}

int SimulatedLine::write(const std::uint8_t *data, int count) {
    if (!open_ || ++writes_ == faults.failingWrite) {
        return -1;
    }
    const int written = std::max(0, count - faults.writeShortBy);
    const std::span<const std::uint8_t> request(data, static_cast<std::size_t>(written));
    const LineReply reply = gauge_.handle(request);
    const std::int64_t t = now();
    if (reply.echo) {
        for (std::uint8_t b : request) {
            incoming_.push_back({b, t});
        }
    }
    for (std::uint8_t b : reply.answer) {
        incoming_.push_back({b, t + reply.delayMs});
    }
    return written;
}

int SimulatedLine::read(std::uint8_t *data, int count) {
    lastReadCount = count;
    if (!open_ || faults.read) {
        return -1;
    }
    const std::int64_t start = now();
    const std::int64_t deadline = start + readTimeoutMs_;
    int got = 0;
    std::int64_t lastArrival = start;
    while (got < count && !incoming_.empty() && incoming_.front().atMs <= deadline) {
        lastArrival = std::max(lastArrival, incoming_.front().atMs);
        data[got++] = incoming_.front().byte;
        incoming_.pop_front();
    }
    if (clock_ != nullptr) {
        clock_->advance((got == count ? lastArrival : deadline) - start);
    }
    return got;
}

bool SimulatedLine::close() {
    open_ = false;
    incoming_.clear();
    return !faults.close;
}

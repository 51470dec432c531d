#pragma once

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <string>
#include <vector>

#include "sim/simulated_gauge.h"

// Serves a simulated gauge on the master side of a pseudo terminal, so that the program can open the slave
// side as a serial device. Echo and answer bytes can be paced at 9600 baud, as on the real two-wire line.
class PtyGaugeServer {
public:
    PtyGaugeServer(SimulatedGauge &gauge, bool pace, std::FILE *log);
    ~PtyGaugeServer();
    PtyGaugeServer(const PtyGaugeServer &) = delete;
    PtyGaugeServer &operator=(const PtyGaugeServer &) = delete;

    bool start(std::string *error);
    const std::string &devicePath() const { return devicePath_; }

    // Serves until stop becomes nonzero (set from a signal handler of SIGTERM or SIGINT).
    void run(const volatile std::sig_atomic_t &stop);

private:
    struct Output {
        std::uint8_t byte;
        std::int64_t dueNs;
        bool answer;  // answer bytes are dropped when a new request interrupts them
    };
    void receive(std::int64_t nowNs);
    void takeFrames(std::int64_t nowNs, bool gapPassed);
    void serve(const std::vector<std::uint8_t> &frame, std::int64_t nowNs);
    void sendDue(std::int64_t nowNs);
    std::int64_t nextWakeNs(std::int64_t nowNs) const;
    void logExchange(const std::vector<std::uint8_t> &frame, const LineReply &reply);

    SimulatedGauge &gauge_;
    bool pace_;
    std::FILE *log_;
    int master_ = -1;
    int slaveHold_ = -1;  // keeps the slave open so the master never sees a hang-up between commands
    std::string devicePath_;
    std::vector<std::uint8_t> pending_;  // request bytes not yet framed
    std::int64_t firstByteNs_ = 0;
    std::int64_t lastByteNs_ = 0;
    std::deque<Output> outputs_;
};

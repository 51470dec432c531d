#pragma once

#include <csignal>
#include <string>
#include <thread>

#include "sim/gauge_model.h"
#include "sim/pty_gauge_server.h"
#include "sim/simulated_gauge.h"

// A simulated gauge served on a pty by a thread of the test, so that the program reaches it through the real
// serial backend while the test can look into its memory and its traffic once it has stopped.
class PtyGaugeThread {
public:
    explicit PtyGaugeThread(GaugeModel model, bool pace = false)
        : gauge(std::move(model)), server_(gauge, pace, nullptr) {}
    ~PtyGaugeThread() { stop(); }
    PtyGaugeThread(const PtyGaugeThread &) = delete;
    PtyGaugeThread &operator=(const PtyGaugeThread &) = delete;

    bool start() {
        if (!server_.start(nullptr)) {
            return false;
        }
        thread_ = std::thread([this] { server_.run(stop_); });
        return true;
    }
    // Ends serving; the gauge's memory and traffic may be read from then on.
    void stop() {
        stop_ = 1;
        if (thread_.joinable()) {
            thread_.join();
        }
    }
    const std::string &path() const { return server_.devicePath(); }

    SimulatedGauge gauge;

private:
    PtyGaugeServer server_;
    volatile std::sig_atomic_t stop_ = 0;
    std::thread thread_;
};

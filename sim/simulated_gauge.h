#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "sim/fault_rule.h"
#include "sim/gauge_model.h"
#include "sim/measurement_source.h"

// What comes back on the two-wire line after a request: the echo of the request (unless the line is dead),
// then the gauge's answer, possibly late.
struct LineReply {
    bool echo = true;
    std::vector<std::uint8_t> answer;
    int delayMs = 0;
};

// One request and what the line returned for it.
struct TrafficEntry {
    std::vector<std::uint8_t> request;
    std::vector<std::uint8_t> answer;
    bool echo = true;
    std::string fault;  // name of the injected fault, empty when none
};

// A gauge on the bus: answers the request frames of the program from its model, remembers what is written,
// and misbehaves by rule.
class SimulatedGauge {
public:
    explicit SimulatedGauge(GaugeModel model);

    GaugeModel &model() { return model_; }
    const GaugeModel &model() const { return model_; }

    // Measured values from a source (a pressure bench) instead of the model's fixed ones; nullptr for the fixed
    // ones. The source must outlive the gauge or be removed first.
    void setMeasurementSource(MeasurementSource *source) { source_ = source; }

    void addFault(const FaultRule &rule);
    void clearFaults();

    // One complete request frame, CRC included.
    LineReply handle(std::span<const std::uint8_t> request);

    const std::vector<TrafficEntry> &traffic() const { return traffic_; }
    // A gauge that serves for hours keeps no history.
    void setKeepTraffic(bool keep) { keepTraffic_ = keep; }
    void clearTraffic() { traffic_.clear(); }

private:
    struct ActiveRule {
        FaultRule rule;
        int seen = 0;
    };
    const FaultRule *matchFault(std::span<const std::uint8_t> request);
    struct Outcome {
        std::vector<std::uint8_t> data;
        std::uint8_t exception = 0;
    };
    std::vector<std::uint8_t> answer(std::span<const std::uint8_t> request);
    Outcome carryOut(std::span<const std::uint8_t> request);

    GaugeModel model_;
    std::vector<ActiveRule> faults_;
    std::vector<TrafficEntry> traffic_;
    std::vector<std::uint8_t> heldAnswer_;  // a late answer, sent behind the answer to the next request
    bool keepTraffic_ = true;
    MeasurementSource *source_ = nullptr;
};

// Length, CRC included, of the request frame that starts with these bytes; 0 while more bytes are needed to
// tell, -1 when the function is unknown (the frame then ends where the bytes stop).
int requestFrameLength(std::span<const std::uint8_t> bytes);

// Appends the CRC (high byte first) to a frame.
void appendCrc(std::vector<std::uint8_t> &frame);

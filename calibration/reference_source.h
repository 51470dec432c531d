#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "calibration/stability.h"
#include "gauge/gauge_values.h"

class GaugeSession;

// Where in a calibration a point is taken.
enum class RunStage { AsFound, Adjust, AsLeft };

// A point about to be taken.
struct PointRequest {
    RunStage stage = RunStage::AsFound;
    // The point's place among all the points of the run, from 0: the as-found points in the order of the plan, the
    // adjust's zero and full scale, the as-left points. The same on a resumed run.
    int ordinal = 0;
    double nominal = 0.0;  // bar
};

// The reference value of a point; neither a value nor an error when the operator cancelled.
struct ReferenceAnswer {
    std::optional<double> bar;
    std::optional<GaugeError> error;
};

// The reference standard's value at the moment a point is taken.
class ReferenceSource {
public:
    virtual ~ReferenceSource() = default;
    // Before the samples of a point.
    virtual void begin(const PointRequest &point) { (void)point; }
    // At each sample of the gauge under test, with the sample's time; an error ends the calibration.
    virtual std::optional<GaugeError> sample(std::int64_t ms) {
        (void)ms;
        return std::nullopt;
    }
    // Whether the samples after fromMs up to toMs are stable enough for the point to be taken, by their own rule or
    // else the run's; always for a value that is not sampled.
    virtual bool stableOver(std::int64_t fromMs, std::int64_t toMs, const StabilityRule &runRule) const {
        (void)fromMs;
        (void)toMs;
        (void)runRule;
        return true;
    }
    // The value for the point, whose indication is the mean of the samples after fromMs up to indication.takenMs.
    virtual ReferenceAnswer valueFor(const PointRequest &point, const StableReading &indication,
                                     std::int64_t fromMs) = 0;
    // The value for the point was refused, for the reason given: true when the source asks for another one (the
    // next valueFor for the same point), false when it has no other (a file, a gauge) and the calibration ends.
    virtual bool askAgain(const QString &refusal) {
        (void)refusal;
        return false;
    }
};

// Typed by the operator from a reference standard's display: `ask` returns the value, or nullopt to cancel. A value
// refused is asked again, with the reason (empty at the first asking).
class TypedReference : public ReferenceSource {
public:
    using Ask = std::function<std::optional<double>(const PointRequest &, const StableReading &indication,
                                                    const QString &refusal)>;
    explicit TypedReference(Ask ask) : ask_(std::move(ask)) {}
    ReferenceAnswer valueFor(const PointRequest &point, const StableReading &indication, std::int64_t fromMs) override;
    bool askAgain(const QString &refusal) override {
        refusal_ = refusal;
        return true;
    }

private:
    Ask ask_;
    QString refusal_;
};

// Values given beforehand, one per point in the order of the points' ordinals (the command line's file).
class ReferenceList : public ReferenceSource {
public:
    explicit ReferenceList(std::vector<double> values) : values_(std::move(values)) {}
    ReferenceAnswer valueFor(const PointRequest &point, const StableReading &indication, std::int64_t fromMs) override;

private:
    std::vector<double> values_;
};

// A reference gauge of this family on another port, read at the same moments as the gauge under test: the value
// is the mean of its own samples over the same window. The session is open and its gauge identified.
// Its samples of the window are held to the minimum count and the spread limit of `rule` (with the reference's own
// resolution and noise; its window is the gauge's), or without one to the run's rule.
class ReferenceGauge : public ReferenceSource {
public:
    ReferenceGauge(GaugeSession &session, std::uint8_t channel, std::optional<StabilityRule> rule = std::nullopt)
        : session_(session), channel_(channel), rule_(rule) {}
    void begin(const PointRequest &point) override;
    std::optional<GaugeError> sample(std::int64_t ms) override;
    bool stableOver(std::int64_t fromMs, std::int64_t toMs, const StabilityRule &runRule) const override;
    ReferenceAnswer valueFor(const PointRequest &point, const StableReading &indication, std::int64_t fromMs) override;

private:
    std::vector<Sample> window(std::int64_t fromMs, std::int64_t toMs) const;

    GaugeSession &session_;
    std::uint8_t channel_;
    std::optional<StabilityRule> rule_;
    std::vector<Sample> samples_;  // of the point under way
};

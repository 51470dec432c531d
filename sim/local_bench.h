#pragma once

#include <cstdint>
#include <mutex>
#include <optional>

#include "sim/bench.h"
#include "sim/pressure_bench.h"

// A set-point that wanders by itself, slowly, as a sine between two pressures: the program's demonstration.
struct BenchMotion {
    double lowBar = 0.0;
    double highBar = 0.0;
    double periodS = 60.0;
};

// A bench in this process. Its source can be driven by hand or left to a motion of its own; the times given
// to it come from the clock of its gauges. Gauges served from several threads may stand on it.
class LocalBench : public Bench {
public:
    explicit LocalBench(PressureBenchSettings settings = {}, std::int64_t startMs = 0);
    // A bench that starts where the state says, such as settled at a pressure.
    LocalBench(PressureBenchSettings settings, const PressureBenchState &state);

    BenchReading readAt(std::int64_t ms) override;

    // Opens the source toward this pressure and ends any motion. A pressure that is not a finite number
    // changes nothing.
    void setSetPoint(std::int64_t ms, double bar);
    // Closes the source: from now on the pressure falls at the leak rate (bar per minute; 0 holds it). A rate
    // that is negative or not finite changes nothing.
    void closeWithLeak(std::int64_t ms, double barPerMinute);
    // A motion whose ends are not finite or whose period is not positive changes nothing.
    void setMotion(std::int64_t ms, std::optional<BenchMotion> motion);

    std::optional<BenchMotion> motion() const;
    double setPoint() const;
    bool sourceOpen() const;
    double leak() const;

private:
    mutable std::mutex mutex_;
    PressureBench source_;
    std::optional<BenchMotion> motion_;
    std::int64_t motionStartMs_ = 0;
};

#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "sim/gauge_on_bench.h"
#include "sim/local_bench.h"
#include "sim/simulated_gauge.h"

// Whether the program's simulated gauges stand on the bench, or show the fixed values of their model (as tests
// that compare values want: the environment variable PRESVIK_SIM_BENCH=still).
enum class BenchMode { Moving, Still };
BenchMode benchModeFromEnvironment();

// The reference a simulated gauge of this type is compared with: the same type and range, another serial number.
GaugeModel referencePreset(int deviceType);
// The errors of a reference standard: far below those of the gauge under test.
GaugeErrors referenceErrors();
// The expanded uncertainty (bar) and its coverage factor that a simulated reference is stated with: its errors
// (referenceErrors) lie well within it.
constexpr double kSimulatedReferenceExpandedUncertainty = 0.0005;
constexpr double kSimulatedReferenceCoverageFactor = 2.0;
// A bench as the program's: the default lag, a little ripple, a slow drift of the ambient temperature.
PressureBenchSettings builtInBenchSettings();

// The simulated gauges built into the program: a gauge under test with the errors of one that needs adjusting,
// and a reference, on one bench whose pressure moves gently by itself through the lower half of the range.
class BuiltInBench {
public:
    BuiltInBench(int deviceType, std::function<std::int64_t()> now, BenchMode mode);
    BuiltInBench(const BuiltInBench &) = delete;
    BuiltInBench &operator=(const BuiltInBench &) = delete;

    SimulatedGauge &gauge() { return gauge_; }
    SimulatedGauge &reference() { return reference_; }
    // nullptr when still.
    LocalBench *bench() { return bench_.get(); }
    GaugeOnBench *gaugeOnBench() { return gaugeOnBench_.get(); }
    GaugeOnBench *referenceOnBench() { return referenceOnBench_.get(); }
    std::int64_t now() const { return now_(); }
    // The motion the bench starts with, through the lower half of the range the gauge came with.
    BenchMotion demonstrationMotion() const { return demonstration_; }

private:
    std::function<std::int64_t()> now_;
    SimulatedGauge gauge_;
    SimulatedGauge reference_;
    BenchMotion demonstration_;
    std::unique_ptr<LocalBench> bench_;
    std::unique_ptr<GaugeOnBench> gaugeOnBench_;
    std::unique_ptr<GaugeOnBench> referenceOnBench_;
};

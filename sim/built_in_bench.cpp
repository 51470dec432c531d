#include "sim/built_in_bench.h"

#include <algorithm>
#include <cstdlib>
#include <string_view>

#include "buslink/device_data_map.h"

namespace {

constexpr std::int32_t kReferenceSerialOffset = 900000;
constexpr std::uint32_t kGaugeSeed = 7;
constexpr std::uint32_t kReferenceSeed = 11;

BenchMotion motionThroughTheLowerHalf(const GaugeModel &model) {
    const double low = model.coefficient(Coefficient::PressureRangeMin);
    const double high = model.coefficient(Coefficient::PressureRangeMax);
    const double floor = std::max(0.0, low);
    return {floor + 0.1 * (high - floor), floor + 0.4 * (high - floor), 60.0};
}

}  // namespace

BenchMode benchModeFromEnvironment() {
    const char *value = std::getenv("PRESVIK_SIM_BENCH");
    return value != nullptr && std::string_view(value) == "still" ? BenchMode::Still : BenchMode::Moving;
}

GaugeModel referencePreset(int deviceType) {
    GaugeModel model = gaugePreset(deviceType);
    model.serialNumber += kReferenceSerialOffset;
    return model;
}

GaugeErrors referenceErrors() {
    GaugeErrors e;
    e.zero = 0.00002;
    e.gain = 0.000005;
    e.nonlinearity = 0.00002;
    e.hysteresis = 0.00002;
    e.noise = 0.00002;
    e.resolution = 0.0001;
    e.tempco = 0.000001;
    return e;
}

PressureBenchSettings builtInBenchSettings() {
    PressureBenchSettings settings;
    settings.noiseBar = 0.0002;
    settings.driftCPerHour = 0.5;
    return settings;
}

BuiltInBench::BuiltInBench(int deviceType, std::function<std::int64_t()> now, BenchMode mode)
    : now_(std::move(now)),
      gauge_(gaugePreset(deviceType)),
      reference_(referencePreset(deviceType)),
      demonstration_(motionThroughTheLowerHalf(gauge_.model())) {
    gauge_.setKeepTraffic(false);
    reference_.setKeepTraffic(false);
    if (mode == BenchMode::Still) {
        return;
    }
    const PressureBenchSettings settings = builtInBenchSettings();
    // The demonstration starts settled at the low end of its motion, already moving gently, not from 0.
    const BenchMotion motion = demonstrationMotion();
    const std::int64_t start = now_();
    PressureBenchState settled;
    settled.startMs = start;
    settled.nowMs = start;
    settled.setPoint = motion.lowBar;
    settled.pressure = motion.lowBar;
    bench_ = std::make_unique<LocalBench>(settings, settled);
    bench_->setMotion(start, motion);
    gaugeOnBench_ = std::make_unique<GaugeOnBench>(*bench_, now_, gaugeNeedingAdjust(), deviceType, kGaugeSeed);
    referenceOnBench_ = std::make_unique<GaugeOnBench>(*bench_, now_, referenceErrors(), deviceType, kReferenceSeed);
    gauge_.setMeasurementSource(gaugeOnBench_.get());
    reference_.setMeasurementSource(referenceOnBench_.get());
}

#include "sim/gauge_on_bench.h"

#include <cmath>
#include <utility>

#include "buslink/device_data_map.h"

namespace {

constexpr int kLeakTestDeviceType = 8;
constexpr double kTemperatureStepC = 0.01;

// Where each temperature sensor sits above the ambient: the electronics and the sensor housing run warm. At
// the reference temperature these are the values a gauge shows off the bench.
double warmthOf(std::uint8_t channel) {
    switch (channel) {
        case Channel::T:
            return 1.5;
        case Channel::Tob1:
            return 2.25;
        default:
            return 3.0;
    }
}

}  // namespace

GaugeOnBench::GaugeOnBench(Bench &bench, std::function<std::int64_t()> now, GaugeErrors errors, int deviceType,
                           std::uint32_t seed)
    : bench_(bench), now_(std::move(now)), errors_(errors), deviceType_(deviceType), noise_(seed) {}

bool GaugeOnBench::followsBench(std::uint8_t channel) const {
    const bool leakTestValue =
        deviceType_ == kLeakTestDeviceType && (channel == Channel::P2 || channel == Channel::Tob2);
    return !leakTestValue && (channel == Channel::P1 || channel == Channel::P2 || channel == Channel::T ||
                              channel == Channel::Tob1 || channel == Channel::Tob2);
}

std::optional<ChannelReading> GaugeOnBench::readingNow(std::uint8_t channel, const GaugeModel &model) {
    if (!followsBench(channel)) {
        return std::nullopt;
    }
    const BenchReading bench = bench_.readAt(now_());
    if (channel == Channel::P1 || channel == Channel::P2) {
        const float rangeMin = model.coefficient(Coefficient::PressureRangeMin);
        const float rangeMax = model.coefficient(Coefficient::PressureRangeMax);
        const double sensed = sensedPressure(bench.truePressure, bench.direction, bench.temperatureC, errors_, rangeMin,
                                             rangeMax, noise_);
        return shownPressure(sensed, errors_, model.coefficient(Coefficient::AdjustZero),
                             model.coefficient(Coefficient::AdjustGain), rangeMin, rangeMax);
    }
    const double celsius = bench.temperatureC + warmthOf(channel);
    return ChannelReading{static_cast<float>(std::round(celsius / kTemperatureStepC) * kTemperatureStepC), 0};
}

void GaugeOnBench::refresh(std::uint8_t channel, GaugeModel &model) {
    if (const std::optional<ChannelReading> reading = readingNow(channel, model)) {
        model.channels[channel] = *reading;
    }
}

#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "sim/bench.h"
#include "sim/gauge_errors.h"
#include "sim/gaussian_noise.h"
#include "sim/measurement_source.h"

// A simulated gauge standing on a bench: its pressure channels show the bench's pressure through the gauge's
// errors and its own adjustment, its temperature channels the bench's temperature. The leak-test values of the
// leak-test device (channels 0, 2 and 5 on type 8) stay the model's.
class GaugeOnBench : public MeasurementSource {
public:
    // now gives the time of the clock the bench is read with.
    GaugeOnBench(Bench &bench, std::function<std::int64_t()> now, GaugeErrors errors, int deviceType,
                 std::uint32_t seed);

    void refresh(std::uint8_t channel, GaugeModel &model) override;
    // What the gauge would show on a channel now, without being asked over the bus; nullopt for a channel that
    // does not follow the bench.
    std::optional<ChannelReading> readingNow(std::uint8_t channel, const GaugeModel &model);

    const GaugeErrors &errors() const { return errors_; }
    void setErrors(const GaugeErrors &errors) { errors_ = errors; }

private:
    bool followsBench(std::uint8_t channel) const;

    Bench &bench_;
    std::function<std::int64_t()> now_;
    GaugeErrors errors_;
    int deviceType_;
    GaussianNoise noise_;
};

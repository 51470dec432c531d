#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "sim/gauge_model.h"
#include "sim/gaussian_noise.h"
#include "sim/pressure_bench.h"

// How one gauge errs, as real ones do. All in bar unless said otherwise.
struct GaugeErrors {
    double zero = 0.0;          // offset
    double gain = 0.0;          // relative: 0.002 reads 0.2 % high
    double nonlinearity = 0.0;  // largest deviation of a quadratic bow, at mid-scale, none at the range ends
    double hysteresis = 0.0;    // a rising reading is this much lower than a falling one of the same pressure
    double noise = 0.0;         // standard deviation
    double resolution = 0.0;    // step of the shown value; 0 for none
    double tempco = 0.0;        // bar per degree Celsius away from kReferenceTemperatureC

    // Text form: name=value pairs separated by commas, names zero, gain, nonlinearity, hysteresis, noise,
    // resolution, tempco; those not given are 0. nullopt with the reason when the text is damaged.
    static std::optional<GaugeErrors> parse(std::string_view text, std::string *error = nullptr);
};

// The text form parse reads, every error named, each number in its shortest exact form:
// "zero=0.05,gain=0.004,...,tempco=1e-05".
std::string gaugeErrorsText(const GaugeErrors &errors);

// The temperature at which a gauge has no temperature error.
constexpr double kReferenceTemperatureC = 20.0;

// A gauge in order: what remains of its errors is within its resolution and noise.
GaugeErrors goodGauge();
// A gauge a two-point adjustment would correct: a zero offset and a gain error well above its resolution.
GaugeErrors gaugeNeedingAdjust();

// The channel status a simulated gauge reports for a pressure outside its range. The bus map names no status
// values, so the simulator chooses this one.
constexpr std::uint8_t kChannelStatusOverload = 1;
// How far, as a part of the span, the sensor may go past either end of its range before it reports overload:
// near zero a gauge with an offset still shows its small negative values.
constexpr double kOverrangeFraction = 0.1;

// What the sensor of the gauge makes of the true pressure: its errors, its hysteresis by the way the pressure
// came, its noise and its temperature effect. The range is that of the gauge (coefficients 80 and 81).
double sensedPressure(double truePressure, PressureDirection direction, double temperatureC, const GaugeErrors &errors,
                      double rangeMin, double rangeMax, GaussianNoise &noise);

// What the gauge shows of a sensed pressure: its own adjustment (coefficients 64 and 65, shown = sensed * gain
// + zero) quantized to its resolution; beyond its range the overload status, with the nearer end of the range.
ChannelReading shownPressure(double sensed, const GaugeErrors &errors, float adjustZero, float adjustGain,
                             float rangeMin, float rangeMax);

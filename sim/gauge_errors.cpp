#include "sim/gauge_errors.h"

#include <array>
#include <charconv>
#include <cmath>
#include <utility>

namespace {

struct Field {
    std::string_view name;
    double GaugeErrors::*member;
    bool mayBeNegative;
};

constexpr std::array<Field, 7> kFields{{
    {"zero", &GaugeErrors::zero, true},
    {"gain", &GaugeErrors::gain, true},
    {"nonlinearity", &GaugeErrors::nonlinearity, true},
    {"hysteresis", &GaugeErrors::hysteresis, false},
    {"noise", &GaugeErrors::noise, false},
    {"resolution", &GaugeErrors::resolution, false},
    {"tempco", &GaugeErrors::tempco, true},
}};

std::string_view trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) {
        return {};
    }
    const auto last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

std::optional<double> toNumber(std::string_view text) {
    double value = 0.0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc{} || end != text.data() + text.size() || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

std::optional<GaugeErrors> refuse(std::string *error, std::string message) {
    if (error != nullptr) {
        *error = std::move(message);
    }
    return std::nullopt;
}

// The fewest significant digits that read back as the same number, written as printf's %g would: 0.0002 rather
// than 2e-04, 1e-05 rather than 0.00001.
std::string shortestGeneral(double value) {
    char number[32];
    char *end = number;
    for (int digits = 1; digits <= 17; ++digits) {
        end = std::to_chars(number, number + sizeof number, value, std::chars_format::general, digits).ptr;
        if (toNumber(std::string_view(number, static_cast<std::size_t>(end - number))) == value) {
            break;
        }
    }
    return std::string(number, end);
}

}  // namespace

std::optional<GaugeErrors> GaugeErrors::parse(std::string_view text, std::string *error) {
    GaugeErrors errors;
    std::array<bool, kFields.size()> given{};
    if (trimmed(text).empty()) {
        return refuse(error, "no gauge errors given");
    }
    while (true) {
        const auto comma = text.find(',');
        const std::string_view pair = trimmed(text.substr(0, comma));
        if (pair.empty()) {
            return refuse(error, "an empty entry between commas");
        }
        const auto equals = pair.find('=');
        if (equals == std::string_view::npos) {
            return refuse(error, "'" + std::string(pair) + "' is not name=value");
        }
        const std::string_view name = trimmed(pair.substr(0, equals));
        const std::string_view valueText = trimmed(pair.substr(equals + 1));
        std::size_t i = 0;
        while (i < kFields.size() && kFields[i].name != name) {
            ++i;
        }
        if (i == kFields.size()) {
            return refuse(error, "unknown gauge error '" + std::string(name) + "'");
        }
        if (given[i]) {
            return refuse(error, "'" + std::string(name) + "' is given twice");
        }
        const std::optional<double> value = toNumber(valueText);
        if (!value) {
            return refuse(error, "'" + std::string(valueText) + "' for " + std::string(name) + " is not a number");
        }
        if (*value < 0.0 && !kFields[i].mayBeNegative) {
            return refuse(error, std::string(name) + " cannot be negative");
        }
        errors.*kFields[i].member = *value;
        given[i] = true;
        if (comma == std::string_view::npos) {
            return errors;
        }
        text.remove_prefix(comma + 1);
    }
}

std::string gaugeErrorsText(const GaugeErrors &errors) {
    std::string text;
    for (const Field &field : kFields) {
        text += (text.empty() ? "" : ",") + std::string(field.name) + "=" + shortestGeneral(errors.*field.member);
    }
    return text;
}

GaugeErrors goodGauge() {
    GaugeErrors e;
    e.zero = 0.0002;
    e.gain = 0.00002;
    e.nonlinearity = 0.0002;
    e.hysteresis = 0.0003;
    e.noise = 0.0002;
    e.resolution = 0.001;
    e.tempco = 0.00001;
    return e;
}

GaugeErrors gaugeNeedingAdjust() {
    GaugeErrors e = goodGauge();
    e.zero = 0.05;
    e.gain = 0.004;
    return e;
}

double sensedPressure(double truePressure, PressureDirection direction, double temperatureC, const GaugeErrors &errors,
                      double rangeMin, double rangeMax, GaussianNoise &noise) {
    const double span = rangeMax - rangeMin;
    const double x = span > 0.0 ? (truePressure - rangeMin) / span : 0.0;
    const double bow = errors.nonlinearity * 4.0 * x * (1.0 - x);
    const double hysteresis = (direction == PressureDirection::Rising ? -0.5 : 0.5) * errors.hysteresis;
    const double temperature = errors.tempco * (temperatureC - kReferenceTemperatureC);
    return truePressure * (1.0 + errors.gain) + errors.zero + bow + hysteresis + temperature + noise.next(errors.noise);
}

ChannelReading shownPressure(double sensed, const GaugeErrors &errors, float adjustZero, float adjustGain,
                             float rangeMin, float rangeMax) {
    // At overload the gauge shows the end of its range, or 0 when the range it was given is no number.
    const ChannelReading atLowEnd{std::isfinite(rangeMin) ? rangeMin : 0.0F, kChannelStatusOverload};
    const ChannelReading atHighEnd{std::isfinite(rangeMax) ? rangeMax : 0.0F, kChannelStatusOverload};
    const double margin = kOverrangeFraction * (static_cast<double>(rangeMax) - rangeMin);
    if (sensed < rangeMin - margin) {
        return atLowEnd;
    }
    if (!std::isfinite(sensed) || sensed > rangeMax + margin) {
        return atHighEnd;
    }
    double shown = sensed * adjustGain + adjustZero;
    if (errors.resolution > 0.0) {
        shown = std::round(shown / errors.resolution) * errors.resolution;
    }
    // Adjust coefficients or a range the gauge cannot work with: it shows overload rather than a number.
    if (!std::isfinite(shown) || !std::isfinite(static_cast<float>(shown))) {
        return sensed < 0.0 ? atLowEnd : atHighEnd;
    }
    return {static_cast<float>(shown), 0};
}

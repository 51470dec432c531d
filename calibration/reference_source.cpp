#include "calibration/reference_source.h"

#include <utility>

#include "calibration/pressure_sample.h"

ReferenceAnswer TypedReference::valueFor(const PointRequest &point, const StableReading &indication,
                                         std::int64_t fromMs) {
    (void)fromMs;
    const QString refusal = std::exchange(refusal_, QString());
    return {ask_(point, indication, refusal), std::nullopt};
}

ReferenceAnswer ReferenceList::valueFor(const PointRequest &point, const StableReading &indication,
                                        std::int64_t fromMs) {
    (void)indication;
    (void)fromMs;
    if (point.ordinal < 0 || static_cast<std::size_t>(point.ordinal) >= values_.size()) {
        return {std::nullopt, GaugeError{0, QStringLiteral("reference list"),
                                         QStringLiteral("The list of reference values holds %1 values: there is "
                                                        "none for point %2.")
                                             .arg(values_.size())
                                             .arg(point.ordinal + 1)}};
    }
    return {values_[static_cast<std::size_t>(point.ordinal)], std::nullopt};
}

void ReferenceGauge::begin(const PointRequest &point) {
    (void)point;
    samples_.clear();
}

std::optional<GaugeError> ReferenceGauge::sample(std::int64_t ms) {
    const PressureSample s = readPressureSample(session_, channel_);
    if (s.value) {
        samples_.push_back({ms, *s.value});
    }
    return s.error;
}

std::vector<Sample> ReferenceGauge::window(std::int64_t fromMs, std::int64_t toMs) const {
    std::vector<Sample> inside;
    for (const Sample &s : samples_) {
        if (s.ms > fromMs && s.ms <= toMs) {
            inside.push_back(s);
        }
    }
    return inside;
}

bool ReferenceGauge::stableOver(std::int64_t fromMs, std::int64_t toMs, const StabilityRule &runRule) const {
    return meetsRule(statisticsOf(window(fromMs, toMs)), rule_.value_or(runRule));
}

ReferenceAnswer ReferenceGauge::valueFor(const PointRequest &point, const StableReading &indication,
                                         std::int64_t fromMs) {
    const std::vector<Sample> samples = window(fromMs, indication.takenMs);
    if (samples.empty()) {
        return {std::nullopt,
                GaugeError{0, QStringLiteral("reference gauge"),
                           QStringLiteral("The reference gauge gave no reading at %1 bar.").arg(point.nominal)}};
    }
    return {statisticsOf(samples).mean, std::nullopt};
}

#include "calibration/calibration_evaluation.h"

#include <algorithm>
#include <cmath>

#include "calibration/sequence_floor.h"

namespace {

double deviationOf(const SeriesReading &r) {
    return r.indication - r.reference;
}

// The mean over the directions of each direction's mean: a sequence with more series up than down weighs its
// branches alike all the same.
double branchMean(const std::vector<CalibrationSeries> &series, const std::vector<double> &values) {
    double sum = 0.0;
    int directions = 0;
    for (SeriesDirection direction : {SeriesDirection::Rising, SeriesDirection::Falling}) {
        double total = 0.0;
        int count = 0;
        for (std::size_t s = 0; s < series.size(); ++s) {
            if (series[s].direction == direction) {
                total += values[s];
                ++count;
            }
        }
        if (count > 0) {
            sum += total / count;
            ++directions;
        }
    }
    return sum / directions;
}

// The mean over the falling series of |d(falling) - d(rising before it)|.
std::optional<double> hysteresisOf(const std::vector<CalibrationSeries> &series, const std::vector<double> &d) {
    double sum = 0.0;
    int pairs = 0;
    for (std::size_t s = 1; s < series.size(); ++s) {
        if (series[s].direction == SeriesDirection::Falling && series[s - 1].direction == SeriesDirection::Rising) {
            sum += std::abs(d[s] - d[s - 1]);
            ++pairs;
        }
    }
    if (pairs == 0) {
        return std::nullopt;
    }
    return sum / pairs;
}

// The largest |d(later) - d(first)| among the series of one direction.
std::optional<double> repeatabilityOf(const std::vector<CalibrationSeries> &series, const std::vector<double> &d) {
    std::optional<double> largest;
    for (SeriesDirection direction : {SeriesDirection::Rising, SeriesDirection::Falling}) {
        std::optional<double> first;
        for (std::size_t s = 0; s < series.size(); ++s) {
            if (series[s].direction != direction) {
                continue;
            }
            if (!first) {
                first = d[s];
            } else {
                largest = std::max(largest.value_or(0.0), std::abs(d[s] - *first));
            }
        }
    }
    return largest;
}

double zeroDeviationOf(const std::vector<ZeroCycle> &cycles) {
    double largest = 0.0;
    for (const ZeroCycle &c : cycles) {
        largest = std::max(largest, std::abs(deviationOf(c.end) - deviationOf(c.start)));
    }
    return largest;
}

QString problemOf(const PhaseReadings &readings, const EvaluationSettings &settings) {
    if (readings.series.empty()) {
        return QStringLiteral("The phase has no series.");
    }
    if (readings.points.empty()) {
        return QStringLiteral("The phase has no points.");
    }
    for (const PointReadings &p : readings.points) {
        if (p.bySeries.size() != readings.series.size()) {
            return QStringLiteral("The point %1 bar has %2 readings for %3 series.")
                .arg(p.nominal)
                .arg(p.bySeries.size())
                .arg(readings.series.size());
        }
    }
    if (readings.zeroCycles.empty()) {
        return QStringLiteral("The phase has no zero readings.");
    }
    if (!(settings.reference.k > 0.0)) {
        return QStringLiteral("The coverage factor of the reference must be above 0.");
    }
    if (!std::isfinite(settings.resolution) || !std::isfinite(settings.span)) {
        return QStringLiteral("The resolution and the span must be finite numbers.");
    }
    if (settings.resolution < 0.0 || settings.span < 0.0 || settings.reference.expanded < 0.0) {
        return QStringLiteral("The resolution, the span and the reference's uncertainty cannot be negative.");
    }
    return {};
}

}  // namespace

double rectangularUncertainty(double width) {
    return width / (2.0 * std::sqrt(3.0));
}

std::optional<PhaseEvaluation> evaluatePhase(const PhaseReadings &readings, const EvaluationSettings &settings,
                                             QString &error) {
    error = problemOf(readings, settings);
    if (!error.isEmpty()) {
        return std::nullopt;
    }
    PhaseEvaluation phase;
    phase.series = readings.series;
    phase.rule = settings.rule;
    phase.zeroDeviation = zeroDeviationOf(readings.zeroCycles);
    phase.kind = readings.kind;
    phase.conforms = true;
    const std::optional<StatedFloor> floor = statedFloorOf(readings.kind);
    const double leastExpanded = floor ? floor->expandedPercentOfSpan / 100.0 * settings.span : 0.0;
    const double leastErrorSpan = floor ? floor->errorSpanPercentOfSpan / 100.0 * settings.span : 0.0;
    for (const PointReadings &p : readings.points) {
        EvaluatedPoint e;
        e.nominal = p.nominal;
        e.bySeries = p.bySeries;
        std::vector<double> indications;
        std::vector<double> references;
        std::vector<double> d;
        for (const SeriesReading &r : p.bySeries) {
            indications.push_back(r.indication);
            references.push_back(r.reference);
            d.push_back(deviationOf(r));
        }
        e.mean = branchMean(readings.series, indications);
        e.referenceMean = branchMean(readings.series, references);
        e.deviation = branchMean(readings.series, d);
        e.hysteresis = hysteresisOf(readings.series, d);
        e.repeatability = repeatabilityOf(readings.series, d);
        e.zeroDeviation = phase.zeroDeviation;

        e.u.reference = settings.reference.expanded / settings.reference.k;
        e.u.resolution = rectangularUncertainty(settings.resolution);
        e.u.zero = rectangularUncertainty(e.zeroDeviation);
        e.u.repeatability = rectangularUncertainty(e.repeatability.value_or(0.0));
        e.u.hysteresis = rectangularUncertainty(e.hysteresis.value_or(0.0));
        e.u.combined = std::sqrt(e.u.reference * e.u.reference + e.u.resolution * e.u.resolution + e.u.zero * e.u.zero +
                                 e.u.repeatability * e.u.repeatability + e.u.hysteresis * e.u.hysteresis);
        const double computed = e.k * e.u.combined;
        e.expanded = std::max(computed, leastExpanded);
        e.errorSpan = std::max(std::abs(e.deviation) + e.expanded, leastErrorSpan);
        e.floorApplied = e.expanded > computed || e.errorSpan > std::abs(e.deviation) + e.expanded;
        e.permissibleError = permissibleErrorAt(settings.permissibleError, e.referenceMean, settings.span);
        e.conforms = conformsUnder(settings.rule, e.deviation, e.errorSpan, e.permissibleError);
        phase.conforms = phase.conforms && e.conforms;
        phase.points.push_back(std::move(e));
    }
    return phase;
}

#include "calibration/calibration_json.h"

#include <QJsonArray>

#include "calibration/calibration_run.h"

namespace {

QJsonValue optionalNumber(const std::optional<double> &value) {
    return value ? QJsonValue(*value) : QJsonValue(QJsonValue::Null);
}

QJsonObject pointJson(const std::vector<CalibrationSeries> &series, const EvaluatedPoint &p) {
    QJsonObject readings;
    QJsonObject references;
    for (std::size_t s = 0; s < series.size() && s < p.bySeries.size(); ++s) {
        readings.insert(series[s].name, p.bySeries[s].indication);
        references.insert(series[s].name, p.bySeries[s].reference);
    }
    const QJsonObject u{{QStringLiteral("reference"), p.u.reference},
                        {QStringLiteral("resolution"), p.u.resolution},
                        {QStringLiteral("zero"), p.u.zero},
                        {QStringLiteral("repeatability"), p.u.repeatability},
                        {QStringLiteral("hysteresis"), p.u.hysteresis}};
    return QJsonObject{{QStringLiteral("nominal"), p.nominal},
                       {QStringLiteral("readings"), readings},
                       {QStringLiteral("references"), references},
                       {QStringLiteral("mean"), p.mean},
                       {QStringLiteral("reference"), p.referenceMean},
                       {QStringLiteral("deviation"), p.deviation},
                       {QStringLiteral("hysteresis"), optionalNumber(p.hysteresis)},
                       {QStringLiteral("repeatability"), optionalNumber(p.repeatability)},
                       {QStringLiteral("zero_deviation"), p.zeroDeviation},
                       {QStringLiteral("u"), u},
                       {QStringLiteral("U"), p.expanded},
                       {QStringLiteral("k"), p.k},
                       {QStringLiteral("error_span"), p.errorSpan},
                       {QStringLiteral("floor_applied"), p.floorApplied},
                       {QStringLiteral("permissible_error"), p.permissibleError},
                       {QStringLiteral("conforms"), p.conforms}};
}

QJsonObject factorsJson(const AdjustFactors &factors) {
    return QJsonObject{{QStringLiteral("zero"), double{factors.zero}}, {QStringLiteral("gain"), double{factors.gain}}};
}

QJsonObject adjustPointJson(const TakenPoint &point) {
    return QJsonObject{{QStringLiteral("nominal"), point.nominal},
                       {QStringLiteral("mean"), point.indication.mean},
                       {QStringLiteral("reference"), point.reference}};
}

}  // namespace

QString calibrationPhaseName(CalibrationPhase phase) {
    return phase == CalibrationPhase::AsFound ? QStringLiteral("as_found") : QStringLiteral("as_left");
}

QJsonObject phaseJson(CalibrationPhase phase, const PhaseEvaluation &evaluation) {
    QJsonArray points;
    for (const EvaluatedPoint &p : evaluation.points) {
        points.append(pointJson(evaluation.series, p));
    }
    return QJsonObject{{QStringLiteral("phase"), calibrationPhaseName(phase)},
                       {QStringLiteral("decision_rule"), decisionRuleName(evaluation.rule)},
                       {QStringLiteral("points"), points},
                       {QStringLiteral("conforms"), evaluation.conforms}};
}

QJsonObject adjustJson(const AdjustRecord &adjust) {
    QJsonObject json;
    if (adjust.before) {
        json.insert(QStringLiteral("before"), factorsJson(*adjust.before));
    }
    if (adjust.zero) {
        json.insert(QStringLiteral("zero"), adjustPointJson(*adjust.zero));
    }
    if (adjust.fullScale) {
        json.insert(QStringLiteral("full_scale"), adjustPointJson(*adjust.fullScale));
    }
    if (adjust.after) {
        json.insert(QStringLiteral("after"), factorsJson(*adjust.after));
    }
    return json;
}

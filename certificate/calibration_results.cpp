// The results of a closed calibration from its recorded points, held against what was stored when it closed.
#include "certificate/calibration_results.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QLocale>
#include <algorithm>
#include <cmath>
#include <map>
#include <utility>
#include <vector>

#include "calibration/calibration_json.h"
#include "calibration/phase_readings.h"

namespace {

// The stored evaluation is JSON text, which gives every double back exactly as it was written. The same points
// evaluated by another build of this program may still come out a few units in the last place apart: a compiler
// that fuses a multiply and an add (GCC does on arm64 unless told not to) rounds once where another rounds twice.
// That is far below any digit a certificate states, and a value someone changed is far above it.
constexpr double kRelativeTolerance = 1e-12;

// At most this many differences are named; the rest are counted.
constexpr int kNamedDifferences = 6;

bool sameNumber(double stored, double computed) {
    return stored == computed ||
           std::abs(stored - computed) <= kRelativeTolerance * std::max(std::abs(stored), std::abs(computed));
}

QString phaseLabel(CalibrationPhase phase) {
    return phase == CalibrationPhase::AsFound ? QStringLiteral("as-found") : QStringLiteral("as-left");
}

QString valueText(const QJsonValue &value) {
    switch (value.type()) {
        case QJsonValue::Double:
            return QString::number(value.toDouble(), 'g', QLocale::FloatingPointShortest);
        case QJsonValue::Bool:
            return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
        case QJsonValue::String:
            return QLatin1Char('"') + value.toString() + QLatin1Char('"');
        case QJsonValue::Null:
            return QStringLiteral("null");
        case QJsonValue::Array:
            return QStringLiteral("a list of %1").arg(value.toArray().size());
        case QJsonValue::Object:
            return QStringLiteral("an object");
        case QJsonValue::Undefined:
            break;
    }
    return QStringLiteral("nothing");
}

QStringList keysOfBoth(const QJsonObject &a, const QJsonObject &b) {
    QStringList keys = a.keys() + b.keys();
    keys.sort();
    keys.removeDuplicates();
    return keys;
}

// What differs between the stored evaluation and the one computed, each as "WHERE stored X, computed Y".
class Differences {
public:
    void add(const QString &where, const QString &stored, const QString &computed) {
        said_ << QStringLiteral("%1 stored %2, computed %3").arg(where, stored, computed);
    }
    void note(const QString &difference) { said_ << difference; }

    // `where` names the value: "as-left point 3 deviation", "as-found point 1 u.reference".
    void compare(const QString &where, const QJsonValue &stored, const QJsonValue &computed) {
        if (stored.isDouble() && computed.isDouble()) {
            if (!sameNumber(stored.toDouble(), computed.toDouble())) {
                add(where, valueText(stored), valueText(computed));
            }
        } else if (stored.isObject() && computed.isObject()) {
            const QJsonObject s = stored.toObject();
            const QJsonObject c = computed.toObject();
            for (const QString &key : keysOfBoth(s, c)) {
                compare(where + QLatin1Char('.') + key, s.value(key), c.value(key));
            }
        } else if (stored != computed) {
            add(where, valueText(stored), valueText(computed));
        }
    }

    void comparePhase(CalibrationPhase phase, const QJsonObject &stored, const QJsonObject &computed) {
        const QString label = phaseLabel(phase);
        for (const QString &key : keysOfBoth(stored, computed)) {
            if (key == QLatin1String("points")) {
                comparePoints(label, stored.value(key), computed.value(key).toArray());
            } else {
                compare(label + QLatin1Char(' ') + key, stored.value(key), computed.value(key));
            }
        }
    }

    // Point by point, each named by its place in the phase, from 1.
    void comparePoints(const QString &label, const QJsonValue &stored, const QJsonArray &computed) {
        const QJsonArray points = stored.toArray();
        if (!stored.isArray() || points.size() != computed.size()) {
            add(label + QStringLiteral(" points"),
                stored.isArray() ? QString::number(points.size()) : valueText(stored),
                QString::number(computed.size()));
            return;
        }
        for (qsizetype i = 0; i < points.size(); ++i) {
            const QJsonObject s = points[i].toObject();
            const QJsonObject c = computed[i].toObject();
            const QString where = QStringLiteral("%1 point %2 ").arg(label).arg(i + 1);
            if (!points[i].isObject()) {
                add(where.trimmed(), valueText(points[i]), valueText(computed[i]));
                continue;
            }
            for (const QString &key : keysOfBoth(s, c)) {
                compare(where + key, s.value(key), c.value(key));
            }
        }
    }

    // The phases by their names; a phase stored twice, or one this program does not know, differs too.
    void compareEvaluation(const QJsonArray &stored,
                           const std::vector<std::pair<CalibrationPhase, QJsonObject>> &computed) {
        std::map<QString, QJsonObject> storedPhases;
        for (const QJsonValue &value : stored) {
            const QString name = value.toObject().value(QStringLiteral("phase")).toString();
            const bool known = name == calibrationPhaseName(CalibrationPhase::AsFound) ||
                               name == calibrationPhaseName(CalibrationPhase::AsLeft);
            if (!value.isObject() || !known || storedPhases.count(name) > 0) {
                note(QStringLiteral("a phase %1 stored that no points give").arg(valueText(QJsonValue(name))));
                continue;
            }
            storedPhases[name] = value.toObject();
        }
        for (const auto &[phase, json] : computed) {
            const auto found = storedPhases.find(calibrationPhaseName(phase));
            if (found == storedPhases.end()) {
                add(phaseLabel(phase) + QStringLiteral(" evaluation"), QStringLiteral("nothing"),
                    QStringLiteral("%1 points").arg(json.value(QStringLiteral("points")).toArray().size()));
                continue;
            }
            comparePhase(phase, found->second, json);
            storedPhases.erase(found);
        }
        for (const auto &[name, json] : storedPhases) {
            const CalibrationPhase phase = name == calibrationPhaseName(CalibrationPhase::AsFound)
                                               ? CalibrationPhase::AsFound
                                               : CalibrationPhase::AsLeft;
            add(phaseLabel(phase) + QStringLiteral(" evaluation"),
                QStringLiteral("%1 points").arg(json.value(QStringLiteral("points")).toArray().size()),
                QStringLiteral("nothing (no %1 points recorded)").arg(phaseLabel(phase)));
        }
    }

    bool none() const { return said_.isEmpty(); }

    QString text() const {
        QStringList named = said_.mid(0, kNamedDifferences);
        if (said_.size() > kNamedDifferences) {
            named << QStringLiteral("and %1 more").arg(said_.size() - kNamedDifferences);
        }
        return named.join(QStringLiteral("; "));
    }

private:
    QStringList said_;
};

// A phase evaluated from its points as the run evaluates it: the sequence recorded, the span of the range recorded.
std::optional<PhaseEvaluation> evaluatedPhase(const CalibrationRecord &calibration, CalibrationPhase phase,
                                              const std::vector<TakenPoint> &points, QString &problem) {
    const CalibrationSetup &setup = calibration.start.setup;
    EvaluationSettings settings = setup.evaluation;
    settings.span = setup.rangeMax - setup.rangeMin;
    QString error;
    std::optional<PhaseEvaluation> evaluation;
    if (const std::optional<PhaseReadings> readings = phaseReadingsOf(setup.sequence, points, error)) {
        evaluation = evaluatePhase(*readings, settings, error);
    }
    if (!evaluation) {
        problem = QStringLiteral("The %1 points of calibration %2 cannot be evaluated: %3")
                      .arg(phaseLabel(phase), calibration.id, error);
    }
    return evaluation;
}

}  // namespace

std::optional<CalibrationResults> resultsFromPoints(const CalibrationRecord &calibration, QString &problem) {
    if (calibration.state != CalibrationState::Closed) {
        problem = QStringLiteral(
                      "The calibration %1 is not closed: a certificate is issued only for a closed "
                      "calibration.")
                      .arg(calibration.id);
        return std::nullopt;
    }
    // The record keeps withdrawn points apart: those of the phases are the ones that count.
    const CalibrationProgress &points = calibration.progress;
    std::optional<PhaseEvaluation> asFound =
        evaluatedPhase(calibration, CalibrationPhase::AsFound, points.asFound, problem);
    if (!asFound) {
        return std::nullopt;
    }
    CalibrationResults results{std::move(*asFound), std::nullopt};
    if (!points.asLeft.empty()) {
        results.asLeft = evaluatedPhase(calibration, CalibrationPhase::AsLeft, points.asLeft, problem);
        if (!results.asLeft) {
            return std::nullopt;
        }
    }

    std::vector<std::pair<CalibrationPhase, QJsonObject>> computed{
        {CalibrationPhase::AsFound, phaseJson(CalibrationPhase::AsFound, results.asFound)}};
    if (results.asLeft) {
        computed.emplace_back(CalibrationPhase::AsLeft, phaseJson(CalibrationPhase::AsLeft, *results.asLeft));
    }
    Differences differences;
    differences.compareEvaluation(calibration.evaluation, computed);
    const bool conforms = results.last().conforms;
    if (calibration.conforms != conforms) {
        differences.add(QStringLiteral("conforms of the calibration"),
                        calibration.conforms ? valueText(*calibration.conforms) : QStringLiteral("nothing"),
                        valueText(conforms));
    }
    if (!differences.none()) {
        problem = QStringLiteral("The recorded evaluation of calibration %1 does not follow from its points: %2.")
                      .arg(calibration.id, differences.text());
        return std::nullopt;
    }
    return results;
}

std::optional<CertifiableCalibration> certifiableCalibration(CalibrationRecords &calibrations,
                                                             const QString &calibrationId, QString &problem) {
    std::optional<CalibrationRecord> calibration = calibrations.calibration(calibrationId, problem);
    if (!calibration) {
        return std::nullopt;
    }
    std::optional<CalibrationResults> results = resultsFromPoints(*calibration, problem);
    if (!results) {
        return std::nullopt;
    }
    return CertifiableCalibration{std::move(*calibration), std::move(*results)};
}

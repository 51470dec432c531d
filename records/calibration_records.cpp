// The calibrations in the gauge records: the standards, a calibration from its start to its close, its points as
// they are taken.
#include "records/calibration_records.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlQuery>
#include <QUuid>
#include <QVariant>
#include <algorithm>
#include <set>
#include <tuple>

#include "calibration/calibration_json.h"
#include "calibration/calibration_plan.h"
#include "records/records_database.h"
#include "records/sql_statement.h"

namespace {

QString newId() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

template <typename Number>
QVariant nullable(const std::optional<Number> &value) {
    return value ? QVariant(*value) : QVariant(QMetaType::fromType<Number>());
}

// Empty text as NULL.
QVariant nullable(const QString &text) {
    return text.isEmpty() ? QVariant(QMetaType::fromType<QString>()) : QVariant(text);
}

// Qt SQL binds a null QString as NULL; the text columns are NOT NULL.
QString text(const QString &value) {
    return value.isNull() ? QStringLiteral("") : value;
}

std::optional<double> optionalDouble(const QVariant &value) {
    return value.isNull() ? std::nullopt : std::optional<double>(value.toDouble());
}

QString jsonText(const QJsonObject &object) {
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

QString jsonText(const QJsonArray &array) {
    return QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact));
}

QString stateName(CalibrationState state) {
    switch (state) {
        case CalibrationState::Open:
            return QStringLiteral("open");
        case CalibrationState::Closed:
            return QStringLiteral("closed");
        case CalibrationState::Abandoned:
            return QStringLiteral("abandoned");
    }
    return {};
}

CalibrationState stateOf(const QString &name) {
    for (const CalibrationState state : {CalibrationState::Closed, CalibrationState::Abandoned}) {
        if (name == stateName(state)) {
            return state;
        }
    }
    return CalibrationState::Open;
}

QString stageName(RunStage stage) {
    switch (stage) {
        case RunStage::AsFound:
            return QStringLiteral("as_found");
        case RunStage::Adjust:
            return QStringLiteral("adjust");
        case RunStage::AsLeft:
            return QStringLiteral("as_left");
    }
    return {};
}

DecisionRule decisionRuleOf(const QString &name) {
    return name == decisionRuleName(DecisionRule::SimpleAcceptance) ? DecisionRule::SimpleAcceptance
                                                                    : DecisionRule::GuardBandU;
}

// "P1", "P2"
QString channelName(std::uint8_t channel) {
    return QStringLiteral("P%1").arg(channel);
}

std::uint8_t channelOf(const QString &name) {
    return static_cast<std::uint8_t>(name.mid(1).toUInt());
}

// The names of the adjust's two points in the series column.
const QString kZeroPoint = QStringLiteral("zero");
const QString kFullScalePoint = QStringLiteral("full_scale");

std::optional<AdjustFactors> factorsOf(const QJsonValue &value) {
    if (!value.isObject()) {
        return std::nullopt;
    }
    const QJsonObject factors = value.toObject();
    return AdjustFactors{static_cast<float>(factors[QStringLiteral("zero")].toDouble()),
                         static_cast<float>(factors[QStringLiteral("gain")].toDouble())};
}

constexpr const char *kStandardColumns =
    "s.id, s.maker, s.model, s.serial_number, s.range_min, s.range_max, s.expanded_uncertainty, s.k,"
    " s.certificate_number, s.due_date, s.created, s.device_type";
constexpr int kStandardColumnCount = 12;

// The standard of the columns above, from `first` on.
ReferenceStandard standardOf(const QSqlQuery &query, int first) {
    ReferenceStandard standard;
    standard.id = query.value(first).toString();
    standard.maker = query.value(first + 1).toString();
    standard.model = query.value(first + 2).toString();
    standard.serialNumber = query.value(first + 3).toString();
    standard.rangeMin = query.value(first + 4).toDouble();
    standard.rangeMax = query.value(first + 5).toDouble();
    standard.expandedUncertainty = query.value(first + 6).toDouble();
    standard.k = query.value(first + 7).toDouble();
    standard.certificateNumber = query.value(first + 8).toString();
    standard.dueDate = QDate::fromString(query.value(first + 9).toString(), Qt::ISODate);
    standard.created = recordsTimeOfText(query.value(first + 10).toString());
    if (!query.isNull(first + 11)) {
        standard.deviceType = query.value(first + 11).toInt();
    }
    return standard;
}

// A point of a calibration as its row keeps it.
struct PointRow {
    RunStage stage;
    QString series;  // the series' name, or kZeroPoint / kFullScalePoint
    const TakenPoint *point;
};

// The points of the progress in the order taken, each with its series, and apart those withdrawn; nullopt with
// why when a point names no reading step of the sequence's plan.
struct PointRows {
    std::vector<PointRow> kept;
    std::vector<PointRow> withdrawn;  // in the order of progress.withdrawn
};

std::optional<PointRows> pointRowsOf(const CalibrationSequence &sequence, const CalibrationProgress &progress,
                                     QString &error) {
    const std::vector<PlanStep> plan = planOf(sequence);
    // The adjust's zero and full scale are told apart by the pressure of the point taken in its place.
    const auto adjustSeries = [&](const TakenPoint &point) {
        const std::optional<TakenPoint> &zero = progress.adjust ? progress.adjust->zero : std::nullopt;
        if (zero && zero->nominal == point.nominal) {
            return kZeroPoint;
        }
        const std::optional<TakenPoint> &fullScale = progress.adjust ? progress.adjust->fullScale : std::nullopt;
        return fullScale && fullScale->nominal == point.nominal ? kFullScalePoint
               : point.nominal == 0.0                           ? kZeroPoint
                                                                : kFullScalePoint;
    };
    const auto rowOf = [&](RunStage stage, const TakenPoint &point) -> std::optional<PointRow> {
        if (stage == RunStage::Adjust) {
            return PointRow{stage, adjustSeries(point), &point};
        }
        if (point.step < 0 || point.step >= static_cast<int>(plan.size()) ||
            plan[static_cast<std::size_t>(point.step)].kind == PlanStepKind::PreLoad) {
            error = QStringLiteral("A point names step %1, which is no reading step of sequence %2.")
                        .arg(point.step)
                        .arg(sequence.version);
            return std::nullopt;
        }
        const int series = plan[static_cast<std::size_t>(point.step)].series;
        return PointRow{stage, sequence.series[static_cast<std::size_t>(series)].name, &point};
    };
    PointRows rows;
    const auto addPhase = [&](RunStage stage, const std::vector<TakenPoint> &points) {
        for (const TakenPoint &point : points) {
            const std::optional<PointRow> row = rowOf(stage, point);
            if (!row) {
                return false;
            }
            rows.kept.push_back(*row);
        }
        return true;
    };
    if (!addPhase(RunStage::AsFound, progress.asFound)) {
        return std::nullopt;
    }
    if (progress.adjust) {
        if (progress.adjust->zero) {
            rows.kept.push_back({RunStage::Adjust, kZeroPoint, &*progress.adjust->zero});
        }
        if (progress.adjust->fullScale) {
            rows.kept.push_back({RunStage::Adjust, kFullScalePoint, &*progress.adjust->fullScale});
        }
    }
    if (!addPhase(RunStage::AsLeft, progress.asLeft)) {
        return std::nullopt;
    }
    for (const WithdrawnPoint &w : progress.withdrawn) {
        const std::optional<PointRow> row = rowOf(w.stage, w.point);
        if (!row) {
            return std::nullopt;
        }
        rows.withdrawn.push_back(*row);
    }
    return rows;
}

// The same point as taken: its place and its values, bit for bit as the database keeps doubles.
bool samePoint(const TakenPoint &a, const TakenPoint &b) {
    return a.step == b.step && a.nominal == b.nominal && a.indication.mean == b.indication.mean &&
           a.indication.count == b.indication.count && a.reference == b.reference;
}

// A point row as recorded.
struct RecordedPoint {
    QString id;
    QString phase;
    QString series;
    int attempt = 0;
    TakenPoint point;
    bool withdrawn = false;
};

// The series a withdrawn point of the adjust was recorded under: its nominal pressure tells zero from full scale.
bool sameRow(const RecordedPoint &row, RunStage stage, const QString &series, const TakenPoint &point) {
    return row.phase == stageName(stage) && (series.isEmpty() || row.series == series) && samePoint(row.point, point);
}

// In the transaction at work: the withdrawals not recorded yet, then the rows not recorded yet, after those that
// are. A point taken again in the place of a withdrawn one is recorded with the next attempt.
bool insertNewPoints(QSqlQuery &query, const QString &calibrationId, const PointRows &rows,
                     const std::vector<WithdrawnPoint> &withdrawn) {
    if (!runStatement(query,
                      QStringLiteral("SELECT p.id, p.phase, p.series, p.attempt, p.ordinal, p.step, p.nominal, p.mean,"
                                     " p.count, p.reference, w.point_id FROM calibration_points p"
                                     " LEFT JOIN calibration_withdrawals w ON w.point_id = p.id"
                                     " WHERE p.calibration_id = ?"),
                      {calibrationId})) {
        return false;
    }
    std::vector<RecordedPoint> recorded;
    int ordinal = 0;
    while (query.next()) {
        RecordedPoint row{query.value(0).toString(),
                          query.value(1).toString(),
                          query.value(2).toString(),
                          query.value(3).toInt(),
                          TakenPoint{},
                          !query.value(10).isNull()};
        row.point.step = query.value(5).toInt();
        row.point.nominal = query.value(6).toDouble();
        row.point.indication.mean = query.value(7).toDouble();
        row.point.indication.count = query.value(8).toInt();
        row.point.reference = query.value(9).toDouble();
        ordinal = std::max(ordinal, query.value(4).toInt() + 1);
        recorded.push_back(std::move(row));
    }
    query.finish();
    const QString now = recordsTimeText(QDateTime::currentDateTimeUtc());
    // A point row of the next attempt at its place.
    const auto insertPoint = [&](const PointRow &row, const QString &id) {
        const TakenPoint &p = *row.point;
        const QString phase = stageName(row.stage);
        int attempt = 0;
        for (const RecordedPoint &r : recorded) {
            if (r.phase == phase && r.point.step == p.step && r.series == row.series) {
                attempt = std::max(attempt, r.attempt + 1);
            }
        }
        if (!runStatement(query,
                          QStringLiteral("INSERT INTO calibration_points (id, calibration_id, phase, ordinal, step,"
                                         " series, nominal, mean, count, standard_deviation, spread, reference, taken,"
                                         " attempt, recorded_by) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                          {id, calibrationId, phase, ordinal++, p.step, row.series, p.nominal, p.indication.mean,
                           p.indication.count, p.indication.standardDeviation, p.indication.spread, p.reference, now,
                           attempt, recordsLogin()})) {
            return false;
        }
        recorded.push_back({id, phase, row.series, attempt, p, false});
        return true;
    };
    // The withdrawals are told whole each time, in order: each takes the row it was recorded for, else the row it
    // withdraws now, so that a point taken again with the very same values is never withdrawn in its turn. A point
    // withdrawn before the records took it is recorded with its withdrawal.
    std::set<QString> matched;
    for (std::size_t i = 0; i < withdrawn.size(); ++i) {
        const WithdrawnPoint &w = withdrawn[i];
        const auto sameUnmatched = [&](bool wasWithdrawn) {
            return std::find_if(recorded.begin(), recorded.end(), [&](const RecordedPoint &r) {
                return r.withdrawn == wasWithdrawn && matched.count(r.id) == 0 &&
                       sameRow(r, w.stage, QString(), w.point);
            });
        };
        if (const auto known = sameUnmatched(true); known != recorded.end()) {
            matched.insert(known->id);
            continue;
        }
        QString pointId;
        if (const auto row = sameUnmatched(false); row != recorded.end()) {
            pointId = row->id;
        } else {
            pointId = newId();
            if (!insertPoint(rows.withdrawn.at(i), pointId)) {
                return false;
            }
        }
        matched.insert(pointId);
        if (!runStatement(query,
                          QStringLiteral("INSERT INTO calibration_withdrawals (point_id, calibration_id, reason,"
                                         " withdrawn, recorded_by) VALUES (?, ?, ?, ?, ?)"),
                          {pointId, calibrationId, w.reason, now, recordsLogin()})) {
            return false;
        }
        std::find_if(recorded.begin(), recorded.end(), [&](const RecordedPoint &r) {
            return r.id == pointId;
        })->withdrawn = true;
    }
    for (const PointRow &row : rows.kept) {
        const QString phase = stageName(row.stage);
        const bool known = std::any_of(recorded.begin(), recorded.end(), [&](const RecordedPoint &r) {
            return !r.withdrawn && r.phase == phase && r.series == row.series && samePoint(r.point, *row.point);
        });
        if (!known && !insertPoint(row, newId())) {
            return false;
        }
    }
    return true;
}

}  // namespace

struct CalibrationRecords::Head {
    CalibrationState state = CalibrationState::Open;
    CalibrationSequence sequence;
    int deviceType = 0;
    std::int32_t serialNumber = 0;
    QString adjust;  // as recorded; empty for none
};

CalibrationRecords::CalibrationRecords(RecordsLocation location)
    : database_(std::make_unique<RecordsDatabase>(std::move(location))) {}

CalibrationRecords::~CalibrationRecords() = default;

bool CalibrationRecords::available(QString &problem) {
    return database_->open(problem);
}

std::optional<QString> CalibrationRecords::addStandard(ReferenceStandard standard, QString &problem) {
    if (standard.serialNumber.trimmed().isEmpty() || standard.certificateNumber.trimmed().isEmpty()) {
        problem = QStringLiteral("A reference standard is recorded with its serial number and certificate number.");
        return std::nullopt;
    }
    if (!(standard.rangeMin < standard.rangeMax) || !(standard.expandedUncertainty >= 0.0) || !(standard.k > 0.0) ||
        !standard.dueDate.isValid()) {
        problem = QStringLiteral(
            "A reference standard is recorded with its range (lowest below highest), an expanded uncertainty of 0 "
            "or more with its k above 0, and its due date.");
        return std::nullopt;
    }
    if (standard.deviceType &&
        (*standard.deviceType < 1 || *standard.deviceType > 12 || !referenceGaugeSerial(standard))) {
        problem = QStringLiteral(
                      "A reference standard with a device type is a gauge of this family: device type 1 to 12 and the "
                      "gauge's serial number, a whole number; not device type %1 with serial number \"%2\".")
                      .arg(*standard.deviceType)
                      .arg(standard.serialNumber);
        return std::nullopt;
    }
    if (standard.id.isEmpty()) {
        standard.id = newId();
    }
    if (!standard.created.isValid()) {
        standard.created = QDateTime::currentDateTimeUtc();
    }
    const bool written = database_->transaction(
        [&](QSqlQuery &query) {
            return runStatement(
                query,
                QStringLiteral("INSERT INTO reference_standards (id, maker, model, serial_number, range_min, range_max,"
                               " expanded_uncertainty, k, certificate_number, due_date, created, device_type,"
                               " recorded_by) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                {standard.id, text(standard.maker), text(standard.model), standard.serialNumber, standard.rangeMin,
                 standard.rangeMax, standard.expandedUncertainty, standard.k, standard.certificateNumber,
                 standard.dueDate.toString(Qt::ISODate), recordsTimeText(standard.created),
                 nullable(standard.deviceType), recordsLogin()});
        },
        problem);
    return written ? std::optional<QString>(standard.id) : std::nullopt;
}

bool CalibrationRecords::keepStandardCopy(const ReferenceStandard &standard, QString &problem) {
    if (standard.id.isEmpty()) {
        problem = QStringLiteral("A reference standard is copied with the id of the records it comes from.");
        return false;
    }
    bool held = false;
    if (!database_->read(
            [&](QSqlQuery &query) {
                if (!runStatement(query, QStringLiteral("SELECT 1 FROM reference_standards WHERE id = ?"),
                                  {standard.id})) {
                    return false;
                }
                held = query.next();
                return true;
            },
            problem)) {
        return false;
    }
    return held || addStandard(standard, problem).has_value();
}

std::vector<ListedStandard> CalibrationRecords::standards(const QDate &on, QString &problem) {
    std::vector<ListedStandard> listed;
    const bool read = database_->read(
        [&](QSqlQuery &query) {
            if (!runStatement(
                    query, QStringLiteral("SELECT ") + QLatin1String(kStandardColumns) +
                               QStringLiteral(" FROM reference_standards s WHERE NOT EXISTS (SELECT 1"
                                              " FROM reference_standards n WHERE n.maker = s.maker"
                                              " AND n.model = s.model AND n.serial_number = s.serial_number"
                                              " AND (n.created > s.created OR n.created = s.created AND n.id > s.id))"
                                              " ORDER BY s.maker, s.model, s.serial_number"))) {
                return false;
            }
            while (query.next()) {
                ReferenceStandard standard = standardOf(query, 0);
                const bool pastDue = isPastDue(standard, on);
                listed.push_back({std::move(standard), pastDue});
            }
            return true;
        },
        problem);
    return read ? listed : std::vector<ListedStandard>{};
}

std::optional<QString> CalibrationRecords::startCalibration(const CalibrationStart &given, QString &problem) {
    CalibrationStart start = given;
    if (!start.started.isValid()) {
        start.started = QDateTime::currentDateTimeUtc();
    }
    const CalibrationSetup &setup = start.setup;
    if (!sequenceOfVersion(setup.sequence.version)) {
        problem = QStringLiteral("The calibration follows sequence %1, which this program does not know.")
                      .arg(setup.sequence.version);
        return std::nullopt;
    }
    if (!start.corrects.isEmpty()) {
        const std::optional<Head> corrected = head(start.corrects, problem);
        if (!corrected) {
            return std::nullopt;
        }
        if (corrected->state != CalibrationState::Closed || corrected->deviceType != start.deviceType ||
            corrected->serialNumber != start.serialNumber) {
            problem = QStringLiteral(
                          "The calibration %1 is no closed calibration of this gauge: a correction "
                          "corrects one of those.")
                          .arg(start.corrects);
            return std::nullopt;
        }
    }
    // Each standard as recorded, judged on the day the calibration starts where it is made.
    std::vector<ReferenceStandard> recorded;
    for (const StandardUse &use : start.standards) {
        std::optional<ReferenceStandard> standard;
        if (!database_->read(
                [&](QSqlQuery &query) {
                    if (!runStatement(query,
                                      QStringLiteral("SELECT ") + QLatin1String(kStandardColumns) +
                                          QStringLiteral(" FROM reference_standards s WHERE s.id = ?"),
                                      {use.standardId})) {
                        return false;
                    }
                    if (query.next()) {
                        standard = standardOf(query, 0);
                    }
                    return true;
                },
                problem)) {
            return std::nullopt;
        }
        if (!standard) {
            problem = QStringLiteral("No reference standard %1 is recorded in %2.")
                          .arg(use.standardId, database_->location().name);
            return std::nullopt;
        }
        recorded.push_back(std::move(*standard));
    }
    // The instrument read is one of the standards, or each standard is refused for it.
    std::optional<ReferenceInstrument> readAgainst = start.referenceRead;
    if (readAgainst && std::any_of(recorded.begin(), recorded.end(), [&](const ReferenceStandard &standard) {
            return referenceInstrumentMismatch(standard, *readAgainst).isEmpty();
        })) {
        readAgainst.reset();
    }
    std::vector<UsedStandard> used;
    for (std::size_t i = 0; i < recorded.size(); ++i) {
        const ReferenceStandard &standard = recorded[i];
        const StandardUse &use = start.standards[i];
        const QStringList refusals =
            standardRefusals(standard, start.started.toLocalTime().date(), setup.rangeMin, setup.rangeMax, readAgainst);
        const QString reason = use.overrideReason.trimmed();
        if (!refusals.isEmpty() && reason.isEmpty()) {
            problem = refusals.join(QLatin1Char(' ')) + QStringLiteral(" It serves only with a reason to override.");
            return std::nullopt;
        }
        used.push_back(
            {standard, QStringLiteral("reference"), !refusals.isEmpty(), refusals.isEmpty() ? QString() : reason});
    }

    const QString id = newId();
    const bool written = database_->transaction(
        [&](QSqlQuery &query) {
            QVariant gaugeId;
            if (!recordGauge(query, start.deviceType, start.identity, start.serialNumber, start.started, gaugeId)) {
                return false;
            }
            QString beforeHash;
            if (start.before && !recordSnapshot(query, *start.before, beforeHash)) {
                return false;
            }
            const EvaluationSettings &evaluation = setup.evaluation;
            const std::optional<ReferenceInstrument> &read = start.referenceRead;
            if (!runStatement(
                    query,
                    QStringLiteral(
                        "INSERT INTO calibrations (id, gauge_id, device_type, identity, serial_number, sequence,"
                        " sequence_version, channel, range_min, range_max, resolution, reference_uncertainty,"
                        " reference_k, permissible_error_bar, permissible_error_percent_of_span,"
                        " permissible_error_percent_of_reading, decision_rule, stability_resolution,"
                        " stability_noise_allowance, stability_window_ms, stability_minimum_samples,"
                        " settle_within_ms, with_adjust, user_name, host, face, ambient_temperature,"
                        " ambient_humidity, ambient_pressure, started, corrects, before_hash,"
                        " reference_read_device_type, reference_read_serial_number, reference_read_identity,"
                        " recorded_by, state)"
                        " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?,"
                        " ?, ?, ?, ?, ?, ?, ?, ?, 'open')"),
                    {id,
                     gaugeId,
                     start.deviceType,
                     recordsIdentityText(start.identity),
                     start.serialNumber,
                     sequenceKindName(setup.sequence.kind),
                     setup.sequence.version,
                     channelName(setup.channel),
                     setup.rangeMin,
                     setup.rangeMax,
                     evaluation.resolution,
                     evaluation.reference.expanded,
                     evaluation.reference.k,
                     evaluation.permissibleError.bar,
                     evaluation.permissibleError.percentOfSpan,
                     evaluation.permissibleError.percentOfReading,
                     decisionRuleName(evaluation.rule),
                     setup.stability.resolution,
                     setup.stability.noiseAllowance,
                     qlonglong{setup.stability.windowMs},
                     setup.stability.minimumSamples,
                     qlonglong{setup.settleWithinMs},
                     setup.adjust ? 1 : 0,
                     text(start.user),
                     text(start.host),
                     text(start.face),
                     nullable(start.ambient.temperature),
                     nullable(start.ambient.humidity),
                     nullable(start.ambient.pressure),
                     recordsTimeText(start.started),
                     nullable(start.corrects),
                     nullable(beforeHash),
                     nullable(read ? std::optional<int>(read->deviceType) : std::nullopt),
                     nullable(read ? std::optional<int>(read->serialNumber) : std::nullopt),
                     nullable(read && read->identity ? recordsIdentityText(*read->identity) : QString()),
                     recordsLogin()})) {
                return false;
            }
            for (const UsedStandard &standard : used) {
                if (!runStatement(query,
                                  QStringLiteral("INSERT INTO calibration_standards (calibration_id, standard_id, role,"
                                                 " overridden, override_reason, recorded_by)"
                                                 " VALUES (?, ?, ?, ?, ?, ?)"),
                                  {id, standard.standard.id, standard.role, standard.overridden ? 1 : 0,
                                   nullable(standard.overrideReason), recordsLogin()})) {
                    return false;
                }
            }
            return true;
        },
        problem);
    return written ? std::optional<QString>(id) : std::nullopt;
}

bool CalibrationRecords::keepProgress(const QString &calibrationId, const CalibrationProgress &progress,
                                      QString &problem) {
    const std::optional<Head> calibration = openHead(calibrationId, problem);
    if (!calibration) {
        return false;
    }
    const std::optional<PointRows> rows = pointRowsOf(calibration->sequence, progress, problem);
    if (!rows) {
        return false;
    }
    const QString adjust = progress.adjust ? jsonText(adjustJson(*progress.adjust)) : QString();
    return database_->transaction(
        [&](QSqlQuery &query) {
            if (!insertNewPoints(query, calibrationId, *rows, progress.withdrawn)) {
                return false;
            }
            return adjust == calibration->adjust ||
                   runStatement(query, QStringLiteral("UPDATE calibrations SET adjust = ? WHERE id = ?"),
                                {nullable(adjust), calibrationId});
        },
        problem);
}

bool CalibrationRecords::closeCalibration(const QString &calibrationId, const CalibrationOutcome &outcome,
                                          const std::optional<GaugeSnapshot> &after, QString &problem) {
    const std::optional<Head> calibration = openHead(calibrationId, problem);
    if (!calibration) {
        return false;
    }
    if (!outcome.asFound) {
        problem = QStringLiteral("The calibration %1 closes with its as-found evaluation, which it has not.")
                      .arg(calibrationId);
        return false;
    }
    const std::optional<PointRows> rows = pointRowsOf(calibration->sequence, outcome.progress, problem);
    if (!rows) {
        return false;
    }
    QJsonArray evaluation{phaseJson(CalibrationPhase::AsFound, *outcome.asFound)};
    if (outcome.asLeft) {
        evaluation.append(phaseJson(CalibrationPhase::AsLeft, *outcome.asLeft));
    }
    const bool conforms = outcome.asLeft ? outcome.asLeft->conforms : outcome.asFound->conforms;
    const CalibrationProgress &progress = outcome.progress;
    const QString adjust = progress.adjust ? jsonText(adjustJson(*progress.adjust)) : QString();
    return database_->transaction(
        [&](QSqlQuery &query) {
            QString afterHash;
            return insertNewPoints(query, calibrationId, *rows, progress.withdrawn) &&
                   (!after || recordSnapshot(query, *after, afterHash)) &&
                   runStatement(query,
                                QStringLiteral("UPDATE calibrations SET state = 'closed', closed = ?, adjust = ?,"
                                               " evaluation = ?, conforms = ?, after_hash = ? WHERE id = ?"),
                                {recordsTimeText(QDateTime::currentDateTimeUtc()), nullable(adjust),
                                 jsonText(evaluation), conforms ? 1 : 0, nullable(afterHash), calibrationId});
        },
        problem);
}

bool CalibrationRecords::abandonCalibration(const QString &calibrationId, QString &problem) {
    if (!openHead(calibrationId, problem)) {
        return false;
    }
    return database_->transaction(
        [&](QSqlQuery &query) {
            return runStatement(query,
                                QStringLiteral("UPDATE calibrations SET state = 'abandoned', closed = ? WHERE id = ?"),
                                {recordsTimeText(QDateTime::currentDateTimeUtc()), calibrationId});
        },
        problem);
}

std::vector<CalibrationRecord> CalibrationRecords::openCalibrations(int deviceType, std::int32_t serialNumber,
                                                                    QString &problem) {
    QStringList ids;
    if (!database_->read(
            [&](QSqlQuery &query) {
                if (!runStatement(query,
                                  QStringLiteral("SELECT id FROM calibrations WHERE device_type = ? AND"
                                                 " serial_number = ? AND state = 'open' ORDER BY started, id"),
                                  {deviceType, serialNumber})) {
                    return false;
                }
                while (query.next()) {
                    ids << query.value(0).toString();
                }
                return true;
            },
            problem)) {
        return {};
    }
    std::vector<CalibrationRecord> open;
    for (const QString &id : ids) {
        std::optional<CalibrationRecord> record = calibration(id, problem);
        if (!record) {
            return {};
        }
        open.push_back(std::move(*record));
    }
    return open;
}

std::optional<CalibrationRecord> CalibrationRecords::calibration(const QString &calibrationId, QString &problem) {
    CalibrationRecord record;
    bool found = false;
    QString unknownSequence;
    const bool read = database_->read(
        [&](QSqlQuery &query) {
            if (!runStatement(query,
                              QStringLiteral("SELECT c.*, b.memory AS before_memory, b.tarn AS before_tarn,"
                                             " a.memory AS after_memory, a.tarn AS after_tarn FROM calibrations c"
                                             " LEFT JOIN snapshots b ON b.hash = c.before_hash"
                                             " LEFT JOIN snapshots a ON a.hash = c.after_hash WHERE c.id = ?"),
                              {calibrationId})) {
                return false;
            }
            if (!query.next()) {
                return true;
            }
            found = true;
            const auto value = [&](const char *column) { return query.value(QLatin1String(column)); };
            // One damaged or forged is left out, its key kept in `damaged`.
            const auto snapshot = [&](const char *hash, const char *memory, const char *tarn,
                                      QString &damaged) -> std::optional<GaugeSnapshot> {
                if (value(hash).isNull()) {
                    return std::nullopt;
                }
                std::optional<GaugeSnapshot> checked =
                    checkedSnapshot(value(hash).toString(), value(memory).toString(), value(tarn).toString());
                if (!checked) {
                    damaged = value(hash).toString();
                }
                return checked;
            };
            record.id = value("id").toString();
            record.gaugeId = value("gauge_id").toString();
            CalibrationStart &start = record.start;
            start.deviceType = value("device_type").toInt();
            start.identity = recordsIdentityOfText(value("identity").toString());
            start.serialNumber = value("serial_number").toInt();
            CalibrationSetup &setup = start.setup;
            if (const auto sequence = sequenceOfVersion(value("sequence_version").toString())) {
                setup.sequence = *sequence;
            } else {
                unknownSequence = value("sequence_version").toString();
            }
            setup.channel = channelOf(value("channel").toString());
            setup.rangeMin = value("range_min").toDouble();
            setup.rangeMax = value("range_max").toDouble();
            setup.evaluation.resolution = value("resolution").toDouble();
            setup.evaluation.span = setup.rangeMax - setup.rangeMin;
            setup.evaluation.reference = {value("reference_uncertainty").toDouble(), value("reference_k").toDouble()};
            setup.evaluation.permissibleError = {value("permissible_error_bar").toDouble(),
                                                 value("permissible_error_percent_of_span").toDouble(),
                                                 value("permissible_error_percent_of_reading").toDouble()};
            setup.evaluation.rule = decisionRuleOf(value("decision_rule").toString());
            setup.stability.resolution = value("stability_resolution").toDouble();
            setup.stability.noiseAllowance = value("stability_noise_allowance").toDouble();
            setup.stability.windowMs = value("stability_window_ms").toLongLong();
            setup.stability.minimumSamples = value("stability_minimum_samples").toInt();
            setup.settleWithinMs = value("settle_within_ms").toLongLong();
            setup.adjust = value("with_adjust").toInt() != 0;
            start.user = value("user_name").toString();
            start.host = value("host").toString();
            start.face = value("face").toString();
            start.ambient = {optionalDouble(value("ambient_temperature")), optionalDouble(value("ambient_humidity")),
                             optionalDouble(value("ambient_pressure"))};
            start.started = recordsTimeOfText(value("started").toString());
            start.corrects = value("corrects").toString();
            start.before = snapshot("before_hash", "before_memory", "before_tarn", record.damaged.before);
            if (!value("reference_read_device_type").isNull()) {
                ReferenceInstrument &read = start.referenceRead.emplace();
                read.deviceType = value("reference_read_device_type").toInt();
                read.serialNumber = value("reference_read_serial_number").toInt();
                if (!value("reference_read_identity").isNull()) {
                    read.identity = recordsIdentityOfText(value("reference_read_identity").toString());
                }
            }
            record.state = stateOf(value("state").toString());
            if (!value("closed").isNull()) {
                record.closed = recordsTimeOfText(value("closed").toString());
            }
            if (!value("adjust").isNull()) {
                const QJsonObject adjust = QJsonDocument::fromJson(value("adjust").toString().toUtf8()).object();
                record.progress.adjust = AdjustRecord{factorsOf(adjust[QStringLiteral("before")]), std::nullopt,
                                                      std::nullopt, factorsOf(adjust[QStringLiteral("after")])};
            }
            record.evaluation = QJsonDocument::fromJson(value("evaluation").toString().toUtf8()).array();
            if (!value("conforms").isNull()) {
                record.conforms = value("conforms").toInt() != 0;
            }
            record.after = snapshot("after_hash", "after_memory", "after_tarn", record.damaged.after);
            query.finish();

            if (!runStatement(query,
                              QStringLiteral("SELECT ") + QLatin1String(kStandardColumns) +
                                  QStringLiteral(", u.role, u.overridden, u.override_reason"
                                                 " FROM calibration_standards u"
                                                 " JOIN reference_standards s ON s.id = u.standard_id"
                                                 " WHERE u.calibration_id = ?"
                                                 " ORDER BY s.maker, s.model, s.serial_number, s.created, s.id"),
                              {calibrationId})) {
                return false;
            }
            while (query.next()) {
                UsedStandard used{standardOf(query, 0), query.value(kStandardColumnCount).toString(),
                                  query.value(kStandardColumnCount + 1).toInt() != 0,
                                  query.value(kStandardColumnCount + 2).toString()};
                start.standards.push_back({used.standard.id, used.overrideReason});
                record.standards.push_back(std::move(used));
            }
            query.finish();

            if (!runStatement(query,
                              QStringLiteral("SELECT p.phase, p.series, p.step, p.nominal, p.mean, p.count,"
                                             " p.standard_deviation, p.spread, p.reference, w.reason"
                                             " FROM calibration_points p"
                                             " LEFT JOIN calibration_withdrawals w ON w.point_id = p.id"
                                             " WHERE p.calibration_id = ? ORDER BY p.ordinal"),
                              {calibrationId})) {
                return false;
            }
            CalibrationProgress &progress = record.progress;
            while (query.next()) {
                const TakenPoint point{query.value(2).toInt(), query.value(3).toDouble(),
                                       StableReading{query.value(4).toDouble(), query.value(5).toInt(),
                                                     query.value(6).toDouble(), query.value(7).toDouble(), 0},
                                       query.value(8).toDouble()};
                const QString phase = query.value(0).toString();
                if (!query.value(9).isNull()) {
                    const RunStage stage = phase == stageName(RunStage::Adjust)   ? RunStage::Adjust
                                           : phase == stageName(RunStage::AsLeft) ? RunStage::AsLeft
                                                                                  : RunStage::AsFound;
                    progress.withdrawn.push_back({stage, point, query.value(9).toString()});
                } else if (phase == stageName(RunStage::Adjust)) {
                    if (!progress.adjust) {
                        progress.adjust.emplace();
                    }
                    (query.value(1).toString() == kZeroPoint ? progress.adjust->zero : progress.adjust->fullScale) =
                        point;
                } else {
                    (phase == stageName(RunStage::AsLeft) ? progress.asLeft : progress.asFound).push_back(point);
                }
            }
            query.finish();

            if (!runStatement(query,
                              QStringLiteral("SELECT id FROM calibrations WHERE corrects = ? ORDER BY started, id"),
                              {calibrationId})) {
                return false;
            }
            while (query.next()) {
                record.correctedBy << query.value(0).toString();
            }
            return true;
        },
        problem);
    if (!read) {
        return std::nullopt;
    }
    if (!found) {
        problem = QStringLiteral("No calibration %1 is recorded in %2.").arg(calibrationId, database_->location().name);
        return std::nullopt;
    }
    if (!unknownSequence.isEmpty()) {
        problem = QStringLiteral("The calibration %1 follows sequence %2, which this program does not know.")
                      .arg(calibrationId, unknownSequence);
        return std::nullopt;
    }
    return record;
}

std::optional<CalibrationRecords::Head> CalibrationRecords::head(const QString &calibrationId, QString &problem) {
    std::optional<Head> found;
    QString version;
    if (!database_->read(
            [&](QSqlQuery &query) {
                if (!runStatement(query,
                                  QStringLiteral("SELECT state, sequence_version, device_type, serial_number, adjust"
                                                 " FROM calibrations WHERE id = ?"),
                                  {calibrationId})) {
                    return false;
                }
                if (query.next()) {
                    version = query.value(1).toString();
                    found = Head{stateOf(query.value(0).toString()),
                                 {},
                                 query.value(2).toInt(),
                                 query.value(3).toInt(),
                                 query.value(4).toString()};
                }
                return true;
            },
            problem)) {
        return std::nullopt;
    }
    if (!found) {
        problem = QStringLiteral("No calibration %1 is recorded in %2.").arg(calibrationId, database_->location().name);
        return std::nullopt;
    }
    const std::optional<CalibrationSequence> sequence = sequenceOfVersion(version);
    if (!sequence) {
        problem = QStringLiteral("The calibration %1 follows sequence %2, which this program does not know.")
                      .arg(calibrationId, version);
        return std::nullopt;
    }
    found->sequence = *sequence;
    return found;
}

std::optional<CalibrationRecords::Head> CalibrationRecords::openHead(const QString &calibrationId, QString &problem) {
    std::optional<Head> found = head(calibrationId, problem);
    if (found && found->state != CalibrationState::Open) {
        problem =
            QStringLiteral("The calibration %1 is %2: it never changes.").arg(calibrationId, stateName(found->state));
        return std::nullopt;
    }
    return found;
}

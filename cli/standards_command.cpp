// standards, standards add and calibrate --abandon: the calibration records that need no gauge.
#include "cli/standards_command.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "calibration/adjust_procedure.h"
#include "cli/command_failure.h"
#include "cli/exit_status.h"
#include "records/calibration_records.h"

namespace {

QJsonObject standardJson(const ListedStandard &listed) {
    const ReferenceStandard &s = listed.standard;
    return QJsonObject{{"id", s.id},
                       {"maker", s.maker},
                       {"model", s.model},
                       {"serial", s.serialNumber},
                       {"range_min", s.rangeMin},
                       {"range_max", s.rangeMax},
                       {"U", s.expandedUncertainty},
                       {"k", s.k},
                       {"certificate", s.certificateNumber},
                       {"due", s.dueDate.toString(Qt::ISODate)},
                       {"past_due", listed.pastDue},
                       {"device_type", s.deviceType ? QJsonValue(*s.deviceType) : QJsonValue()}};
}

// "<id>  Maker Model, serial number 1  device type 4  0 to 25 bar  U 0.002 bar (k=2)  certificate C-1
// due 2027-03-01  PAST DUE"; the device type only of a reference gauge of this family.
QString standardLine(const ListedStandard &listed) {
    const ReferenceStandard &s = listed.standard;
    const QString name = s.deviceType
                             ? QStringLiteral("%1  device type %2").arg(referenceStandardName(s)).arg(*s.deviceType)
                             : referenceStandardName(s);
    return QStringLiteral("%1  %2  %3 to %4 bar  U %5 bar (k=%6)  certificate %7  due %8%9")
        .arg(s.id, name, QString::number(s.rangeMin), QString::number(s.rangeMax),
             QString::number(s.expandedUncertainty), QString::number(s.k), s.certificateNumber,
             s.dueDate.toString(Qt::ISODate), listed.pastDue ? QStringLiteral("  PAST DUE") : QString());
}

int listStandards(const CliOptions &options, CalibrationRecords &records, const QString &where, CliOutput &out) {
    QString problem;
    const std::vector<ListedStandard> standards = records.standards(QDate::currentDate(), problem);
    if (!problem.isEmpty()) {
        return recordsUnavailable(out, problem);
    }
    if (options.json) {
        QJsonArray list;
        for (const ListedStandard &s : standards) {
            list.append(standardJson(s));
        }
        out.document(QJsonDocument(QJsonObject{{"standards", list}}).toJson());
        return ExitStatus::Done;
    }
    if (standards.empty()) {
        out.line(QString(), QStringLiteral("No reference standards in the records %1").arg(where));
    }
    for (const ListedStandard &s : standards) {
        out.line(QString(), standardLine(s));
    }
    return ExitStatus::Done;
}

int addStandard(const CliOptions &options, CalibrationRecords &records, CliOutput &out) {
    ReferenceStandard standard;
    standard.maker = options.standardMaker;
    standard.model = options.standardModel;
    standard.serialNumber = options.standardSerial;
    standard.rangeMin = options.standardRangeMin.value_or(0.0);
    standard.rangeMax = options.standardRangeMax.value_or(0.0);
    standard.expandedUncertainty = options.standardUncertainty.value_or(0.0);
    standard.k = options.standardK.value_or(2.0);
    standard.certificateNumber = options.standardCertificate;
    standard.dueDate = options.standardDue;
    standard.deviceType = options.deviceType;
    QString problem;
    const std::optional<QString> id = records.addStandard(standard, problem);
    if (!id) {
        return inputRefused(out, problem);
    }
    out.line(QString(), QStringLiteral("Reference standard recorded: %1").arg(*id));
    return ExitStatus::Done;
}

}  // namespace

int standardsCommand(const CliOptions &options, const RecordsLocation &location, CliOutput &out) {
    CalibrationRecords records(location);
    QString problem;
    if (!records.available(problem)) {
        return recordsUnavailable(out, problem);
    }
    return options.arguments.isEmpty() ? listStandards(options, records, location.name, out)
                                       : addStandard(options, records, out);
}

int abandonCalibrationCommand(const CliOptions &options, const RecordsLocation &location, CliOutput &out) {
    CalibrationRecords records(location);
    QString problem;
    if (!records.available(problem)) {
        return recordsUnavailable(out, problem);
    }
    const std::optional<CalibrationRecord> recorded = records.calibration(options.abandon, problem);
    if (!recorded) {
        return inputRefused(out, problem);
    }
    if (recorded->state != CalibrationState::Open) {
        return inputRefused(out, QStringLiteral("The calibration %1 is %2: only an open calibration is abandoned.")
                                     .arg(options.abandon, recorded->state == CalibrationState::Closed
                                                               ? QStringLiteral("closed")
                                                               : QStringLiteral("abandoned already")));
    }
    // An adjust begun may have left the gauge changed: its factors are looked at on the gauge, unless forced.
    const CalibrationProgress &p = recorded->progress;
    const bool adjustBegun = p.adjust && p.adjust->before;
    if (adjustBegun && !options.force && !options.simType) {
        return inputRefused(out, QStringLiteral("The calibration %1 began an adjust: name the gauge's port (--port N) "
                                                "so that it gets back the factors it held before (%2), or give "
                                                "--force to give it up without looking at the gauge; nothing was "
                                                "abandoned.")
                                     .arg(options.abandon, factorsText(*p.adjust->before)));
    }
    if (!records.abandonCalibration(options.abandon, problem)) {
        return recordsUnavailable(out, problem);
    }
    QString gauge;
    if (adjustBegun) {
        gauge = QStringLiteral(
                    "; the gauge was not looked at: it may hold other factors than before the "
                    "calibration (%1)")
                    .arg(factorsText(*p.adjust->before));
    }
    out.line(QString(), QStringLiteral("Calibration abandoned: %1, its %2 points kept%3")
                            .arg(options.abandon)
                            .arg(pointsTaken(p))
                            .arg(gauge));
    return ExitStatus::Done;
}

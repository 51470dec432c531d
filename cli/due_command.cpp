// gauges --due and --interval: when the gauges fall due for calibration.
#include "cli/due_command.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "cli/command_failure.h"
#include "cli/exit_status.h"
#include "records/certificate_records.h"
#include "records/event_recorder.h"
#include "records/gauge_records.h"

namespace {

QString stateName(GaugeDue::State state) {
    switch (state) {
        case GaugeDue::State::Overdue:
            return QStringLiteral("overdue");
        case GaugeDue::State::Due:
            return QStringLiteral("due");
        case GaugeDue::State::NotDue:
            return QStringLiteral("not due");
        case GaugeDue::State::NotConforming:
            return QStringLiteral("not conforming");
        case GaugeDue::State::Unknown:
            break;
    }
    return QStringLiteral("unknown");
}

}  // namespace

int dueGaugesCommand(const CliOptions &options, const RecordsLocation &location, CliOutput &out) {
    CertificateRecords records(location);
    QString problem;
    if (!records.available(problem)) {
        return recordsUnavailable(out, problem);
    }
    const QDate today = QDate::currentDate();
    std::vector<GaugeDue> due = records.dueDates(today, *options.dueWithinDays, problem);
    if (!problem.isEmpty()) {
        return recordsUnavailable(out, problem);
    }
    // As the records order them, the most urgent first: those not conforming, then the soonest due.
    std::erase_if(due, [](const GaugeDue &g) {
        return g.state != GaugeDue::State::Due && g.state != GaugeDue::State::Overdue &&
               g.state != GaugeDue::State::NotConforming;
    });
    if (options.json) {
        QJsonArray list;
        for (const GaugeDue &g : due) {
            // Named as the gauge list names its fields.
            list.append(QJsonObject{{"serialNumber", static_cast<qint64>(g.serialNumber)},
                                    {"deviceType", g.deviceType},
                                    {"intervalMonths", g.intervalMonths},
                                    {"lastCalibration", g.lastCalibration.toString(Qt::ISODate)},
                                    {"due", g.due.toString(Qt::ISODate)},
                                    {"state", stateName(g.state)}});
        }
        out.document(QJsonDocument(list).toJson());
        return ExitStatus::Done;
    }
    if (due.empty()) {
        out.line(QString(), QStringLiteral("No gauges due within %1 days in the records %2")
                                .arg(*options.dueWithinDays)
                                .arg(location.name));
        return ExitStatus::Done;
    }
    out.line(QString(), QStringLiteral("%1  %2  %3  %4  %5")
                            .arg(QStringLiteral("Serial no."), -11)
                            .arg(QStringLiteral("Device"), -14)
                            .arg(QStringLiteral("Calibrated"), -10)
                            .arg(QStringLiteral("Due"), -10)
                            .arg(QStringLiteral("State")));
    for (const GaugeDue &g : due) {
        const qint64 days = today.daysTo(g.due);
        const QString when = g.state == GaugeDue::State::NotConforming
                                 ? QStringLiteral("NOT CONFORMING at its last calibration")
                             : g.state == GaugeDue::State::Overdue ? QStringLiteral("OVERDUE by %1 days").arg(-days)
                                                                   : QStringLiteral("due in %1 days").arg(days);
        out.line(QString(), QStringLiteral("%1  %2  %3  %4  %5")
                                .arg(QString::number(g.serialNumber), -11)
                                .arg(QStringLiteral("device type %1").arg(g.deviceType), -14)
                                .arg(g.lastCalibration.toString(Qt::ISODate), -10)
                                .arg(g.due.isValid() ? g.due.toString(Qt::ISODate) : QStringLiteral("-"), -10)
                                .arg(when));
    }
    return ExitStatus::Done;
}

int calibrationIntervalCommand(const CliOptions &options, const RecordsLocation &location, CliOutput &out) {
    CertificateRecords records(location);
    QString problem;
    if (!records.available(problem)) {
        return recordsUnavailable(out, problem);
    }
    const std::int32_t serial = options.arguments.front().toInt();
    std::vector<GaugeDue> gauges = records.dueDatesOf(serial, QDate::currentDate(), 0, problem);
    if (!problem.isEmpty()) {
        return recordsUnavailable(out, problem);
    }
    std::erase_if(gauges, [&](const GaugeDue &g) { return options.deviceType && g.deviceType != *options.deviceType; });
    if (gauges.size() != 1) {
        out.message(QStringLiteral("presvik-cli: ") +
                    (gauges.empty() ? QStringLiteral("No gauge with the serial number %1 is in the records %2")
                                          .arg(serial)
                                          .arg(location.name)
                                    : QStringLiteral("%1 gauges have the serial number %2: name the device type with "
                                                     "--device-type")
                                          .arg(gauges.size())
                                          .arg(serial)));
        return ExitStatus::InputRefused;
    }
    if (!records.setCalibrationInterval(gauges.front().deviceType, serial, *options.intervalMonths,
                                        EventRecorder::userName(), problem)) {
        return recordsUnavailable(out, problem);
    }
    out.line(QString(), *options.intervalMonths == 0
                            ? QStringLiteral("Calibration interval of gauge %1 cleared").arg(serial)
                            : QStringLiteral("Calibration interval of gauge %1 set to %2 months")
                                  .arg(serial)
                                  .arg(*options.intervalMonths));
    return ExitStatus::Done;
}

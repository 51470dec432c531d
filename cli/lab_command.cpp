// lab, lab set, lab init and lab add-person: the lab's settings and people as the records keep them.
#include "cli/lab_command.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "cli/command_failure.h"
#include "cli/exit_status.h"
#include "records/lab_records.h"
#include "records/lab_schema.h"
#include "records/records_database.h"

namespace {

QString shownValue(const LabSetting &setting) {
    if (setting.key == QStringLiteral("Logo")) {
        return setting.value.isEmpty() ? QString()
                                       : QStringLiteral("(a picture of %1 bytes)")
                                             .arg(QByteArray::fromBase64(setting.value.toLatin1()).size());
    }
    return QString(setting.value).replace(QLatin1Char('\n'), QStringLiteral("\\n"));
}

int showLab(const CliOptions &options, LabRecords &lab, CliOutput &out) {
    QString problem;
    const auto settings = lab.settings(problem);
    const auto people = settings ? lab.people(problem) : std::nullopt;
    if (!settings || !people) {
        return recordsUnavailable(out, problem);
    }
    if (options.json) {
        QJsonObject settingsJson;
        for (const auto &[key, setting] : *settings) {
            settingsJson.insert(
                key, QJsonObject{{"value", setting.key == QStringLiteral("Logo") ? QJsonValue(shownValue(setting))
                                                                                 : QJsonValue(setting.value)},
                                 {"changed", setting.changed.toString(Qt::ISODateWithMs)},
                                 {"by", setting.recordedBy}});
        }
        QJsonArray peopleJson;
        for (const LabPerson &p : *people) {
            peopleJson.append(QJsonObject{{"login", p.login},
                                          {"name", p.fullName},
                                          {"role", p.role},
                                          {"may_approve", p.mayApprove},
                                          {"may_authorise", p.mayAuthorise},
                                          {"active", p.active}});
        }
        out.document(QJsonDocument(QJsonObject{{"settings", settingsJson}, {"people", peopleJson}}).toJson());
        return ExitStatus::Done;
    }
    for (const QString &key : labSettingKeys()) {
        const auto found = settings->find(key);
        out.line(QString(), found == settings->end()
                                ? QStringLiteral("%1: (not set)").arg(key)
                                : QStringLiteral("%1: %2  (set %3 by %4)")
                                      .arg(key, shownValue(found->second), found->second.changed.toString(Qt::ISODate),
                                           found->second.recordedBy));
    }
    if (people->empty()) {
        out.line(QString(), QStringLiteral("No people recorded"));
    }
    for (const LabPerson &p : *people) {
        out.line(QString(),
                 QStringLiteral("%1  %2  %3%4%5%6")
                     .arg(p.login, p.fullName, p.role, p.mayApprove ? QStringLiteral("  approves") : QString(),
                          p.mayAuthorise ? QStringLiteral("  authorises") : QString(),
                          p.active ? QString() : QStringLiteral("  (no longer active)")));
    }
    return ExitStatus::Done;
}

int setLab(const CliOptions &options, LabRecords &lab, CliOutput &out) {
    std::vector<std::pair<QString, QString>> values;
    for (const QString &assignment : options.arguments.mid(1)) {
        const QString key = assignment.section(QLatin1Char('='), 0, 0);
        QString value = assignment.section(QLatin1Char('='), 1);
        if (key == QStringLiteral("Logo") && !value.isEmpty()) {
            // The picture itself: a path means nothing on another PC.
            QFile file(value);
            if (!file.open(QIODevice::ReadOnly)) {
                return inputRefused(out,
                                    QStringLiteral("The logo %1 cannot be read: %2").arg(value, file.errorString()));
            }
            value = QString::fromLatin1(file.readAll().toBase64());
        } else if (key == QStringLiteral("Address")) {
            value.replace(QStringLiteral("\\n"), QStringLiteral("\n"));
        }
        values.emplace_back(key, value);
    }
    QString problem;
    if (!lab.setSettings(values, problem)) {
        return inputRefused(out, problem);
    }
    out.line(QString(), QStringLiteral("Lab settings recorded: %1").arg([&] {
        QStringList keys;
        for (const auto &[key, value] : values) {
            keys << key;
        }
        return keys.join(QStringLiteral(", "));
    }()));
    return ExitStatus::Done;
}

int addPerson(const CliOptions &options, LabRecords &lab, CliOutput &out) {
    const QString login = options.arguments.value(1);
    if (options.personName.trimmed().isEmpty() || options.personRole.isEmpty()) {
        return inputRefused(out, QStringLiteral("lab add-person takes the person's --name and --role"));
    }
    QString problem;
    if (!lab.addLogin(login, options.personRole, problem) ||
        !lab.addPerson(labPersonOf(login, options.personName, options.personRole), problem)) {
        return inputRefused(out, problem);
    }
    out.line(
        QString(),
        QStringLiteral("Person recorded: %1 (%2), %3").arg(login, options.personName.trimmed(), options.personRole));
    return ExitStatus::Done;
}

}  // namespace

int labCommand(const CliOptions &options, const RecordsLocation &location, CliOutput &out) {
    LabRecords lab(location);
    QString problem;
    if (!lab.available(problem)) {
        return recordsUnavailable(out, problem);
    }
    const QString action = options.arguments.value(0);
    if (action == QStringLiteral("set")) {
        return setLab(options, lab, out);
    }
    if (action == QStringLiteral("add-person")) {
        return addPerson(options, lab, out);
    }
    if (action == QStringLiteral("init")) {
        if (!lab.setUpServer(problem)) {
            return inputRefused(out, problem);
        }
        out.line(QString(), QStringLiteral("The records %1 are set up: schema version %2, roles presvik_bench, "
                                           "presvik_approver and presvik_admin")
                                .arg(location.name)
                                .arg(RecordsDatabase::kSchemaVersion));
        return ExitStatus::Done;
    }
    return showLab(options, lab, out);
}

// gauges, history and records: the gauge records from a shell.
#include "cli/records_commands.h"

#include <QFileInfo>

#include "cli/backups_command.h"
#include "cli/command_failure.h"
#include "cli/exit_status.h"
#include "gauge/device_type_table.h"
#include "gauge/display_memory.h"
#include "gauge/gauge_backup.h"
#include "records/event_recorder.h"
#include "records/gauge_records.h"
#include "records/records_json.h"

namespace {

const QString kFace = QStringLiteral("command line");

QString localTime(const QDateTime &utc) {
    return utc.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// "SIKT (Leak), device type 8": the label the identification gives, as the General page shows it.
QString deviceName(const GaugeSummary &g) {
    const QStringList firmware = g.firmware.split(QChar('.'));
    const std::optional<DeviceKind> kind =
        lookupDeviceType(g.deviceClass, g.deviceGroup, static_cast<std::uint8_t>(firmware.value(0).toUInt()),
                         static_cast<std::uint8_t>(firmware.value(1).toUInt()));
    const QString type = QStringLiteral("device type %1").arg(g.deviceType);
    return kind ? QStringLiteral("%1, %2").arg(kind->label, type) : type;
}

int listGauges(const CliOptions &options, GaugeRecords &records, CliOutput &out) {
    const QString search = options.arguments.value(0);
    QString problem;
    const std::vector<GaugeSummary> gauges = records.gauges(search, problem);
    if (!problem.isEmpty()) {
        return recordsUnavailable(out, problem);
    }
    if (options.json) {
        out.document(gaugesJson(gauges));
        return ExitStatus::Done;
    }
    if (gauges.empty()) {
        out.line(QString(),
                 search.isEmpty()
                     ? QStringLiteral("No gauges in the records %1").arg(records.location().name)
                     : QStringLiteral("No gauges match \"%1\" in the records %2").arg(search, records.location().name));
        return ExitStatus::Done;
    }
    const auto row = [](const QString &serial, const QString &device, const QString &firmware, const QString &first,
                        const QString &last) {
        return QStringLiteral("%1  %2  %3  %4  %5")
            .arg(serial, -11)
            .arg(device, -32)
            .arg(firmware, -8)
            .arg(first, -19)
            .arg(last);
    };
    out.line(QString(), row(QStringLiteral("SERIAL"), QStringLiteral("DEVICE"), QStringLiteral("FIRMWARE"),
                            QStringLiteral("FIRST SEEN"), QStringLiteral("LAST SEEN")));
    for (const GaugeSummary &g : gauges) {
        out.line(QString(), row(QString::number(g.serialNumber), deviceName(g), g.firmware, localTime(g.firstSeen),
                                localTime(g.lastSeen)));
    }
    return ExitStatus::Done;
}

QString resultText(const GaugeEvent &e) {
    if (e.code == 0 && e.message.isEmpty()) {
        return QStringLiteral("done");
    }
    return QStringLiteral("failed (result %1): %2: %3").arg(e.code).arg(e.step, e.message);
}

// The snapshots of the histories left out because their content is not what their hash says.
int damagedSnapshots(const std::vector<GaugeHistory> &histories) {
    int count = 0;
    for (const GaugeHistory &h : histories) {
        for (const RecordedEvent &r : h.events) {
            count += (r.damaged.before.isEmpty() ? 0 : 1) + (r.damaged.after.isEmpty() ? 0 : 1);
        }
    }
    return count;
}

int showHistory(const CliOptions &options, GaugeRecords &records, CliOutput &out) {
    const std::int32_t serial = options.arguments.front().toInt();
    QString problem;
    const std::vector<GaugeHistory> histories = records.history(serial, problem);
    if (!problem.isEmpty()) {
        return recordsUnavailable(out, problem);
    }
    if (histories.empty()) {
        out.message(QStringLiteral("presvik-cli: No gauge with serial number %1 in the records %2")
                        .arg(serial)
                        .arg(records.location().name));
        return ExitStatus::InputRefused;
    }
    // What is sound is shown; a snapshot damaged or forged never is, and is said so, with the status of records
    // that cannot be read.
    const int damaged = damagedSnapshots(histories);
    const auto done = [&] {
        if (damaged == 0) {
            return ExitStatus::Done;
        }
        return recordsUnavailable(out, QStringLiteral("The records database %1 holds %2 snapshots of this gauge whose "
                                                      "content is not what their hash says (damaged or forged): they "
                                                      "are not shown.")
                                           .arg(records.location().name)
                                           .arg(damaged));
    };
    if (options.json) {
        out.document(historyJson(histories));
        return done();
    }
    bool first = true;
    for (const GaugeHistory &h : histories) {
        if (!first) {
            out.line(QString(), QString());
        }
        first = false;
        out.line(QString(), QStringLiteral("%1, serial number %2").arg(deviceName(h.gauge)).arg(h.gauge.serialNumber));
        for (const RecordedEvent &r : h.events) {
            const GaugeEvent &e = r.event;
            QString line = QStringLiteral("%1  %2  %3  %4@%5  %6")
                               .arg(localTime(e.time), eventKindName(e.kind).leftJustified(16), r.face, r.user, r.host,
                                    resultText(e));
            if (!e.detail.isEmpty()) {
                line += QStringLiteral("  ") + e.detail;
            }
            out.line(QString(), line);
            if (e.before && e.after) {
                for (const QString &change : memoryDifferences(e.before->memory, e.after->memory)) {
                    out.line(QString(), QStringLiteral("    ") + change);
                }
            }
            for (const auto &[which, hash] :
                 {std::pair{"before", r.damaged.before}, std::pair{"after", r.damaged.after}}) {
                if (!hash.isEmpty()) {
                    out.line(QString(),
                             QStringLiteral("    the snapshot %1 is damaged or forged, not shown: its content "
                                            "is not what its hash %2 says")
                                 .arg(QLatin1String(which), hash));
                }
            }
        }
    }
    return done();
}

int syncRecords(GaugeRecords &records, CliOutput &out) {
    const GaugeRecords::SyncResult r = records.sync();
    out.line(QString(), QStringLiteral("%1 events sent to %2, %3 left on this PC")
                            .arg(r.sent)
                            .arg(records.location().name)
                            .arg(r.left));
    if (!r.problem.isEmpty()) {
        out.message(QStringLiteral("presvik-cli: ") + r.problem);
    }
    return r.left > 0 || !r.problem.isEmpty() ? ExitStatus::RecordsUnavailable : ExitStatus::Done;
}

int importBackups(const CliOptions &options, GaugeRecords &records, CliOutput &out) {
    std::filesystem::path folder = backupFolderOf(options);
    if (options.arguments.size() > 1) {
        folder = std::filesystem::path(options.arguments[1].toStdString());
    } else if (options.simType) {
        folder = simulatedBackupFolder(folder);
    }
    const QString folderText = QString::fromStdString(folder.string());
    if (!QFileInfo(folderText).isDir()) {
        out.message(QStringLiteral("presvik-cli: %1 is no folder").arg(folderText));
        return ExitStatus::InputRefused;
    }
    QString problem;
    if (!records.available(problem)) {
        return recordsUnavailable(out, problem);
    }
    const GaugeRecords::ImportResult r =
        records.importBackups(folder, EventRecorder::userName(), EventRecorder::hostName(), kFace);
    for (const QString &p : r.problems) {
        out.message(QStringLiteral("presvik-cli: ") + p);
    }
    out.line(QString(), QStringLiteral("Backups: %1 added to %2, %3 recorded before, %4 not backups")
                            .arg(r.added)
                            .arg(records.location().name)
                            .arg(r.known)
                            .arg(r.problems.size()));
    return r.failure.isEmpty() ? ExitStatus::Done : recordsUnavailable(out, r.failure);
}

}  // namespace

int recordsCommand(const CliOptions &options, const RecordsLocation &location, CliOutput &out) {
    GaugeRecords records(location, defaultSpoolPath());
    if (options.command == QStringLiteral("gauges")) {
        return listGauges(options, records, out);
    }
    if (options.command == QStringLiteral("history")) {
        return showHistory(options, records, out);
    }
    if (options.arguments.front() == QStringLiteral("sync")) {
        return syncRecords(records, out);
    }
    return importBackups(options, records, out);
}

void sendSpooledRecords(const RecordsLocation &location, CliOutput &out) {
    if (!QFileInfo::exists(defaultSpoolPath())) {
        return;
    }
    GaugeRecords records(location, defaultSpoolPath());
    QString problem;
    const int waiting = records.spooled(problem);
    if (!problem.isEmpty()) {
        out.message(QStringLiteral("presvik-cli: ") + problem);
        return;
    }
    if (waiting == 0) {
        return;
    }
    const GaugeRecords::SyncResult r = records.sync();
    if (r.sent > 0) {
        out.message(QStringLiteral("presvik-cli: %1 events kept on this PC sent to %2").arg(r.sent).arg(location.name));
    }
    if (!r.problem.isEmpty()) {
        out.message(QStringLiteral("presvik-cli: %1 events still kept on this PC for %2: %3")
                        .arg(r.left)
                        .arg(location.name, r.problem));
    }
}

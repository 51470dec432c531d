// A face's recorder: stamps each event told with who, where and when, and records it in order.
#include "records/event_recorder.h"

#include <pwd.h>
#include <unistd.h>

#include <QSysInfo>
#include <QUuid>
#include <utility>

#include "records/backup_event_id.h"

namespace {

// The reason as the end of a sentence of our own: "... cannot be reached (REASON)."
QString reasonText(QString reason) {
    reason = reason.simplified();
    while (reason.endsWith(QLatin1Char('.'))) {
        reason.chop(1);
    }
    return reason;
}

QString toldText(const GaugeRecords::RecordResult &result, const RecordsLocation &location) {
    const QString reason = reasonText(result.problem);
    if (result.outcome == GaugeRecords::Outcome::Lost) {
        return QStringLiteral("Records not kept: an event could not be written to %1 nor kept on this PC (%2).")
            .arg(location.name, reason);
    }
    switch (result.failure) {
        case RecordsFailure::Unreachable:
            return QStringLiteral("Records kept on this PC: the server %1 cannot be reached (%2).")
                .arg(location.name, reason);
        case RecordsFailure::Full:
            return QStringLiteral("Records kept on this PC: the server %1 is full (%2).").arg(location.name, reason);
        case RecordsFailure::NoAnswer:
            return QStringLiteral("Records kept on this PC: the records database %1 did not answer in time (%2).")
                .arg(location.name, reason);
        case RecordsFailure::Refused:
            break;
    }
    return QStringLiteral("Records kept on this PC: the records database %1 cannot be written (%2).")
        .arg(location.name, reason);
}

void stampTime(GaugeEvent &event) {
    if (!event.time.isValid()) {
        event.time = QDateTime::currentDateTimeUtc();
    }
}

}  // namespace

EventRecorder::EventRecorder(GaugeRecords &records, QString face, std::function<void(const QString &)> told)
    : records_(records), face_(std::move(face)), told_(std::move(told)) {}

void EventRecorder::hold(GaugeEvent event) {
    stampTime(event);  // when it happened, not when it is written
    held_.push_back(std::move(event));
}

void EventRecorder::record(GaugeEvent event) {
    stampTime(event);
    flush();
    write(std::move(event));
}

void EventRecorder::flush() {
    std::vector<GaugeEvent> held = std::exchange(held_, {});
    for (GaugeEvent &event : held) {
        write(std::move(event));
    }
}

void EventRecorder::write(GaugeEvent event) {
    stampTime(event);
    // A kept backup's event has the key an import of its file gives it, so that the import adds it no second time.
    const std::optional<QString> backupId =
        event.kind == GaugeEventKind::BackupKept ? backupEventId(event.detail.toStdString()) : std::nullopt;
    RecordedEvent recorded{backupId.value_or(QUuid::createUuid().toString(QUuid::WithoutBraces)),
                           std::move(event),
                           userName(),
                           hostName(),
                           face_,
                           {}};
    const GaugeRecords::RecordResult result = records_.record(std::move(recorded));
    // Told once each: the events kept on this PC, and the first one not kept at all, which the message of the
    // spool does not cover.
    bool &toldBefore = result.outcome == GaugeRecords::Outcome::Lost ? toldLost_ : toldSpooled_;
    if (result.outcome != GaugeRecords::Outcome::Recorded && told_ && !std::exchange(toldBefore, true)) {
        told_(toldText(result, records_.location()));
    }
}

QString EventRecorder::userName() {
    // The account the process runs under, which $USER cannot change: the approval of a certificate by another
    // person than the one who calibrated relies on it.
    if (const passwd *entry = ::getpwuid(::getuid()); entry && entry->pw_name && *entry->pw_name) {
        return QString::fromLocal8Bit(entry->pw_name);
    }
    // An account without a name is its number: never what the environment says it is.
    return QStringLiteral("uid %1").arg(::getuid());
}

QString EventRecorder::hostName() {
    return QSysInfo::machineHostName();
}

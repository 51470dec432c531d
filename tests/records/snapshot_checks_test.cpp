// Snapshots are what their hash says: a content stored ahead under the hash of a later write is refused, and one
// damaged or forged behind the program's back is reported on every read and never shown or restored.
#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QUuid>

#include "records/calibration_records.h"
#include "records/gauge_records.h"
#include "records/records_json.h"
#include "records/records_schema.h"
#include "records/records_spool.h"
#include "tests/support/calibration_samples.h"
#include "tests/support/records_backends.h"

namespace {

using namespace calibration_samples;

// A Units write of gauge 4711: what it replaced and what it wrote.
RecordedEvent unitsWritten(const GaugeSnapshot &before, const GaugeSnapshot &after) {
    RecordedEvent r;
    r.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    r.event.kind = GaugeEventKind::UnitsWritten;
    r.event.deviceType = kDeviceType;
    r.event.identity = {7, 1, 8, 12};
    r.event.serialNumber = kSerial;
    r.event.time = utc("2024-06-03T09:00:00Z");
    r.event.before = before;
    r.event.after = after;
    r.user = QStringLiteral("ada");
    r.host = QStringLiteral("lab-pc");
    r.face = QStringLiteral("window");
    return r;
}

QString insertSnapshot(const QString &hash, const GaugeSnapshot &content) {
    return QStringLiteral("INSERT INTO snapshots (hash, memory, tarn) VALUES ('%1', '%2', '%3')")
        .arg(hash, memoryText(content.memory), content.tarnText);
}

std::vector<RecordedEvent> eventsOf(GaugeRecords &records) {
    QString problem;
    const std::vector<GaugeHistory> histories = records.history(kSerial, problem);
    EXPECT_TRUE(problem.isEmpty()) << problem.toStdString();
    return histories.empty() ? std::vector<RecordedEvent>{} : histories.front().events;
}

class SnapshotChecksTest : public RecordsBackendTest {};
INSTANTIATE_RECORDS_BACKENDS(SnapshotChecksTest);

// Someone with the benches' rights stores, under the hash of what a write is about to send, a content of their own.
// PostgreSQL refuses the row itself; SQLite stores it, and refuses the write's snapshot under that hash, so that its
// event waits in the spool with the content it really wrote. Either way no history shows the forged content.
TEST_P(SnapshotChecksTest, AContentStoredAheadUnderAnotherHashIsRefused) {
    GaugeRecords records(location(), spoolPath());
    QString problem;
    ASSERT_TRUE(records.available(problem)) << problem.toStdString();
    const GaugeSnapshot sent = snapshotWith(20);
    const GaugeSnapshot forged = snapshotWith(90);
    const QString hash = snapshotHash(sent);

    Tamper bench(location());
    if (location().kind == RecordsLocation::Kind::PostgreSQL) {
        const QString role = QStringLiteral("presvik_bench_") + QUuid::createUuid().toString(QUuid::Id128);
        for (const QString &statement :
             {QStringLiteral("CREATE ROLE %1 NOLOGIN"), QStringLiteral("GRANT USAGE ON SCHEMA public TO %1"),
              QStringLiteral("GRANT SELECT, INSERT ON snapshots TO %1"), QStringLiteral("SET ROLE %1")}) {
            ASSERT_EQ(bench.run(statement.arg(role)), QString());
        }
        EXPECT_TRUE(bench.run(insertSnapshot(hash, forged)).contains(QLatin1String("SHA-256 of its content")));
    } else {
        ASSERT_EQ(bench.run(insertSnapshot(hash, forged)), QString());
    }

    const RecordedEvent write = unitsWritten(snapshotWith(30), sent);
    const GaugeRecords::RecordResult result = records.record(write);
    if (location().kind == RecordsLocation::Kind::PostgreSQL) {
        EXPECT_EQ(result.outcome, GaugeRecords::Outcome::Recorded) << result.problem.toStdString();
        const std::vector<RecordedEvent> events = eventsOf(records);
        ASSERT_EQ(events.size(), 1U);
        EXPECT_TRUE(events[0].event.after == sent);
    } else {
        EXPECT_EQ(result.outcome, GaugeRecords::Outcome::Spooled);
        EXPECT_TRUE(result.problem.contains(QLatin1String("damaged or forged"))) << result.problem.toStdString();
        const std::vector<RecordedEvent> spooled = RecordsSpool(spoolPath()).waiting(location().name, problem);
        ASSERT_EQ(spooled.size(), 1U) << problem.toStdString();
        EXPECT_TRUE(spooled[0].event.after == sent);
        GaugeRecords reader(location(), spoolPath());
        EXPECT_TRUE(eventsOf(reader).empty());
    }
}

// A snapshot changed behind the program's back (its trigger set aside, as only the file or the database's owner
// can): the event and the calibration that name it read without it, naming its hash instead, in the history's JSON
// too; the other snapshot of each reads whole.
TEST_P(SnapshotChecksTest, ADamagedSnapshotIsReportedOnReadAndNeverShown) {
    const GaugeSnapshot before = snapshotWith(1);
    const GaugeSnapshot after = snapshotWith(2);
    GaugeRecords records(location(), spoolPath());
    ASSERT_EQ(records.record(unitsWritten(before, after)).outcome, GaugeRecords::Outcome::Recorded);
    CalibrationRecords calibrations(location());
    QString problem;
    const std::optional<QString> standardId = calibrations.addStandard(standard("41288", "2030-01-01"), problem);
    ASSERT_TRUE(standardId) << problem.toStdString();
    const std::optional<QString> id = calibrations.startCalibration(startOf({*standardId}), problem);  // before: 1
    ASSERT_TRUE(id) << problem.toStdString();
    const CalibrationOutcome outcome = finishedOutcome();
    ASSERT_TRUE(calibrations.closeCalibration(*id, outcome, after, problem)) << problem.toStdString();

    const QString damaged = snapshotHash(after);
    Tamper owner(location());
    ASSERT_EQ(owner.run(location().kind == RecordsLocation::Kind::SQLite
                            ? QStringLiteral("DROP TRIGGER snapshots_never_update")
                            : QStringLiteral("ALTER TABLE snapshots DISABLE TRIGGER snapshots_never_change")),
              QString());
    ASSERT_EQ(owner.run(QStringLiteral("UPDATE snapshots SET tarn = '[Configuration]\nStartUnit=9' WHERE hash = '%1'")
                            .arg(damaged)),
              QString());

    const std::vector<RecordedEvent> events = eventsOf(records);
    ASSERT_EQ(events.size(), 1U);
    EXPECT_TRUE(events[0].event.before == before);
    EXPECT_FALSE(events[0].event.after);
    EXPECT_EQ(events[0].damaged, (DamagedSnapshots{{}, damaged}));
    QString problemOfHistory;
    const QByteArray json = historyJson(records.history(kSerial, problemOfHistory));
    const QJsonObject event =
        QJsonDocument::fromJson(json)[QLatin1String("gauges")][0][QLatin1String("events")][0].toObject();
    EXPECT_EQ(event[QLatin1String("afterDamaged")].toString(), damaged);
    EXPECT_FALSE(event.contains(QLatin1String("after")));
    EXPECT_FALSE(json.contains("StartUnit=9"));

    const std::optional<CalibrationRecord> calibration = calibrations.calibration(*id, problem);
    ASSERT_TRUE(calibration) << problem.toStdString();
    EXPECT_TRUE(calibration->start.before == before);
    EXPECT_FALSE(calibration->after);
    EXPECT_EQ(calibration->damaged, (DamagedSnapshots{{}, damaged}));
}

}  // namespace

// A records call never waits long on the database: a lock another session holds ends it within its bound, an
// event then waiting in the spool and a certificate's records call failing with the reason; a server that takes no
// more connections is said to be full.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QUuid>

#include "records/certificate_records.h"
#include "records/event_recorder.h"
#include "records/gauge_records.h"
#include "records/records_database.h"
#include "tests/support/calibration_samples.h"
#include "tests/support/records_backends.h"

namespace {

using namespace calibration_samples;

// Far above every bound, only so that a wait that never ends fails the test rather than hangs it: the machine is
// shared, so no finer time is asserted.
constexpr qint64 kGuardMs = 30000;

RecordedEvent identified() {
    RecordedEvent r;
    r.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    r.event.kind = GaugeEventKind::Identified;
    r.event.deviceType = kDeviceType;
    r.event.identity = {7, 1, 8, 12};
    r.event.serialNumber = kSerial;
    r.event.time = QDateTime::currentDateTimeUtc();
    r.user = QStringLiteral("ada");
    r.host = QStringLiteral("lab-pc");
    r.face = QStringLiteral("command line");
    return r;
}

class RecordsWaitsTest : public RecordsBackendTest {};
INSTANTIATE_RECORDS_BACKENDS(RecordsWaitsTest);

// What another session holds in an open transaction: SQLite, the write lock; PostgreSQL, the gauges table or the
// gauge's row.
struct Hold {
    const char *name;
    RecordsLocation::Kind kind;
    const char *statement;
    int boundMs;
};

TEST_P(RecordsWaitsTest, ALockHeldElsewhereEndsTheCallWithinItsBound) {
    QString problem;
    {
        GaugeRecords first(location(), spoolPath());  // the gauge's row, to be held
        ASSERT_EQ(first.record(identified()).outcome, GaugeRecords::Outcome::Recorded);
    }
    const Hold holds[] = {
        {"write lock", RecordsLocation::Kind::SQLite, "BEGIN IMMEDIATE", RecordsDatabase::kBusyTimeoutMs},
        {"table lock", RecordsLocation::Kind::PostgreSQL, "LOCK TABLE gauges IN ACCESS EXCLUSIVE MODE",
         RecordsDatabase::kLockTimeoutMs},
        {"row lock", RecordsLocation::Kind::PostgreSQL, "SELECT id FROM gauges WHERE serial_number = 4711 FOR UPDATE",
         RecordsDatabase::kLockTimeoutMs},
    };
    int spooled = 0;
    for (const Hold &hold : holds) {
        if (hold.kind != location().kind) {
            continue;
        }
        SCOPED_TRACE(hold.name);
        Tamper other(location());
        if (hold.kind == RecordsLocation::Kind::PostgreSQL) {
            ASSERT_EQ(other.run(QStringLiteral("BEGIN")), QString());
        }
        ASSERT_EQ(other.run(QLatin1String(hold.statement)), QString());
        const QString reason = QStringLiteral("the records did not answer within %1 s: ").arg(hold.boundMs / 1000);
        QElapsedTimer timer;
        timer.start();

        GaugeRecords records(location(), spoolPath());
        const GaugeRecords::RecordResult result = records.record(identified());
        EXPECT_EQ(result.outcome, GaugeRecords::Outcome::Spooled);
        EXPECT_EQ(result.failure, RecordsFailure::NoAnswer);
        EXPECT_TRUE(result.problem.contains(reason)) << result.problem.toStdString();
        spooled += result.outcome == GaugeRecords::Outcome::Spooled ? 1 : 0;

        CertificateRecords certificates(location());
        EXPECT_FALSE(certificates.setCalibrationInterval(kDeviceType, kSerial, 12, QStringLiteral("bea"), problem));
        EXPECT_TRUE(problem.contains(reason)) << problem.toStdString();
        EXPECT_LT(timer.elapsed(), kGuardMs);
        EXPECT_EQ(other.run(QStringLiteral("ROLLBACK")), QString());
    }
    // Once the lock is let go, what waited reaches the database.
    GaugeRecords records(location(), spoolPath());
    const GaugeRecords::SyncResult sent = records.sync();
    EXPECT_EQ(sent.sent, spooled);
    EXPECT_EQ(sent.left, 0) << sent.problem.toStdString();
}

// A role whose connection limit is reached gets SQLSTATE 53300, as a server at max_connections gives everyone.
class RecordsFullServerTest : public RecordsBackendTest {};
INSTANTIATE_TEST_SUITE_P(Backends, RecordsFullServerTest, testing::Values(RecordsBackend::PostgreSQL),
                         recordsBackendName);

TEST_P(RecordsFullServerTest, AFullServerIsSaidSoNotOutOfReach) {
    // The role signs in with the password the test server's own user has (pg_virtualenv's).
    const QString password = qEnvironmentVariable("PGPASSWORD");
    static const QRegularExpression kPlain(QStringLiteral("^[0-9A-Za-z]+$"));
    if (!kPlain.match(password).hasMatch()) {
        GTEST_SKIP() << "needs the test server's password, letters and digits, in PGPASSWORD (pg_virtualenv)";
    }
    const QString role = QStringLiteral("presvik_full_") + QUuid::createUuid().toString(QUuid::Id128);
    Tamper server(location());
    ASSERT_EQ(server.run(QStringLiteral("CREATE ROLE %1 LOGIN CONNECTION LIMIT 0 PASSWORD '%2'").arg(role, password)),
              QString());
    RecordsLocation full = location();
    full.user = role;
    {
        GaugeRecords records(full, spoolPath());
        QStringList told;
        EventRecorder recorder(records, QStringLiteral("command line"), [&](const QString &m) { told << m; });
        recorder.record(identified().event);
        ASSERT_EQ(told.size(), 1);
        EXPECT_TRUE(told[0].startsWith(QStringLiteral("Records kept on this PC: the server %1 is full (The records "
                                                      "server %1 is full: it takes no more connections (")
                                           .arg(full.name)))
            << told[0].toStdString();

        GaugeRecords reader(full, spoolPath());
        QString problem;
        EXPECT_TRUE(reader.gauges(QString(), problem).empty());
        EXPECT_TRUE(problem.startsWith(QStringLiteral("The records server %1 is full").arg(full.name)))
            << problem.toStdString();
    }
    EXPECT_EQ(server.run(QStringLiteral("DROP ROLE %1").arg(role)), QString());
}

}  // namespace

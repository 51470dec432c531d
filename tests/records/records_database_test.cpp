// The records database on SQLite and PostgreSQL: what is recorded reads back whole, events and snapshots never
// change, a newer schema is never written, names never hold a password, and what cannot be written is spooled.
#include "records/records_database.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>
#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <thread>

#include "records/gauge_records.h"
#include "records/records_spool.h"
#include "sim/gauge_model.h"
#include "tests/support/records_backends.h"

namespace {

using Outcome = GaugeRecords::Outcome;

QString eventId(int n) {
    return QStringLiteral("00000000-0000-4000-8000-%1").arg(n, 12, 10, QLatin1Char('0'));
}

QDateTime utc(const char *text) {
    return QDateTime::fromString(QLatin1String(text), Qt::ISODate).toUTC();
}

GaugeSnapshot snapshotWith(std::uint8_t unit) {
    GaugeMemory memory;
    memory.indexes[2] = {unit, 1, 2, 3, 4};
    memory.coefficients[80] = 0x3F800000U;
    return {memory, QStringLiteral("[Configuration]\nStartUnit=%1").arg(unit)};
}

RecordedEvent eventOf(int n, GaugeEventKind kind, std::optional<std::int32_t> serial, int deviceType,
                      std::array<std::uint8_t, 4> identity, const char *time,
                      std::optional<GaugeSnapshot> before = std::nullopt,
                      std::optional<GaugeSnapshot> after = std::nullopt) {
    RecordedEvent r;
    r.id = eventId(n);
    r.event.kind = kind;
    r.event.deviceType = deviceType;
    r.event.identity = identity;
    r.event.serialNumber = serial;
    r.event.time = utc(time);
    r.event.before = std::move(before);
    r.event.after = std::move(after);
    r.user = QStringLiteral("ada");
    r.host = QStringLiteral("lab-pc");
    r.face = QStringLiteral("command line");
    return r;
}

// Two gauges of serial number 4711 (two device types), one of 815, and an event of a gauge whose serial number
// is unknown.
std::vector<RecordedEvent> sampleEvents() {
    using K = GaugeEventKind;
    RecordedEvent failed = eventOf(5, K::InformationRead, 4711, 2, {7, 1, 9, 3}, "2024-03-04T09:00:00Z");
    failed.event.code = 3;
    failed.event.step = QStringLiteral("Reading the information");
    failed.event.message = QStringLiteral("The gauge does not answer.");
    RecordedEvent written = eventOf(4, K::UnitsWritten, 4711, 2, {7, 1, 8, 12}, "2024-03-03T09:00:00Z", snapshotWith(1),
                                    snapshotWith(2));  // the first snapshot again: stored once
    written.event.detail = QStringLiteral("backup 4711-2024-03-03.Tarn");
    return {
        eventOf(1, K::Identified, std::nullopt, 1, {7, 0, 8, 12}, "2024-03-01T08:00:00Z"),
        eventOf(2, K::Identified, 4711, 2, {7, 1, 8, 12}, "2024-03-01T09:00:00Z"),
        eventOf(3, K::UnitsRead, 4711, 2, {7, 1, 8, 12}, "2024-03-02T09:00:00Z", std::nullopt, snapshotWith(1)),
        written,
        failed,  // newer firmware: the gauge's is brought forward
        eventOf(6, K::Identified, 4711, 2, {7, 1, 8, 1}, "2024-02-20T09:00:00Z"),  // older: first seen moves back
        eventOf(7, K::Identified, 4711, 4, {10, 5, 9, 3}, "2024-03-05T09:00:00Z"),
        eventOf(8, K::Identified, 815, 3, {11, 0, 6, 40}, "2023-12-24T09:00:00Z"),
    };
}

void recordAll(GaugeRecords &records, const std::vector<RecordedEvent> &events) {
    for (const RecordedEvent &e : events) {
        const auto result = records.record(e);
        ASSERT_EQ(result.outcome, Outcome::Recorded) << result.problem.toStdString();
    }
}

std::string summaryText(const GaugeSummary &g) {
    return QStringLiteral("%1/%2 class %3 group %4 firmware %5 seen %6..%7")
        .arg(g.serialNumber)
        .arg(g.deviceType)
        .arg(g.deviceClass)
        .arg(g.deviceGroup)
        .arg(g.firmware, g.firstSeen.toString(Qt::ISODate), g.lastSeen.toString(Qt::ISODate))
        .toStdString();
}

std::vector<std::string> summariesOf(const std::vector<GaugeSummary> &gauges) {
    std::vector<std::string> texts;
    for (const GaugeSummary &g : gauges) {
        texts.push_back(summaryText(g));
    }
    return texts;
}

void expectSameEvent(const RecordedEvent &read, const RecordedEvent &recorded) {
    SCOPED_TRACE(recorded.id.toStdString());
    EXPECT_EQ(read.id, recorded.id);
    EXPECT_EQ(read.user, recorded.user);
    EXPECT_EQ(read.host, recorded.host);
    EXPECT_EQ(read.face, recorded.face);
    const GaugeEvent &a = read.event;
    const GaugeEvent &b = recorded.event;
    EXPECT_EQ(a.kind, b.kind);
    EXPECT_EQ(a.detail, b.detail);
    EXPECT_EQ(a.deviceType, b.deviceType);
    EXPECT_EQ(a.identity, b.identity);
    EXPECT_EQ(a.serialNumber, b.serialNumber);
    EXPECT_EQ(a.time, b.time);
    EXPECT_EQ(a.code, b.code);
    EXPECT_EQ(a.step, b.step);
    EXPECT_EQ(a.message, b.message);
    EXPECT_TRUE(a.before == b.before);
    EXPECT_TRUE(a.after == b.after);
}

class RecordsDatabaseTest : public RecordsBackendTest {};

TEST_P(RecordsDatabaseTest, ReadsBackWhatIsRecorded) {
    const std::vector<RecordedEvent> events = sampleEvents();
    GaugeRecords records(location(), spoolPath());
    recordAll(records, events);

    QString problem;
    // No gauge for the event without a serial number; first and last seen widened, firmware of the newest event.
    EXPECT_EQ(summariesOf(records.gauges(QString(), problem)),
              (std::vector<std::string>{
                  "4711/4 class 10 group 5 firmware 09.03 seen 2024-03-05T09:00:00Z..2024-03-05T09:00:00Z",
                  "4711/2 class 7 group 1 firmware 09.03 seen 2024-02-20T09:00:00Z..2024-03-04T09:00:00Z",
                  "815/3 class 11 group 0 firmware 06.40 seen 2023-12-24T09:00:00Z..2023-12-24T09:00:00Z",
              }))
        << problem.toStdString();

    const std::vector<GaugeHistory> histories = records.history(4711, problem);
    ASSERT_EQ(histories.size(), 2U) << problem.toStdString();
    const std::vector<std::vector<int>> expected = {{6, 2, 3, 4, 5}, {7}};  // device types 2 and 4, by time
    for (std::size_t h = 0; h < histories.size(); ++h) {
        ASSERT_EQ(histories[h].events.size(), expected[h].size());
        for (std::size_t i = 0; i < expected[h].size(); ++i) {
            expectSameEvent(histories[h].events[i], events[static_cast<std::size_t>(expected[h][i] - 1)]);
        }
    }
    EXPECT_EQ(Tamper(location()).value(QStringLiteral("SELECT COUNT(*) FROM snapshots")).toInt(), 2);
}

TEST_P(RecordsDatabaseTest, AnEventSentAgainAddsNothing) {
    const std::vector<RecordedEvent> events = sampleEvents();
    GaugeRecords records(location(), spoolPath());
    recordAll(records, events);
    QString problem;
    const auto gaugesBefore = summariesOf(records.gauges(QString(), problem));

    RecordedEvent again = events[2];
    again.event.time = utc("2025-01-01T00:00:00Z");
    again.event.identity = {7, 1, 12, 1};
    again.event.detail = QStringLiteral("changed");
    RecordsDatabase database(location());
    bool added = true;
    ASSERT_TRUE(database.insert(again, added, problem)) << problem.toStdString();
    EXPECT_FALSE(added);

    EXPECT_EQ(summariesOf(records.gauges(QString(), problem)), gaugesBefore);
    const auto histories = records.history(4711, problem);
    ASSERT_EQ(histories.size(), 2U);
    ASSERT_EQ(histories[0].events.size(), 5U);
    expectSameEvent(histories[0].events[2], events[2]);
}

TEST_P(RecordsDatabaseTest, FindsGaugesBySerialNumberDeviceOrDate) {
    GaugeRecords records(location(), spoolPath());
    recordAll(records, sampleEvents());
    const struct {
        const char *search;
        std::vector<std::string> found;  // serial/type, newest seen first
    } cases[] = {
        {"4711", {"4711/4", "4711/2"}},
        {"81", {"815/3"}},
        {"drov", {"815/3"}},
        {"TARN2mc", {"4711/2"}},
        {"2023-12", {"815/3"}},
        {"t09:00", {"4711/4", "4711/2", "815/3"}},  // the time's "T" in any case
        {"%", {}},
        {"_", {}},
        {"", {"4711/4", "4711/2", "815/3"}},
    };
    for (const auto &c : cases) {
        QString problem;
        std::vector<std::string> found;
        for (const GaugeSummary &g : records.gauges(QLatin1String(c.search), problem)) {
            found.push_back(std::to_string(g.serialNumber) + "/" + std::to_string(g.deviceType));
        }
        EXPECT_EQ(found, c.found) << c.search << ' ' << problem.toStdString();
    }
}

TEST_P(RecordsDatabaseTest, EventsAndSnapshotsNeverChange) {
    const std::vector<RecordedEvent> events = sampleEvents();
    GaugeRecords records(location(), spoolPath());
    recordAll(records, events);
    Tamper tamper(location());
    for (const char *statement : {"UPDATE events SET detail = 'changed'", "DELETE FROM events",
                                  "UPDATE snapshots SET tarn = ''", "DELETE FROM snapshots"}) {
        EXPECT_TRUE(tamper.run(QLatin1String(statement)).contains(QLatin1String("never changed or deleted")))
            << statement;
    }
    QString problem;
    const auto histories = records.history(4711, problem);
    ASSERT_EQ(histories.size(), 2U) << problem.toStdString();
    ASSERT_EQ(histories[0].events.size(), 5U);
    expectSameEvent(histories[0].events[3], events[3]);
}

TEST_P(RecordsDatabaseTest, ANewerSchemaIsNeverWritten) {
    const std::vector<RecordedEvent> events = sampleEvents();
    {
        GaugeRecords records(location(), spoolPath());
        recordAll(records, {events[1]});
    }
    constexpr int kNewer = RecordsDatabase::kSchemaVersion + 1;
    EXPECT_EQ(Tamper(location()).run(QStringLiteral("UPDATE schema_version SET version = %1").arg(kNewer)), QString());

    GaugeRecords records(location(), spoolPath());
    const auto result = records.record(events[2]);
    EXPECT_EQ(result.outcome, Outcome::Spooled);
    EXPECT_EQ(result.problem, QStringLiteral("The records database %1 has schema version %2; this program knows "
                                             "versions up to %3 and writes nothing to it.")
                                  .arg(location().name)
                                  .arg(kNewer)
                                  .arg(RecordsDatabase::kSchemaVersion));
    QString problem;
    EXPECT_EQ(RecordsSpool(spoolPath()).count(location().name, problem), 1) << problem.toStdString();

    EXPECT_EQ(Tamper(location())
                  .run(QStringLiteral("UPDATE schema_version SET version = %1").arg(RecordsDatabase::kSchemaVersion)),
              QString());
    const auto histories = GaugeRecords(location(), spoolPath()).history(4711, problem);
    ASSERT_EQ(histories.size(), 1U) << problem.toStdString();
    ASSERT_EQ(histories[0].events.size(), 1U);
    EXPECT_EQ(histories[0].events[0].id, events[1].id);
}

// A newer database this program may not write to is said to be newer all the same (SQLite: another program holds
// the write; PostgreSQL: a bench's role, which may not make tables).
TEST_P(RecordsDatabaseTest, ANewerSchemaIsSaidSoWhereNothingMayBeWritten) {
    QString problem;
    ASSERT_TRUE(GaugeRecords(location(), spoolPath()).available(problem)) << problem.toStdString();
    Tamper owner(location());
    constexpr int kNewer = RecordsDatabase::kSchemaVersion + 1;
    ASSERT_EQ(owner.run(QStringLiteral("UPDATE schema_version SET version = %1").arg(kNewer)), QString());
    RecordsLocation reader = location();
    if (location().kind == RecordsLocation::Kind::SQLite) {
        ASSERT_EQ(owner.run(QStringLiteral("BEGIN IMMEDIATE")), QString());
    } else {
        const QString role = QStringLiteral("presvik_reader_") + QUuid::createUuid().toString(QUuid::Id128);
        for (const QString &statement :
             {QStringLiteral("CREATE ROLE %1 NOLOGIN"), QStringLiteral("GRANT SELECT ON schema_version TO %1")}) {
            ASSERT_EQ(owner.run(statement.arg(role)), QString());
        }
        reader.options += QStringLiteral(";options='-c role=%1'").arg(role);
    }
    GaugeRecords records(reader, spoolPath());
    EXPECT_FALSE(records.available(problem));
    EXPECT_EQ(problem, QStringLiteral("The records database %1 has schema version %2; this program knows versions up "
                                      "to %3 and writes nothing to it.")
                           .arg(location().name)
                           .arg(kNewer)
                           .arg(RecordsDatabase::kSchemaVersion))
        << problem.toStdString();
}

// SQLite: a folder that cannot be made; PostgreSQL: a login the server refuses.
TEST_P(RecordsDatabaseTest, WhatCannotBeWrittenIsSpooled) {
    RecordsLocation refused = location();
    QString reason;
    if (refused.kind == RecordsLocation::Kind::SQLite) {
        QFile file(folder() + QStringLiteral("/plain-file"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        refused.path = file.fileName() + QStringLiteral("/records.sqlite");
        refused.name = refused.path;
        reason = QStringLiteral("cannot be made");
    } else {
        refused.user = QStringLiteral("no_such_role");
        reason = QStringLiteral("\"no_such_role\"");
    }
    GaugeRecords records(refused, spoolPath());
    for (const RecordedEvent &e : sampleEvents()) {
        const auto result = records.record(e);
        EXPECT_EQ(result.outcome, Outcome::Spooled);
        EXPECT_TRUE(result.problem.contains(refused.name) && result.problem.contains(reason))
            << result.problem.toStdString();
    }
    QString problem;
    EXPECT_EQ(RecordsSpool(spoolPath()).count(refused.name, problem), static_cast<int>(sampleEvents().size()));
}

// Eight threads of this program and two runs of presvik-cli on the simulated gauge record at the same time.
TEST_P(RecordsDatabaseTest, EightThreadsAndTwoProgramsRecordAtOnce) {
    constexpr int kThreads = 8;
    constexpr int kEvents = 50;
    std::vector<std::unique_ptr<QProcess>> programs;
    for (int p = 0; p < 2; ++p) {
        programs.push_back(std::make_unique<QProcess>());
        programs.back()->start(QStringLiteral(PRESVIK_CLI_PATH),
                               {QStringLiteral("leak-stop"), QStringLiteral("--sim"), QStringLiteral("8"),
                                QStringLiteral("1:00:00"), QStringLiteral("--records"), location().name});
    }
    std::vector<std::thread> threads;
    std::vector<int> recorded(kThreads, 0);
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            GaugeRecords records(location(), spoolPath());
            for (int n = 0; n < kEvents; ++n) {
                RecordedEvent e = eventOf(t * kEvents + n, GaugeEventKind::UnitsRead, 1000 + t, 2, {7, 1, 8, 12},
                                          "2024-03-01T09:00:00Z", std::nullopt, snapshotWith(std::uint8_t(n)));
                e.event.time = e.event.time.addSecs(n);
                recorded[static_cast<std::size_t>(t)] += records.record(e).outcome == Outcome::Recorded ? 1 : 0;
            }
        });
    }
    for (std::thread &t : threads) {
        t.join();
    }
    for (const auto &program : programs) {
        ASSERT_TRUE(program->waitForFinished(60000));
        EXPECT_EQ(program->exitCode(), 0) << program->readAllStandardError().toStdString();
        EXPECT_EQ(program->readAllStandardError(), QByteArray());  // nothing kept on this PC
    }
    EXPECT_EQ(recorded, std::vector<int>(kThreads, kEvents));
    GaugeRecords records(location(), spoolPath());
    QString problem;
    EXPECT_EQ(records.gauges(QString(), problem).size(), std::size_t{kThreads + 1}) << problem.toStdString();
    const std::vector<GaugeHistory> simulated = records.history(gaugePreset(8).serialNumber, problem);
    ASSERT_EQ(simulated.size(), 1U) << problem.toStdString();
    EXPECT_EQ(std::count_if(simulated[0].events.begin(), simulated[0].events.end(),
                            [](const RecordedEvent &e) { return e.event.kind == GaugeEventKind::LeakStopTime; }),
              2);
    for (int t = 0; t < kThreads; ++t) {
        const auto histories = records.history(1000 + t, problem);
        ASSERT_EQ(histories.size(), 1U) << problem.toStdString();
        EXPECT_EQ(histories[0].events.size(), std::size_t{kEvents});
    }
}

INSTANTIATE_RECORDS_BACKENDS(RecordsDatabaseTest);

TEST(RecordsLocation, ANameNeverHoldsAPassword) {
    for (const char *name : {
             "postgresql://lab:secret@db.example/records",
             "postgres://lab:@db.example/records",
             "postgresql://lab:secret@db.example:notaport/records",
             "postgresql://lab:sec?ret@db.example/records",
             "postgresql://lab:sec#ret@db.example/records?sslmode=require",
             "postgresql://lab:sec/ret@db.example/records",
             "postgresql://db.example/records?sslmode=require&password=secret",
             "postgresql://db.example/records?sslpassword=secret",
             "host=db.example password=secret",
             "service=lab  password = 'secret words'",
         }) {
        QString problem;
        EXPECT_FALSE(parseRecordsLocation(QLatin1String(name), problem)) << name;
        EXPECT_TRUE(problem.contains(QLatin1String("~/.pgpass")) && problem.contains(QLatin1String("PGPASSWORD")))
            << problem.toStdString();
        EXPECT_FALSE(problem.contains(QLatin1String("secret"))) << problem.toStdString();
    }
}

TEST(RecordsLocation, ReadsEachFormOfName) {
    using Kind = RecordsLocation::Kind;
    const struct {
        const char *name;
        Kind kind;
        QString path, host;
        int port;
        const char *database, *user, *options;
    } cases[] = {
        {"postgresql://lab@db.example:5433/records?sslmode=verify-full",
         Kind::PostgreSQL,
         {},
         "db.example",
         5433,
         "records",
         "lab",
         "sslmode=verify-full;connect_timeout=5;tcp_user_timeout=10000"},
        {"postgres:///records",
         Kind::PostgreSQL,
         {},
         {},
         -1,
         "records",
         "",
         "connect_timeout=5;tcp_user_timeout=10000"},
        {"service=lab", Kind::PostgreSQL, {}, {}, -1, "", "", "service=lab;connect_timeout=5;tcp_user_timeout=10000"},
        {"host=db.example port=5433 dbname=records user=lab connect_timeout=2 application_name='a b' "
         "tcp_user_timeout=0",
         Kind::PostgreSQL,
         {},
         "db.example",
         5433,
         "records",
         "lab",
         "connect_timeout=2;application_name='a b';tcp_user_timeout=0"},
        {"~/records.sqlite", Kind::SQLite, QDir::homePath() + "/records.sqlite", {}, -1, "", "", ""},
        {"lab/records.sqlite", Kind::SQLite, QDir::currentPath() + "/lab/records.sqlite", {}, -1, "", "", ""},
    };
    for (const auto &c : cases) {
        QString problem;
        const auto location = parseRecordsLocation(QLatin1String(c.name), problem);
        ASSERT_TRUE(location) << c.name << ": " << problem.toStdString();
        EXPECT_EQ(location->kind, c.kind) << c.name;
        EXPECT_EQ(location->path, c.path) << c.name;
        EXPECT_EQ(location->host, c.host) << c.name;
        EXPECT_EQ(location->port, c.port) << c.name;
        EXPECT_EQ(location->database, QLatin1String(c.database)) << c.name;
        EXPECT_EQ(location->user, QLatin1String(c.user)) << c.name;
        EXPECT_EQ(location->options, QLatin1String(c.options)) << c.name;
    }
}

TEST(RecordsLocation, RefusesWhatNamesNoDatabase) {
    const struct {
        const char *name;
        const char *says;
    } cases[] = {
        {"", "No records database"},
        {"mysql://db.example/records", "no mysql:// address"},
        {"postgresql://db.example/records/more", "malformed"},
        {"service='lab", "malformed"},
        {"colour=blue", "\"colour\", which is no PostgreSQL connection option"},
        {"postgresql://db.example/records?port=99999", "no port number"},
    };
    for (const auto &c : cases) {
        QString problem;
        EXPECT_FALSE(parseRecordsLocation(QLatin1String(c.name), problem)) << c.name;
        EXPECT_TRUE(problem.contains(QLatin1String(c.says))) << c.name << ": " << problem.toStdString();
    }
}

// A file where the records database should be that is no SQLite database, or one cut short: the message says
// so and names it, and the events wait in the spool.
TEST(RecordsSQLiteFile, ADamagedFileIsSaidSoAndSpooled) {
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("records.sqlite"));
    QString problem;
    const RecordsLocation location = *parseRecordsLocation(path, problem);
    const std::vector<RecordedEvent> events = sampleEvents();
    const struct {
        const char *what;
        std::function<void()> damage;
    } cases[] = {
        {"no SQLite file",
         [&] {
             QFile file(path);
             ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
             file.write(QByteArray(8192, 'x'));
         }},
        {"cut short",
         [&] {
             QFile::remove(path);
             {
                 GaugeRecords records(location, folder.filePath(QStringLiteral("unused-spool.sqlite")));
                 recordAll(records, events);
             }
             QFile file(path);
             ASSERT_TRUE(file.resize(file.size() / 2));
         }},
    };
    for (const auto &c : cases) {
        c.damage();
        const QString spool = folder.filePath(QStringLiteral("spool-%1.sqlite").arg(QLatin1String(c.what)));
        GaugeRecords records(location, spool);
        const auto result = records.record(events[0]);
        EXPECT_EQ(result.outcome, Outcome::Spooled) << c.what;
        EXPECT_TRUE(result.problem.startsWith(
            QStringLiteral("The records database %1 is damaged or is not a database file").arg(path)))
            << c.what << ": " << result.problem.toStdString();
        EXPECT_EQ(RecordsSpool(spool).count(location.name, problem), 1) << c.what;
    }
}

// A program killed in the middle of recording leaves a sound database with every event it said was recorded.
TEST(RecordsSQLiteFile, AKilledWriterLosesNothingItRecorded) {
    QTemporaryDir folder;
    QString problem;
    const RecordsLocation location = *parseRecordsLocation(folder.filePath(QStringLiteral("records.sqlite")), problem);
    const QString spool = folder.filePath(QStringLiteral("spool.sqlite"));
    int ids[2];
    ASSERT_EQ(::pipe(ids), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(ids[0]);
        GaugeRecords records(location, spool);
        for (int n = 0; n < 100000; ++n) {
            const RecordedEvent e = eventOf(n, GaugeEventKind::UnitsRead, 4711, 2, {7, 1, 8, 12},
                                            "2024-03-01T09:00:00Z", std::nullopt, snapshotWith(std::uint8_t(n)));
            if (records.record(e).outcome == Outcome::Recorded) {
                const QByteArray line = e.id.toLatin1() + '\n';
                if (::write(ids[1], line.constData(), static_cast<std::size_t>(line.size())) != line.size()) {
                    ::_exit(2);
                }
            }
        }
        ::_exit(0);
    }
    ::close(ids[1]);
    // Kill it once it has recorded a few, in the middle of the next.
    QByteArray told;
    char buffer[4096];
    while (told.count('\n') < 20) {
        const ssize_t n = ::read(ids[0], buffer, sizeof buffer);
        ASSERT_GT(n, 0);
        told.append(buffer, n);
    }
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    for (ssize_t n; (n = ::read(ids[0], buffer, sizeof buffer)) > 0;) {
        told.append(buffer, n);
    }
    ::close(ids[0]);
    EXPECT_TRUE(WIFSIGNALED(status));

    EXPECT_EQ(Tamper(location).value(QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
    std::set<QString> present;
    for (const GaugeHistory &h : GaugeRecords(location, spool).history(4711, problem)) {
        for (const RecordedEvent &e : h.events) {
            present.insert(e.id);
        }
    }
    for (const QByteArray &id : told.split('\n')) {
        if (!id.isEmpty()) {
            EXPECT_TRUE(present.count(QString::fromLatin1(id))) << id.toStdString();
        }
    }
}

}  // namespace

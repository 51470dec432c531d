// What cannot be recorded waits in the spool and reaches the database exactly once; backups kept before become
// events once; a face's recorder keeps the order of what it is told and tells a failure once.
#include "records/records_spool.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QUuid>
#include <latch>
#include <set>
#include <thread>

#include "configfile/ini_file.h"
#include "gauge/gauge_backup.h"
#include "records/event_recorder.h"
#include "records/gauge_records.h"
#include "records/records_database.h"
#include "tests/support/records_backends.h"

namespace {

// Exercises the way an event takes when the database is out of reach, stops midway or comes back.
// Events go to a GaugeRecords whose location cannot be opened and land in the spool file; another
// GaugeRecords with the real location and the same spool path then sends them on with sync. The
// two are tied together by the database's name, under which the spool keeps its events. Results
// are compared by event id in multisets, so that both a missing and a doubled event show. Further
// tests cover the import of backup files and the EventRecorder that sits in front of GaugeRecords.
const QDateTime kStart(QDate(2026, 12, 17), QTime(9, 0), Qt::UTC);

// The number n decides the shape: an even n gives an Identified event without snapshots, an odd
// one a UnitsWritten event with both. For n = 1 the time is 09:00:01 and the last byte of the
// index before is 1. Each call makes a new id, so equal arguments still give distinct events.
RecordedEvent sampleEvent(std::int32_t serial, int n) {
    RecordedEvent r;
    r.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    r.event.kind = n % 2 == 0 ? GaugeEventKind::Identified : GaugeEventKind::UnitsWritten;
    r.event.deviceType = 8;
    r.event.identity = {10, 6, 11, 20};
    r.event.serialNumber = serial;
    r.event.time = kStart.addSecs(n);
    if (n % 2 == 1) {
        r.event.before = GaugeSnapshot{{{{9, {'k', ' ', 'g', 0, std::uint8_t(n)}}}, {{64, 0xFFFFFFFFU}}}, {}};
        r.event.after = GaugeSnapshot{{{{9, {'b', 'a', 'r', 0, 0}}}, {{64, 0x3F800000U}}}, {}};
    }
    r.user = QStringLiteral("tech");
    r.host = QStringLiteral("bench-1");
    r.face = QStringLiteral("command line");
    return r;
}

// A TCP port nothing listens on (the kernel's pick, released at once).
int unusedPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    // The port stays zero here, which asks the kernel to choose a free one at bind; getsockname
    // then reads back which it was.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    ::bind(fd, reinterpret_cast<sockaddr *>(&address), size);
    ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &size);
    ::close(fd);
    return ntohs(address.sin_port);
}

// A path no file can be made at: its folder is a file.
QString pathBelowAFile(const QString &folder, const QString &name) {
    QFile file(folder + QStringLiteral("/not-a-folder"));
    // Opening for writing creates the file or empties an existing one, so a test may call this
    // twice for the same folder.
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    return file.fileName() + QLatin1Char('/') + name;
}

// The same database by its name, out of reach for now: a file below a file, a server port nothing answers.
RecordsLocation unreachable(const RecordsLocation &real, const QString &folder) {
    // The copy keeps the name. Were it to change, events spooled for the unreachable location
    // would not be found when the real one is synced.
    RecordsLocation gone = real;
    if (real.kind == RecordsLocation::Kind::SQLite) {
        gone.path = pathBelowAFile(folder, QStringLiteral("records.sqlite"));
    } else {
        gone.host = qEnvironmentVariable("PGHOST", QStringLiteral("localhost"));
        gone.port = unusedPort();
    }
    return gone;
}

// The ids of the events recorded for this serial number, of every device type.
std::multiset<QString> recordedIds(GaugeRecords &records, std::int32_t serial) {
    QString problem;
    // A multiset, because a set would hide an event that was recorded twice.
    std::multiset<QString> ids;
    for (const GaugeHistory &history : records.history(serial, problem)) {
        for (const RecordedEvent &event : history.events) {
            ids.insert(event.id);
        }
    }
    // Without this check a failed read would look like a gauge that has no events.
    EXPECT_TRUE(problem.isEmpty()) << problem.toStdString();
    return ids;
}

class RecordsSpoolTest : public RecordsBackendTest {};
INSTANTIATE_RECORDS_BACKENDS(RecordsSpoolTest);

TEST_P(RecordsSpoolTest, SpooledEventsReachTheDatabaseOnceWhenItIsBack) {
    const std::vector<RecordedEvent> events = {sampleEvent(4711, 0), sampleEvent(4711, 1), sampleEvent(4712, 2)};
    QString problem;
    {
        // The block ends this object before the next one opens the same spool file.
        GaugeRecords gone(unreachable(location(), folder()), spoolPath());
        for (const RecordedEvent &event : events) {
            EXPECT_EQ(gone.record(event).outcome, GaugeRecords::Outcome::Spooled);
        }
        EXPECT_EQ(gone.spooled(problem), 3);
        // A sync that cannot reach the database must leave the spool as it was and give the
        // reason.
        const GaugeRecords::SyncResult stillGone = gone.sync();
        EXPECT_EQ(stillGone.sent, 0);
        EXPECT_EQ(stillGone.left, 3);
        EXPECT_FALSE(stillGone.problem.isEmpty());
    }

    GaugeRecords records(location(), spoolPath());
    const GaugeRecords::SyncResult sent = records.sync();
    EXPECT_EQ(sent.sent, 3);
    EXPECT_EQ(sent.left, 0);
    EXPECT_TRUE(sent.problem.isEmpty()) << sent.problem.toStdString();
    EXPECT_EQ(records.spooled(problem), 0);
    // A second sync finds nothing left to send.
    EXPECT_EQ(records.sync().sent, 0);

    EXPECT_EQ(recordedIds(records, 4711), (std::multiset<QString>{events[0].id, events[1].id}));
    EXPECT_EQ(recordedIds(records, 4712), (std::multiset<QString>{events[2].id}));
    const std::vector<GaugeHistory> history = records.history(4711, problem);
    ASSERT_EQ(history.size(), 1U);
    ASSERT_EQ(history[0].events.size(), 2U);
    // This is the event with n = 1, the later of the two for 4711 and the one that carries
    // snapshots.
    const GaugeEvent &back = history[0].events[1].event;
    // Both must be present before they are dereferenced below.
    ASSERT_TRUE(back.before && back.after);
    EXPECT_EQ(memoryText(back.before->memory), memoryText(events[1].event.before->memory));  // the exact bytes
    EXPECT_EQ(memoryText(back.after->memory), memoryText(events[1].event.after->memory));
}

TEST_P(RecordsSpoolTest, AnEventRecordedButStillSpooledEndsThereOnce) {
    const RecordedEvent event = sampleEvent(4711, 1);
    QString problem;
    {
        // Sets up by hand what an interrupted run leaves behind: the same event, with the same id,
        // in the database and in the spool.
        RecordsDatabase database(location());
        bool added = false;
        ASSERT_TRUE(database.open(problem) && database.insert(event, added, problem)) << problem.toStdString();
        RecordsSpool spool(spoolPath());  // the program ended before the event left the spool
        ASSERT_TRUE(spool.add(location().name, event, problem)) << problem.toStdString();
    }
    GaugeRecords records(location(), spoolPath());
    const GaugeRecords::SyncResult result = records.sync();
    // The sync has to clear the spool although the id is already in the database, and must not add
    // a second copy.
    EXPECT_EQ(result.left, 0);
    EXPECT_EQ(records.spooled(problem), 0);
    EXPECT_EQ(recordedIds(records, 4711), std::multiset<QString>{event.id});
}

// Stops the throw-away server for every test running at the time: a ctest entry of its own runs it alone.
class SpoolServerStopTest : public RecordsBackendTest {};
INSTANTIATE_TEST_SUITE_P(Server, SpoolServerStopTest, testing::Values(RecordsBackend::PostgreSQL), recordsBackendName);

bool clusterCommand(const char *action) {
    // pg_virtualenv's cluster; its environment lets pg_ctlcluster find it.
    const QString cluster = qEnvironmentVariable("PRESVIK_TEST_POSTGRES_CLUSTER", QStringLiteral("regress"));
    // execute waits for the command to end and returns a negative number if it crashes or cannot
    // be started, so those cases also count as failure.
    return QProcess::execute(QStringLiteral("pg_ctlcluster"),
                             {qEnvironmentVariable("PGVERSION"), cluster, QLatin1String(action)}) == 0;
}

TEST_P(SpoolServerStopTest, EveryEventOnceWhenTheServerStopsAndStartsMidRun) {
    if (qEnvironmentVariableIsEmpty("PGVERSION")) {
        GTEST_SKIP() << "needs pg_virtualenv's cluster (PGVERSION) to stop and start";
    }
    constexpr int kGauges = 8, kEvents = 30;
    // The latches set the phases. Once all eight threads have written events 0 to 9, the server is
    // stopped while they go on with 10 to 19. No thread writes event 20 before the stop command
    // has returned, and the start command waits until every thread has written it.
    std::latch tenRecorded(kGauges), serverStopped(1), failedOnce(kGauges);
    // Sized before any thread starts: each thread touches only its own element of these vectors,
    // so they need no lock and must not be resized meanwhile.
    std::vector<std::vector<RecordedEvent>> events(kGauges);
    std::vector<std::array<int, 3>> outcomes(kGauges);  // by GaugeRecords::Outcome
    std::vector<QStringList> lost(kGauges);
    std::vector<std::thread> gauges;
    for (int g = 0; g < kGauges; ++g) {
        for (int n = 0; n < kEvents; ++n) {
            events[g].push_back(sampleEvent(1000 + g, n));
        }
        // g is captured by value because the loop changes it; everything else is captured by
        // reference and must outlive the threads.
        gauges.emplace_back([&, g] {
            // Each thread has its own GaugeRecords, but all share one spool file, so the spool is
            // also tested under simultaneous writers.
            GaugeRecords records(location(), spoolPath());
            for (int n = 0; n < kEvents; ++n) {
                if (n == 10) {
                    tenRecorded.count_down();  // the server stops while the next ten are written
                } else if (n == 20) {
                    serverStopped.wait();
                }
                const GaugeRecords::RecordResult result = records.record(events[g][n]);
                // The outcome serves as an index into an array of three, so a further Outcome
                // value would need a larger array.
                ++outcomes[g][static_cast<std::size_t>(result.outcome)];
                if (result.outcome == GaugeRecords::Outcome::Lost) {
                    lost[g] << result.problem;
                }
                if (n == 20) {
                    failedOnce.count_down();  // the server starts while the last ones are written
                }
            }
        });
    }
    tenRecorded.wait();
    const bool stopped = clusterCommand("stop");
    // Counted down even if the stop failed, as the threads would otherwise wait forever.
    serverStopped.count_down();
    failedOnce.wait();
    const bool started = clusterCommand("start");
    for (std::thread &t : gauges) {
        t.join();
    }
    // Checked only after the joins: leaving the test earlier would destroy running threads, and
    // that ends the whole program.
    ASSERT_TRUE(stopped && started);

    // Sends whatever is still in the spool, so that the ids below can be compared in full.
    GaugeRecords records(location(), spoolPath());
    const GaugeRecords::SyncResult result = records.sync();
    EXPECT_EQ(result.left, 0) << result.problem.toStdString();
    for (int g = 0; g < kGauges; ++g) {
        SCOPED_TRACE(g);
        EXPECT_EQ(lost[g], QStringList()) << lost[g].join(QLatin1Char('\n')).toStdString();
        // Event 20 is written while the server is down, so each gauge must have spooled at least
        // once. Without this the test could pass with no outage at all.
        EXPECT_GE(outcomes[g][static_cast<std::size_t>(GaugeRecords::Outcome::Spooled)], 1);
        std::multiset<QString> expected;
        for (const RecordedEvent &event : events[g]) {
            expected.insert(event.id);
        }
        // Exactly the 30 ids of this gauge, each once, whichever way they came.
        EXPECT_EQ(recordedIds(records, 1000 + g), expected);
    }
}

class RecordsImportTest : public RecordsBackendTest {};
INSTANTIATE_RECORDS_BACKENDS(RecordsImportTest);

GaugeBackup sampleBackup(std::int32_t serial, bool withDisplay) {
    GaugeBackup b;
    b.deviceType = 8;
    b.identity = {10, 6, 11, 20};
    b.serialNumber = serial;
    b.time = QDateTime(QDate(2026, 12, 17), QTime(10, 31, 5));  // local time, as the file keeps it
    b.change = QStringLiteral("Adjust factors");
    if (withDisplay) {
        b.display = TarnConfiguration{};
        b.display->deviceType = 8;
    }
    // The byte after the zero is not zero itself, so code that handles the index as a
    // zero-terminated text would lose it.
    b.held.indexes = {{9, {'k', ' ', 'g', 0, 0x5A}}};
    b.held.coefficients = {{64, 0xFFFFFFFFU}, {65, 0x3F80E6B2U}};
    return b;
}

TEST_P(RecordsImportTest, EachBackupFileBecomesOneEvent) {
    const std::filesystem::path folder = (this->folder() + QStringLiteral("/backups")).toStdString();
    const GaugeBackup withDisplay = sampleBackup(4711, true), bytesOnly = sampleBackup(4712, false);
    const BackupWriteResult first = writeBackup(folder, withDisplay);
    // Lies in a subfolder, so the import has to look below the folder it is given.
    const BackupWriteResult second = writeBackup(folder / "older", bytesOnly);
    // The simulated gauge's backups belong to its own records.
    const BackupWriteResult simulated = writeBackup(simulatedBackupFolder(folder), sampleBackup(4713, false));
    ASSERT_TRUE(first.path && second.path && simulated.path);
    QFile damaged(QString::fromStdString((folder / "damaged.Tarn").string()));
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    // Starts like a backup but lacks the rest, so the import must report it and still take the
    // other files.
    damaged.write("[Backup]\r\nDeviceType=8\r\n");
    damaged.close();

    GaugeRecords records(location(), spoolPath());
    const auto once = records.importBackups(folder, QStringLiteral("tech"), QStringLiteral("bench-1"),
                                            QStringLiteral("command line"));
    EXPECT_EQ(once.added, 2);
    EXPECT_EQ(once.known, 0);
    // Must hold before the first problem is read below.
    ASSERT_EQ(once.problems.size(), 1) << once.problems.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(once.problems[0].startsWith(damaged.fileName() + QStringLiteral(" is no backup")))
        << once.problems[0].toStdString();

    // Importing the same folder again recognises both files and adds nothing, while the damaged
    // file is reported again in the same words.
    const auto again = records.importBackups(folder, QStringLiteral("tech"), QStringLiteral("bench-1"),
                                             QStringLiteral("command line"));
    EXPECT_EQ(again.added, 0);
    EXPECT_EQ(again.known, 2);
    EXPECT_EQ(again.problems, once.problems);

    QString problem;
    // The simulated gauge's backup must not have been imported.
    EXPECT_TRUE(records.history(4713, problem).empty()) << problem.toStdString();
    for (const auto &[backup, path] : {std::pair{withDisplay, *first.path}, std::pair{bytesOnly, *second.path}}) {
        const std::vector<GaugeHistory> history = records.history(*backup.serialNumber, problem);
        ASSERT_EQ(history.size(), 1U) << problem.toStdString();
        ASSERT_EQ(history[0].events.size(), 1U);
        const RecordedEvent &event = history[0].events[0];
        EXPECT_EQ(event.event.kind, GaugeEventKind::BackupKept);
        EXPECT_EQ(event.event.detail, QString::fromStdString(path.string()));
        // The backup holds local time and the event is compared in UTC, so both must name the same
        // instant.
        EXPECT_EQ(event.event.time, backup.time.toUTC());
        EXPECT_EQ(event.user, QStringLiteral("tech"));
        ASSERT_TRUE(event.event.before);
        EXPECT_EQ(memoryText(event.event.before->memory), memoryText(backup.held));
        // The display configuration the file keeps, where it has one.
        EXPECT_EQ(event.event.before->tarnText.contains(QLatin1String("[Configuration]")), backup.display.has_value());
    }
}

class EventRecorderTest : public RecordsBackendTest {};
INSTANTIATE_RECORDS_BACKENDS(EventRecorderTest);

// Sets no time; the test below checks that the event has a valid one by the time it is spooled.
GaugeEvent eventOfKind(GaugeEventKind kind) {
    GaugeEvent e;
    e.kind = kind;
    e.deviceType = 8;
    e.serialNumber = 4711;
    return e;
}

TEST_P(EventRecorderTest, HeldEventsComeFirstAndAFailureIsToldOnce) {
    struct Case {
        const char *name;
        bool spoolWritable;
        QString toldStart;
    };
    const QString name = location().name;
    const Case cases[] = {
        {"spooled", true,
         location().kind == RecordsLocation::Kind::PostgreSQL
             ? QStringLiteral("Records kept on this PC: the server %1 cannot be reached (").arg(name)
             : QStringLiteral("Records kept on this PC: the records database %1 cannot be written (").arg(name)},
        {"lost", false,
         QStringLiteral("Records not kept: an event could not be written to %1 nor kept on this PC (").arg(name)},
    };
    const RecordsLocation gone = unreachable(location(), folder());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // In the second case the spool cannot be created either, so events are lost. Nothing from
        // that case reaches spoolPath(), and the check after the loop sees only the four events of
        // the first.
        const QString spool = c.spoolWritable ? spoolPath() : pathBelowAFile(folder(), QStringLiteral("spool.sqlite"));
        GaugeRecords records(gone, spool);
        QStringList told;
        EventRecorder recorder(records, QStringLiteral("window"), [&](const QString &m) { told << m; });
        // The first held event must come out ahead of the one recorded next. The last one has no
        // record after it, so flush has to bring it out.
        recorder.hold(eventOfKind(GaugeEventKind::BackupKept));
        recorder.record(eventOfKind(GaugeEventKind::UnitsWritten));
        recorder.record(eventOfKind(GaugeEventKind::UnitsRead));
        recorder.hold(eventOfKind(GaugeEventKind::BackupKept));
        recorder.flush();
        // Four events fail in each case, yet only one message is given.
        ASSERT_EQ(told.size(), 1);
        EXPECT_TRUE(told[0].startsWith(c.toldStart) && told[0].endsWith(QLatin1String(")."))) << told[0].toStdString();
    }

    QString problem;
    // Reads the spool directly under the database's name, as the database itself is out of reach.
    const std::vector<RecordedEvent> spooled = RecordsSpool(spoolPath()).waiting(name, problem);
    std::vector<GaugeEventKind> kinds;
    std::set<QString> ids;
    for (const RecordedEvent &e : spooled) {
        kinds.push_back(e.event.kind);
        ids.insert(e.id);
        EXPECT_EQ(e.user, EventRecorder::userName());
        EXPECT_EQ(e.host, EventRecorder::hostName());
        EXPECT_EQ(e.face, QStringLiteral("window"));
        EXPECT_TRUE(e.event.time.isValid());
    }
    EXPECT_EQ(kinds, (std::vector<GaugeEventKind>{GaugeEventKind::BackupKept, GaugeEventKind::UnitsWritten,
                                                  GaugeEventKind::UnitsRead, GaugeEventKind::BackupKept}));
    // Two of the events are alike in kind, so four distinct ids show that each got its own.
    EXPECT_EQ(ids.size(), 4U);
    EXPECT_FALSE(EventRecorder::userName().isEmpty());
}

// The spool fails after it kept some events: the event it cannot keep is told too, though the spool was.
TEST_P(EventRecorderTest, AnEventNotKeptIsToldAfterEventsKeptOnThisPc) {
    // The spool gets a folder of its own so that it can be moved away as a whole later on.
    const QString spoolFolder = folder() + QStringLiteral("/spool");
    GaugeRecords records(unreachable(location(), folder()), spoolFolder + QStringLiteral("/spool.sqlite"));
    QStringList told;
    EventRecorder recorder(records, QStringLiteral("window"), [&](const QString &m) { told << m; });
    recorder.record(eventOfKind(GaugeEventKind::UnitsRead));
    ASSERT_EQ(told.size(), 1);
    EXPECT_TRUE(told[0].startsWith(QLatin1String("Records kept on this PC: "))) << told[0].toStdString();

    // Moving the folder aside and putting a file in its place makes the spool path unusable
    // midway, after one event was kept there. The rename relies on the first record having created
    // the folder.
    ASSERT_TRUE(QDir().rename(spoolFolder, spoolFolder + QStringLiteral(".aside")));
    QFile blocker(spoolFolder);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    recorder.record(eventOfKind(GaugeEventKind::UnitsWritten));
    // The second loss in a row adds no further message, so the count stays at two: one for the
    // spooled event and one for the lost ones.
    recorder.record(eventOfKind(GaugeEventKind::UnitsWritten));
    ASSERT_EQ(told.size(), 2) << told.join('|').toStdString();
    EXPECT_TRUE(
        told[1].startsWith(QStringLiteral("Records not kept: an event could not be written to %1 nor kept on this PC (")
                               .arg(location().name)))
        << told[1].toStdString();
}

}  // namespace

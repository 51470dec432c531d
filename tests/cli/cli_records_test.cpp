// presvik-cli records what it does to the gauges: the events with the bytes a change replaced and wrote, the
// gauges and history commands, the backups imported, and the events kept on this PC while the database cannot
// be written.
#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

#include "records/records_location.h"

namespace {

struct CliRun {
    int status = -1;
    QByteArray out;
    QString err;
};

// Each test with a home of its own, where the records, the spool and the backups go.
class CliRecords : public testing::Test {
protected:
    QString data() const { return home_.filePath(QStringLiteral(".local/share")); }

    CliRun run(const QStringList &arguments) const {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), home_.path());
        environment.insert(QStringLiteral("XDG_DATA_HOME"), data());
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home_.filePath(QStringLiteral(".config")));
        QProcess p;
        p.setProcessEnvironment(environment);
        p.start(QStringLiteral(PRESVIK_CLI_PATH), arguments);
        CliRun r;
        if (p.waitForFinished(30000) && p.exitStatus() == QProcess::NormalExit) {
            r.status = p.exitCode();
            r.out = p.readAllStandardOutput();
            r.err = QString::fromUtf8(p.readAllStandardError());
        }
        return r;
    }

    // The database files under the data folder.
    QStringList databaseFiles() const {
        QStringList files;
        for (QDirIterator it(data(), {QStringLiteral("*.sqlite*")}, QDir::Files, QDirIterator::Subdirectories);
             it.hasNext();) {
            files << it.next();
        }
        return files;
    }

    // The serial number of the one gauge of these records.
    int onlySerialNumber(const QStringList &records) const {
        const CliRun listed = run(QStringList{"gauges", "--json"} + records);
        const QJsonArray gauges = QJsonDocument::fromJson(listed.out).array();
        return listed.status == 0 && gauges.size() == 1 ? gauges[0][QStringLiteral("serialNumber")].toInt() : -1;
    }

    QJsonArray eventsOf(int serialNumber, const QStringList &records) const {
        const CliRun history = run(QStringList{"history", QString::number(serialNumber), "--json"} + records);
        return QJsonDocument::fromJson(history.out)[QStringLiteral("gauges")][0][QStringLiteral("events")].toArray();
    }

    QTemporaryDir home_;
};

// The stop time of the leak-test gauge (index 18, seconds as d1 high and d2 low byte), 600 s as the simulated
// gauge comes, 3600 s written.
int leakStopSeconds(const QJsonValue &snapshot) {
    const QJsonArray bytes = snapshot[QStringLiteral("indexes")][QStringLiteral("18")].toArray();
    return bytes.size() == 5 ? bytes[0].toInt() * 256 + bytes[1].toInt() : -1;
}

TEST_F(CliRecords, AChangeIsRecordedWithTheBytesItReplacedAndWrote) {
    ASSERT_EQ(run({"leak-stop", "--sim", "8", "1:00:00"}).status, 0);
    // The simulated gauge's records are apart from real gauges'.
    EXPECT_TRUE(QFile::exists(data() + QStringLiteral("/Presvik/simulated/records.sqlite")));
    EXPECT_FALSE(QFile::exists(data() + QStringLiteral("/Presvik/records.sqlite")));

    const int serial = onlySerialNumber({"--sim", "8"});
    ASSERT_GT(serial, 0);
    QStringList kinds;
    QJsonObject change;
    for (const QJsonValue &e : eventsOf(serial, {"--sim", "8"})) {
        kinds << e[QStringLiteral("kind")].toString();
        if (kinds.back() == QStringLiteral("leak-stop-time")) {
            change = e.toObject();
        }
    }
    EXPECT_EQ(kinds.filter(QStringLiteral("backup-kept")).size(), 1) << kinds.join(' ').toStdString();
    EXPECT_LT(kinds.indexOf(QStringLiteral("backup-kept")), kinds.indexOf(QStringLiteral("leak-stop-time")));
    EXPECT_EQ(change[QStringLiteral("face")].toString(), QStringLiteral("command line"));
    EXPECT_EQ(leakStopSeconds(change[QStringLiteral("before")]), 600);
    EXPECT_EQ(leakStopSeconds(change[QStringLiteral("after")]), 3600);

    const CliRun text = run({"history", QString::number(serial), "--sim", "8"});
    EXPECT_EQ(text.status, 0);
    EXPECT_TRUE(text.out.contains("    index 18: 02 58 00 00 00 -> 0E 10 00 00 00\n")) << text.out.toStdString();
    const CliRun unknown = run({"history", QString::number(serial + 1), "--sim", "8"});
    EXPECT_EQ(unknown.status, 4);
    EXPECT_TRUE(unknown.err.startsWith(QStringLiteral("presvik-cli: No gauge with serial number %1").arg(serial + 1)))
        << unknown.err.toStdString();
}

TEST_F(CliRecords, NoRecordsKeepsNoDatabase) {
    ASSERT_EQ(run({"leak-stop", "--sim", "8", "1:00:00", "--no-records"}).status, 0);
    EXPECT_EQ(databaseFiles(), QStringList{});
    EXPECT_EQ(QDir(data() + QStringLiteral("/Presvik/backups/simulated")).entryList(QDir::Files).size(), 1);
}

// Given on the command line or in the settings file, a name with a password is refused before the gauge is
// touched (the device does not exist: opening it would say so with status 2).
TEST_F(CliRecords, ANameWithAPasswordIsRefusedBeforeAnyGauge) {
    const QString name = QStringLiteral("postgresql://tech:secret@db.example/records");
    QString message;
    ASSERT_FALSE(parseRecordsLocation(name, message));
    const QString settings = home_.filePath(QStringLiteral("TarnKonfig.ini"));
    QFile file(settings);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[Records]\r\nDatabase=" + name.toUtf8() + "\r\n");
    file.close();
    for (const QStringList &records : {QStringList{"--records", name}, QStringList{"--settings", settings}}) {
        const CliRun r = run(QStringList{"adjust", "--factory", "--device", "/nonexistent/tty"} + records);
        EXPECT_EQ(r.status, 1) << r.err.toStdString();
        EXPECT_TRUE(r.out.isEmpty());
        EXPECT_TRUE(r.err.startsWith(QStringLiteral("presvik-cli: ")) && r.err.contains(message))
            << r.err.toStdString();
        EXPECT_FALSE(r.err.contains(QStringLiteral("secret")));
    }
    EXPECT_FALSE(QDir(data()).exists());
}

TEST_F(CliRecords, ImportingTheBackupsAgainAddsNothing) {
    ASSERT_EQ(run({"leak-stop", "--sim", "8", "1:00:00", "--no-records"}).status, 0);
    const QString name = data() + QStringLiteral("/Presvik/simulated/records.sqlite");
    const CliRun first = run({"records", "import-backups", "--sim", "8"});
    EXPECT_EQ(first.status, 0);
    EXPECT_EQ(first.out, "Backups: 1 added to " + name.toUtf8() + ", 0 recorded before, 0 not backups\n");
    const CliRun second = run({"records", "import-backups", "--sim", "8"});
    EXPECT_EQ(second.status, 0);
    EXPECT_EQ(second.out, "Backups: 0 added to " + name.toUtf8() + ", 1 recorded before, 0 not backups\n");
    // A backup kept by a run that records is its event already.
    ASSERT_EQ(run({"leak-stop", "--sim", "8", "0:30:00"}).status, 0);
    const CliRun third = run({"records", "import-backups", "--sim", "8"});
    EXPECT_EQ(third.out, "Backups: 0 added to " + name.toUtf8() + ", 2 recorded before, 0 not backups\n");
}

// A database that refuses the events part-way: the import says why and ends with the status of records that
// cannot be written, the backups counted as what they are.
TEST_F(CliRecords, AnImportTheDatabaseRefusesIsNoSuccess) {
    ASSERT_EQ(run({"leak-stop", "--sim", "8", "1:00:00", "--no-records"}).status, 0);
    ASSERT_EQ(run({"gauges", "--sim", "8"}).status, 0);  // makes the database
    const QString name = data() + QStringLiteral("/Presvik/simulated/records.sqlite");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("refusing"));
        db.setDatabaseName(name);
        ASSERT_TRUE(db.open());
        QSqlQuery query(db);
        ASSERT_TRUE(query.exec(QStringLiteral(
            "CREATE TRIGGER refuse BEFORE INSERT ON events BEGIN SELECT RAISE(ABORT, 'no room left'); END")));
    }
    QSqlDatabase::removeDatabase(QStringLiteral("refusing"));
    const CliRun r = run({"records", "import-backups", "--sim", "8"});
    EXPECT_EQ(r.status, 6);
    EXPECT_EQ(r.out, "Backups: 0 added to " + name.toUtf8() + ", 0 recorded before, 0 not backups\n");
    EXPECT_EQ(r.err,
              QStringLiteral("presvik-cli: The records database %1 cannot be written (no room left).\n").arg(name));
}

// A server that cannot be reached: the command does all it does without records, and says once where they are.
TEST_F(CliRecords, AnUnreachableServerChangesNeitherOutputNorStatus) {
    const QStringList write{"leak-stop", "--sim", "8", "1:00:00", "--no-backup"};
    const CliRun without = run(write + QStringList{"--no-records"});
    const CliRun with = run(write + QStringList{"--records", "postgresql://localhost:1/records"});
    ASSERT_EQ(without.status, 0);
    EXPECT_EQ(with.status, 0);
    EXPECT_EQ(with.out, without.out);
    EXPECT_TRUE(
        with.err.startsWith(QStringLiteral("presvik-cli: Records kept on this PC: the server "
                                           "postgresql://localhost:1/records cannot be reached (")))
        << with.err.toStdString();
    EXPECT_EQ(with.err.count(QStringLiteral("Records kept on this PC")), 1);
}

// A snapshot whose content someone changed behind the program's back (its trigger set aside): history shows the
// rest and names the snapshot by its hash, never its content, and ends with the status of records that cannot be
// read; so does --json.
TEST_F(CliRecords, AHistoryNeverShowsADamagedSnapshot) {
    ASSERT_EQ(run({"leak-stop", "--sim", "8", "1:00:00"}).status, 0);
    const int serial = onlySerialNumber({"--sim", "8"});
    ASSERT_GT(serial, 0);
    QString hash;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("damaging"));
        db.setDatabaseName(data() + QStringLiteral("/Presvik/simulated/records.sqlite"));
        ASSERT_TRUE(db.open());
        QSqlQuery query(db);
        ASSERT_TRUE(query.exec(QStringLiteral("SELECT after_hash FROM events WHERE kind = 'leak-stop-time'")) &&
                    query.next());
        hash = query.value(0).toString();
        ASSERT_TRUE(query.exec(QStringLiteral("DROP TRIGGER snapshots_never_update")));
        ASSERT_TRUE(query.exec(
            QStringLiteral("UPDATE snapshots SET memory = replace(memory, 'Index18=14 16', 'Index18=21 0') WHERE "
                           "hash = '%1'")
                .arg(hash)));
        ASSERT_TRUE(query.exec(QStringLiteral("SELECT COUNT(*) FROM snapshots WHERE memory LIKE '%Index18=21 0 %'")) &&
                    query.next());
        ASSERT_EQ(query.value(0).toInt(), 1);
    }
    QSqlDatabase::removeDatabase(QStringLiteral("damaging"));

    const CliRun text = run({"history", QString::number(serial), "--sim", "8"});
    EXPECT_EQ(text.status, 6);
    EXPECT_TRUE(text.out.contains(QStringLiteral("    the snapshot after is damaged or forged, not shown: its content "
                                                 "is not what its hash %1 says\n")
                                      .arg(hash)
                                      .toUtf8()))
        << text.out.toStdString();
    EXPECT_FALSE(text.out.contains("index 18: 02 58 00 00 00 ->")) << text.out.toStdString();
    EXPECT_TRUE(text.err.contains(QStringLiteral("damaged or forged"))) << text.err.toStdString();

    const CliRun json = run({"history", QString::number(serial), "--sim", "8", "--json"});
    EXPECT_EQ(json.status, 6);
    bool named = false;
    for (const QJsonValue &e :
         QJsonDocument::fromJson(json.out)[QStringLiteral("gauges")][0][QStringLiteral("events")].toArray()) {
        if (e[QStringLiteral("kind")].toString() == QStringLiteral("leak-stop-time")) {
            named = e[QStringLiteral("afterDamaged")].toString() == hash && !e.toObject().contains("after");
        }
    }
    EXPECT_TRUE(named) << json.out.toStdString();
}

// Another program holds the records file's write lock: the command does its work on the gauge, its events wait on
// this PC once the wait for the lock reached its bound, and it says so once.
TEST_F(CliRecords, ARecordsFileHeldElsewhereKeepsTheEventsOnThisPc) {
    const QString name = home_.filePath(QStringLiteral("records.sqlite"));
    ASSERT_EQ(run({"gauges", "--records", name}).status, 0);  // makes the database
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("holding"));
    db.setDatabaseName(name);
    ASSERT_TRUE(db.open());
    {
        QSqlQuery query(db);
        ASSERT_TRUE(query.exec(QStringLiteral("BEGIN IMMEDIATE")));
        const CliRun r = run({"leak-stop", "--sim", "8", "1:00:00", "--no-backup", "--records", name});
        EXPECT_EQ(r.status, 0);
        EXPECT_TRUE(r.err.startsWith(
            QStringLiteral("presvik-cli: Records kept on this PC: the records database %1 did not answer in time (")
                .arg(name)))
            << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(QStringLiteral("the records did not answer within 5 s: "))) << r.err.toStdString();
        EXPECT_EQ(r.err.count(QStringLiteral("Records kept on this PC")), 1);
        ASSERT_TRUE(query.exec(QStringLiteral("ROLLBACK")));
    }
    db.close();
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("holding"));
    const CliRun synced = run({"records", "sync", "--records", name});
    EXPECT_EQ(synced.status, 0) << synced.out.toStdString();
}

// A SQLite file whose folder is a regular file cannot be made, not even by root. Its events wait on this PC until
// the folder is there: `records sync` sends them, and so does the next command that records, each once.
TEST_F(CliRecords, EventsKeptOnThisPcAreSentOnceTheDatabaseCanBeWritten) {
    const QString folder = home_.filePath(QStringLiteral("records"));
    const QString name = folder + QStringLiteral("/records.sqlite");
    // The folder, with the database once there is one, is put aside while a regular file takes its name.
    const QString aside = folder + QStringLiteral(".aside");
    const auto block = [&] {
        QFile f(folder);
        return (!QFileInfo::exists(folder) || QDir().rename(folder, aside)) && f.open(QIODevice::WriteOnly) &&
               f.write("not a folder") > 0;
    };
    const auto unblock = [&] {
        return QFile::remove(folder) &&
               (QFileInfo::exists(aside) ? QDir().rename(aside, folder) : QDir().mkpath(folder));
    };
    const QStringList records{"--records", name};
    const QStringList write = QStringList{"leak-stop", "--sim", "8", "1:00:00"} + records;

    ASSERT_TRUE(block());
    const CliRun spooled = run(write);
    ASSERT_EQ(spooled.status, 0);
    EXPECT_TRUE(spooled.err.startsWith(
        QStringLiteral("presvik-cli: Records kept on this PC: the records database %1 cannot be written (").arg(name)))
        << spooled.err.toStdString();
    EXPECT_EQ(spooled.err.count(QStringLiteral("Records kept on this PC")), 1);

    static const QRegularExpression kLeft(QStringLiteral("^0 events sent to .*, (\\d+) left on this PC\n$"));
    const CliRun stillBlocked = run(QStringList{"records", "sync"} + records);
    EXPECT_EQ(stillBlocked.status, 6);
    const QRegularExpressionMatch left = kLeft.match(QString::fromUtf8(stillBlocked.out));
    ASSERT_TRUE(left.hasMatch()) << stillBlocked.out.toStdString();
    const int kept = left.captured(1).toInt();
    ASSERT_GE(kept, 3) << "identification, backup, stop time";

    ASSERT_TRUE(unblock());
    const CliRun synced = run(QStringList{"records", "sync"} + records);
    EXPECT_EQ(synced.status, 0);
    EXPECT_EQ(synced.out, QStringLiteral("%1 events sent to %2, 0 left on this PC\n").arg(kept).arg(name).toUtf8());
    const int serial = onlySerialNumber(records);
    EXPECT_EQ(eventsOf(serial, records).size(), kept);

    // Kept again, then sent by the next command that records before it records its own.
    ASSERT_TRUE(block());
    ASSERT_EQ(run(write).status, 0);
    ASSERT_TRUE(unblock());
    const CliRun next = run(write);
    EXPECT_EQ(next.status, 0);
    EXPECT_EQ(next.err, QStringLiteral("presvik-cli: %1 events kept on this PC sent to %2\n").arg(kept).arg(name));
    EXPECT_EQ(eventsOf(serial, records).size(), 3 * kept);
    EXPECT_EQ(run(QStringList{"records", "sync"} + records).out,
              "0 events sent to " + name.toUtf8() + ", 0 left on this PC\n");
}

}  // namespace

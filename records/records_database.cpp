/*
 * Keeps gauges, their events and their snapshots in a SQLite file or on a PostgreSQL server,
 * through one named Qt SQL connection per RecordsDatabase. The public reading and writing methods
 * call open() first, which connects, sets the session up and brings the schema forward one version
 * per transaction. Writes go through insertAll() or transaction() and are kept whole or not at
 * all; write() puts down the gauge and the snapshots before the event row that names them. Reads
 * turn rows back into structures and check each snapshot's text against its key. A failed
 * statement ends in failed(), which sets lastFailure_ and returns the sentence for the caller's
 * `problem`, so the error has to be taken from the query before anything else runs on it.
 */
#include "records/records_database.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>
#include <QVariant>
#include <atomic>
#include <map>
#include <optional>
#include <set>

#include "buslink/device_data_map.h"
#include "gauge/device_type_table.h"
#include "records/event_recorder.h"
#include "records/records_schema.h"
#include "records/sql_statement.h"
#include "records/sqlite_wal.h"

namespace {

// Gives each RecordsDatabase its own connection name. Qt keeps connections in one registry for the
// whole process, and adding a name a second time would replace the first object's connection.
// Atomic, so that objects made on different threads still get different numbers.
std::atomic<unsigned> connectionCount{0};

// Taken (for the transaction) by whoever brings a PostgreSQL database's schema forward, so that two programs
// starting at once do not both make the tables.
constexpr const char *kMigrationLock = "SELECT pg_advisory_xact_lock(7306853727450420224)";
// Without it the server tells each later program that the version table is there already.
constexpr const char *kQuietMigration = "SET LOCAL client_min_messages = warning";

RecordsDialect dialectOf(const RecordsLocation &location) {
    return location.kind == RecordsLocation::Kind::SQLite ? RecordsDialect::SQLite : RecordsDialect::PostgreSQL;
}

// UTC with milliseconds, always the same length, so that the text sorts as the time does.
QString timeText(const QDateTime &time) {
    // An example is 2024-03-05T07:08:09.010Z, 24 characters. recordGauge compares such texts in
    // SQL to decide which sighting is earlier or later, so a change of form here would break the
    // order against rows already stored.
    return time.toUTC().toString(Qt::ISODateWithMs);
}

// The text timeText writes read directly (the gauge list reads two per gauge); any other ISO 8601 through Qt.
QDateTime timeOfText(const QString &text) {
    // Reads `digits` decimal digits from position `at`, or gives -1 at a character that is no
    // digit. The test is needed because the shape check below lets any character through where the
    // shape has a 'd'.
    const auto number = [&](qsizetype at, qsizetype digits) {
        int value = 0;
        for (qsizetype i = at; i < at + digits; ++i) {
            const int digit = text[i].digitValue();
            if (digit < 0) {
                return -1;
            }
            // For "07" the value goes 0, then 0 * 10 + 7 = 7.
            value = value * 10 + digit;
        }
        return value;
    };
    // A 'd' marks the place of a digit; the other characters must stand in the text as they are.
    // sizeof counts the closing zero as well, so one is taken off to get the 24 characters of a
    // written time.
    static constexpr char kShape[] = "dddd-dd-ddTdd:dd:dd.dddZ";
    bool written = text.size() == qsizetype(sizeof kShape) - 1;
    for (qsizetype i = 0; written && i < text.size(); ++i) {
        written = kShape[i] == 'd' || text[i] == QLatin1Char(kShape[i]);
    }
    if (written) {
        // In 2024-03-05T07:08:09.010Z the year starts at 0, the month at 5, the day at 8, the hour
        // at 11, the minute at 14, the second at 17 and the milliseconds at 20. A date such as
        // February 30 has the right shape but is not valid, and goes on to Qt's parser.
        const QDate date(number(0, 4), number(5, 2), number(8, 2));
        const QTime time(number(11, 2), number(14, 2), number(17, 2), number(20, 3));
        if (date.isValid() && time.isValid()) {
            return QDateTime(date, time, Qt::UTC);
        }
    }
    // A text that Qt cannot parse either comes back as an invalid QDateTime, not as an error.
    return QDateTime::fromString(text, Qt::ISODateWithMs).toUTC();
}

// Qt SQL binds a null QString as NULL; the text columns are NOT NULL.
QVariant textValue(const QString &text) {
    return text.isNull() ? QVariant(QStringLiteral("")) : QVariant(text);
}

// The last two identity bytes in decimal, padded to two digits: 8 and 12 give "08.12".
QString firmwareText(const std::array<std::uint8_t, 4> &identity) {
    return QStringLiteral("%1.%2").arg(identity[2], 2, 10, QLatin1Char('0')).arg(identity[3], 2, 10, QLatin1Char('0'));
}

// Four decimal numbers parted by single spaces, such as "1 2 8 12"; identityOfText splits at those
// spaces to get the bytes back.
QString identityText(const std::array<std::uint8_t, 4> &identity) {
    return QStringLiteral("%1 %2 %3 %4").arg(identity[0]).arg(identity[1]).arg(identity[2]).arg(identity[3]);
}

// Takes whatever it finds without reporting an error: a missing or unreadable part is 0, parts
// after the fourth are ignored, and a number above 255 keeps its low byte (300 becomes 44).
std::array<std::uint8_t, 4> identityOfText(const QString &text) {
    std::array<std::uint8_t, 4> identity{};
    const QStringList parts = text.split(QLatin1Char(' '));
    for (std::size_t i = 0; i < identity.size() && i < static_cast<std::size_t>(parts.size()); ++i) {
        identity[i] = static_cast<std::uint8_t>(parts[static_cast<qsizetype>(i)].toUInt());
    }
    return identity;
}

// The database's own words come first, the driver's when there are none. simplified() turns line
// breaks and runs of spaces into single spaces, so that the reason fits inside one sentence.
QString reasonOf(const QSqlError &error) {
    const QString text = error.databaseText().trimmed().isEmpty() ? error.driverText() : error.databaseText();
    return text.simplified();
}

// The bound a failed statement ran into, in ms; 0 when it failed for another reason.
int boundRunInto(const RecordsLocation &location, const QSqlError &error) {
    // SQLite may report an extended code, which holds the primary one in its low byte: 261 & 0xff
    // is 5, still busy. The codes PostgreSQL gives are five-character texts and are compared as
    // such.
    const QString code = error.nativeErrorCode();
    if (location.kind == RecordsLocation::Kind::SQLite) {
        constexpr int kBusy = 5;
        return (code.toInt() & 0xff) == kBusy ? RecordsDatabase::kBusyTimeoutMs : 0;
    }
    if (code == QLatin1String("55P03")) {  // lock_not_available
        return RecordsDatabase::kLockTimeoutMs;
    }
    if (code == QLatin1String("57014")) {  // query_canceled: only the statement timeout cancels a records statement
        return RecordsDatabase::kStatementTimeoutMs;
    }
    if (code == QLatin1String("25P03")) {  // idle_in_transaction_session_timeout
        return RecordsDatabase::kIdleInTransactionTimeoutMs;
    }
    return 0;
}

// SQLSTATE 53300, too_many_connections. The driver gives no SQLSTATE for a connection refused: its text is looked at,
// as the server words it (max_connections, a role's or a database's CONNECTION LIMIT, the slots kept for others).
bool serverFull(const QSqlError &error) {
    if (error.nativeErrorCode() == QLatin1String("53300")) {
        return true;
    }
    const QString text = error.databaseText();
    return text.contains(QLatin1String("too many connections")) || text.contains(QLatin1String("too many clients")) ||
           text.contains(QLatin1String("remaining connection slots are reserved"));
}

// A connection the server or the network ended: no SQLSTATE (libpq's own message), a connection exception (class 08)
// or an operator intervention that ends sessions (57P01 to 57P03).
bool connectionLost(const QSqlError &error) {
    const QString code = error.nativeErrorCode();
    return code.isEmpty() || code.startsWith(QLatin1String("08")) || code == QLatin1String("57P01") ||
           code == QLatin1String("57P02") || code == QLatin1String("57P03");
}

// What failure() finds out: failed() stores the kind in lastFailure_ and hands the message to the
// caller.
struct Failure {
    RecordsFailure kind;
    QString message;
};

// The message for a failed statement, and its kind: a bound run into, a full server and a damaged SQLite file, or
// one that is no database, are said so.
Failure failure(const RecordsLocation &location, const char *what, const QSqlError &error) {
    // Asked first, since a bound run into has its own kind, NoAnswer, on both databases. `what` is
    // a participle that completes "cannot be", such as "opened", "written" or "read". The bound is
    // in milliseconds and is shown in whole seconds.
    if (const int bound = boundRunInto(location, error)) {
        return {RecordsFailure::NoAnswer,
                QStringLiteral("The records database %1 cannot be %2: the records did not answer within %3 s: %4.")
                    .arg(location.name, QLatin1String(what))
                    .arg(bound / 1000)
                    .arg(reasonOf(error))};
    }
    if (location.kind == RecordsLocation::Kind::SQLite) {
        // The low byte again, so that the extended forms of these two codes are recognised too.
        const int code = error.nativeErrorCode().toInt() & 0xff;
        constexpr int kCorrupt = 11;
        constexpr int kNotADatabase = 26;
        if (code == kCorrupt || code == kNotADatabase) {
            return {RecordsFailure::Refused,
                    QStringLiteral("The records database %1 is damaged or is not a database file (%2).")
                        .arg(location.name, reasonOf(error))};
        }
    } else if (serverFull(error)) {
        return {RecordsFailure::Full,
                QStringLiteral("The records server %1 is full: it takes no more connections (%2).")
                    .arg(location.name, reasonOf(error))};
    }
    // The full server has to be ruled out before this point: a refused connection comes without an
    // SQLSTATE, and connectionLost takes an empty code for a lost connection. An SQLite failure is
    // not called unreachable.
    const bool unreachable = location.kind == RecordsLocation::Kind::PostgreSQL &&
                             (error.type() == QSqlError::ConnectionError || connectionLost(error));
    return {unreachable ? RecordsFailure::Unreachable : RecordsFailure::Refused,
            QStringLiteral("The records database %1 cannot be %2 (%3).")
                .arg(location.name, QLatin1String(what), reasonOf(error))};
}

// SQLite: the write lock at once, so that a transaction never fails half way for another writer.
bool begin(QSqlDatabase &db, RecordsDialect dialect, QSqlError &error) {
    // Sent as a statement because QSqlDatabase::transaction() would send SQLite a plain BEGIN,
    // which takes the write lock at the first write and not here. The callers end the transaction
    // with commit() or rollback() on the same connection.
    QSqlQuery query(db);
    if (!query.exec(dialect == RecordsDialect::SQLite ? QStringLiteral("BEGIN IMMEDIATE") : QStringLiteral("BEGIN"))) {
        error = query.lastError();
        return false;
    }
    return true;
}

// The device types whose names (as the device type table gives them) hold `search`.
std::set<int> deviceTypesNamed(const QString &search) {
    // Filled at the first search and kept: 4 classes, 256 groups and 2 firmwares make 2048
    // lookups. A multimap, because one label may belong to several device types; the same pair may
    // also go in many times, and the set below drops the repeats.
    static const std::multimap<QString, int> kNames = [] {
        std::multimap<QString, int> names;
        for (const std::uint8_t deviceClass :
             {DeviceClassCode::Tarn, DeviceClassCode::Sikt, DeviceClassCode::Drov, DeviceClassCode::Tarn5}) {
            for (int group = 0; group < 256; ++group) {
                // The oldest and the newest firmware: some classes are two device types by their firmware.
                for (const std::uint8_t firmware : {0, 99}) {
                    if (const auto kind =
                            lookupDeviceType(deviceClass, static_cast<std::uint8_t>(group), firmware, firmware)) {
                        names.emplace(kind->label, kind->deviceType);
                    }
                }
            }
        }
        return names;
    }();
    // Any part of a label matches, whatever its case. An empty search would match every label;
    // gauges() comes here only with text left after trimming.
    std::set<int> types;
    for (const auto &[label, type] : kNames) {
        if (label.contains(search, Qt::CaseInsensitive)) {
            types.insert(type);
        }
    }
    return types;
}

// The order is fixed by gaugeOf, which reads by position, and the count by history(), whose event
// columns start at 8 right after these. A column added here shifts both. The statement must call
// the gauges table g.
constexpr const char *kGaugeColumns =
    "g.id, g.serial_number, g.device_type, g.device_class, g.device_group, g.firmware, g.first_seen, g.last_seen";

// The gauge of the columns above, from `first` on.
GaugeSummary gaugeOf(const QSqlQuery &query, int first) {
    GaugeSummary gauge;
    gauge.id = query.value(first).toString();
    gauge.serialNumber = query.value(first + 1).toInt();
    gauge.deviceType = query.value(first + 2).toInt();
    gauge.deviceClass = static_cast<std::uint8_t>(query.value(first + 3).toInt());
    gauge.deviceGroup = static_cast<std::uint8_t>(query.value(first + 4).toInt());
    gauge.firmware = query.value(first + 5).toString();
    gauge.firstSeen = timeOfText(query.value(first + 6).toString());
    gauge.lastSeen = timeOfText(query.value(first + 7).toString());
    return gauge;
}

}  // namespace

// Gives other sources the conversion used for the events table, so that an identity is spelled in
// one way wherever it is stored.
QString recordsIdentityText(const std::array<std::uint8_t, 4> &identity) {
    return identityText(identity);
}

std::array<std::uint8_t, 4> recordsIdentityOfText(const QString &text) {
    return identityOfText(text);
}

// Times stored elsewhere in the records should come through here too, since texts compare as times
// only when they have the same form.
QString recordsTimeText(const QDateTime &time) {
    return timeText(time);
}

namespace {
// A static inside a function is made at its first use, so it does not depend on the order in which
// sources are initialised. Returned by reference, so that the setter below writes to the same
// text. Empty means that no login has been set.
QString &recordsLoginForTests() {
    static QString login;
    return login;
}
}  // namespace

// write() binds this as the event's recorded_by, apart from the user name that the event itself
// carries.
QString recordsLogin() {
    return recordsLoginForTests().isEmpty() ? EventRecorder::userName() : recordsLoginForTests();
}

// An empty login brings back the name EventRecorder::userName() gives.
void setRecordsLoginForTests(const QString &login) {
    recordsLoginForTests() = login;
}

QDateTime recordsTimeOfText(const QString &text) {
    return timeOfText(text);
}

// Adds the gauge or updates the one with the same device type and serial number, then looks up its
// id. With a gauge stored as seen from 10:00 to 12:00, a time of 11:00 changes nothing, 09:00
// moves only first_seen, and 13:00 moves last_seen and brings the new class, group and firmware.
// An equal time keeps the stored identity. The new UUID is used only when the row is new, which is
// why the id has to be read back.
bool recordGauge(QSqlQuery &query, int deviceType, const std::array<std::uint8_t, 4> &identity,
                 std::int32_t serialNumber, const QDateTime &time, QVariant &gaugeId) {
    const QString seen = timeText(time);
    // Its first and last seen widened to this time; its identity from the newest.
    if (!runStatement(
            query,
            QStringLiteral("INSERT INTO gauges (id, serial_number, device_type, device_class, device_group, firmware,"
                           " first_seen, last_seen) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"
                           " ON CONFLICT (device_type, serial_number) DO UPDATE SET"
                           " device_class = CASE WHEN excluded.last_seen > gauges.last_seen"
                           "  THEN excluded.device_class ELSE gauges.device_class END,"
                           " device_group = CASE WHEN excluded.last_seen > gauges.last_seen"
                           "  THEN excluded.device_group ELSE gauges.device_group END,"
                           " firmware = CASE WHEN excluded.last_seen > gauges.last_seen"
                           "  THEN excluded.firmware ELSE gauges.firmware END,"
                           " first_seen = CASE WHEN excluded.first_seen < gauges.first_seen"
                           "  THEN excluded.first_seen ELSE gauges.first_seen END,"
                           " last_seen = CASE WHEN excluded.last_seen > gauges.last_seen"
                           "  THEN excluded.last_seen ELSE gauges.last_seen END"),
            {QUuid::createUuid().toString(QUuid::WithoutBraces), serialNumber, deviceType, int{identity[0]},
             int{identity[1]}, firmwareText(identity), seen, seen}) ||
        !runStatement(query, QStringLiteral("SELECT id FROM gauges WHERE device_type = ? AND serial_number = ?"),
                      {deviceType, serialNumber}) ||
        !query.next()) {
        return false;
    }
    // Copied out before finish(), which lets go of the row. The caller goes on using the same
    // query for its next statements.
    gaugeId = query.value(0);
    query.finish();
    return true;
}

// Hashes the two texts as they were stored, before anything is decoded, and gives nothing when the
// result is not the key. Where the key fits but the memory text cannot be decoded, the snapshot
// has an empty memory.
std::optional<GaugeSnapshot> checkedSnapshot(const QString &hash, const QString &memory, const QString &tarn) {
    if (snapshotContentHash(memory, tarn) != hash) {
        return std::nullopt;
    }
    return GaugeSnapshot{memoryOfText(memory).value_or(GaugeMemory{}), tarn};
}

// The key is made from the content, so equal snapshots share one row and adding one again does
// nothing. `hash` is set before the statement runs and is of use to the caller only when this
// returns true.
bool recordSnapshot(QSqlQuery &query, const GaugeSnapshot &snapshot, QString &hash) {
    hash = snapshotHash(snapshot);
    return runStatement(query,
                        QStringLiteral("INSERT INTO snapshots (hash, memory, tarn) VALUES (?, ?, ?)"
                                       " ON CONFLICT (hash) DO NOTHING"),
                        {hash, textValue(memoryText(snapshot.memory)), textValue(snapshot.tarnText)});
}

// Only registers the connection under `name`; nothing is opened yet. With Qt a connection may be
// used only by the thread that made it. The SQLite busy timeout set here is the same constant that
// boundRunInto reports when the wait runs out.
void addRecordsConnection(const RecordsLocation &location, const QString &name) {
    QSqlDatabase db = QSqlDatabase::addDatabase(
        location.kind == RecordsLocation::Kind::SQLite ? QStringLiteral("QSQLITE") : QStringLiteral("QPSQL"), name);
    if (location.kind == RecordsLocation::Kind::SQLite) {
        db.setDatabaseName(location.path);
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(RecordsDatabase::kBusyTimeoutMs));
    } else {
        db.setHostName(location.host);
        db.setPort(location.port);
        db.setDatabaseName(location.database);
        db.setUserName(location.user);
        db.setConnectOptions(location.options);
    }
}

// Cannot fail for an unreachable database, since connecting waits for open().
RecordsDatabase::RecordsDatabase(RecordsLocation location)
    : location_(std::move(location)),
      connectionName_(QStringLiteral("presvik-records-%1").arg(connectionCount.fetch_add(1))) {
    addRecordsConnection(location_, connectionName_);
}

RecordsDatabase::~RecordsDatabase() {
    {
        // The handle lives in its own block so that it is gone before removeDatabase, which
        // otherwise warns that the connection is still in use. The `false` keeps database() from
        // opening a connection just to close it.
        QSqlDatabase db = QSqlDatabase::database(connectionName_, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(connectionName_);
}

// May be called again at any time: after a success it returns at once, and after a failure it
// starts over. opened_ is set only where the schema version has been found equal to
// kSchemaVersion, so no statement of the other methods runs on an older or newer schema.
bool RecordsDatabase::open(QString &problem) {
    if (opened_) {
        return true;
    }
    QSqlDatabase db = QSqlDatabase::database(connectionName_, false);
    const RecordsDialect dialect = dialectOf(location_);
    if (dialect == RecordsDialect::SQLite) {
        const QString folder = QFileInfo(location_.path).absolutePath();
        // SQLite makes a missing file but not the folder it lies in. mkpath also succeeds when the
        // folder is there already.
        if (!QDir().mkpath(folder)) {
            lastFailure_ = RecordsFailure::Refused;
            problem = QStringLiteral("The records database %1 cannot be opened (its folder %2 cannot be made).")
                          .arg(location_.name, folder);
            return false;
        }
    }
    if (!db.open()) {
        problem = failed("opened", db.lastError());
        return false;
    }
    // These settings belong to the connection, not to the database, so they are made at every
    // open. SQLite ignores a change of foreign_keys inside a transaction, hence their place before
    // the first BEGIN. The `false` given to set_config makes a value last for the session instead
    // of one transaction.
    QSqlQuery query(db);
    // SQLite: each event on the disk before the program says the change is done; readers never wait for a writer.
    // PostgreSQL: every statement bounded, whatever the server's or the role's settings say.
    const bool configured =
        dialect == RecordsDialect::SQLite
            ? turnToWal(query) && query.exec(QStringLiteral("PRAGMA synchronous=FULL")) &&
                  query.exec(QStringLiteral("PRAGMA foreign_keys=ON"))
            : query.exec(QStringLiteral("SELECT set_config('statement_timeout', '%1', false),"
                                        " set_config('lock_timeout', '%2', false),"
                                        " set_config('idle_in_transaction_session_timeout', '%3', false)")
                             .arg(kStatementTimeoutMs)
                             .arg(kLockTimeoutMs)
                             .arg(kIdleInTransactionTimeoutMs));
    if (!configured) {
        problem = failed("opened", query.lastError());
        query.finish();
        db.close();
        return false;
    }
    query.finish();

    // Returns false so that open() can leave with `return newer(version)`. The connection is
    // closed and opened_ stays false.
    const auto newer = [&](int version) {
        lastFailure_ = RecordsFailure::Refused;
        problem = QStringLiteral(
                      "The records database %1 has schema version %2; this program knows versions up to %3 "
                      "and writes nothing to it.")
                      .arg(location_.name)
                      .arg(version)
                      .arg(kSchemaVersion);
        db.close();
        return false;
    };
    // Most starts find the schema as this program writes it, and need no lock; a newer one is said so at once,
    // without the lock and the rights to make tables that bringing a schema forward takes.
    if (query.exec(QStringLiteral("SELECT MAX(version) FROM schema_version")) && query.next()) {
        // MAX over an empty table gives one row with NULL, read here as 0. In a new database the
        // table is missing and the query fails; that is no error, as the loop below makes the
        // table. This runs outside a transaction, so the failure leaves none aborted behind it.
        const int version = query.value(0).toInt();
        query.finish();
        if (version == kSchemaVersion) {
            opened_ = true;
            return true;
        }
        if (version > kSchemaVersion) {
            return newer(version);
        }
    }
    query.finish();

    // One step at a time, each in one transaction with its version, under the lock.
    for (;;) {
        // If kSchemaVersion were 3, a new database would take four rounds: 0 to 1, 1 to 2, 2 to 3,
        // and a last one that finds nothing to do. A failure in the third round leaves a sound
        // version 2, from which the next open goes on.
        QSqlError error;
        int version = 0;
        bool stepped = false;
        // True with `stepped` set means one step was committed, true without it that no step was
        // needed, false that `error` holds the reason. Being a lambda, it also destroys `step`
        // before the rollbacks below.
        const bool done = [&] {
            if (!begin(db, dialect, error)) {
                return false;
            }
            QSqlQuery step(db);
            if ((dialect == RecordsDialect::PostgreSQL &&
                 (!step.exec(QLatin1String(kMigrationLock)) || !step.exec(QLatin1String(kQuietMigration)))) ||
                !step.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS schema_version (version INTEGER NOT NULL)")) ||
                !step.exec(QStringLiteral("SELECT MAX(version) FROM schema_version")) || !step.next()) {
                error = step.lastError();
                return false;
            }
            // Read again, now under the lock: another program may have brought the schema forward
            // since the first look or since the last round.
            version = step.value(0).toInt();
            if (version >= kSchemaVersion) {
                return true;
            }
            // The steps are numbered by the version they lead to, so version 2 runs step 3. Both
            // databases can roll back the making of tables, so a statement that fails undoes the
            // whole step.
            for (const QString &statement : migrationStep(version + 1, dialect)) {
                if (!step.exec(statement)) {
                    error = step.lastError();
                    return false;
                }
            }
            // At version 0 the table is empty and takes its one row; later steps change that row.
            // Written in the same transaction as the step, so the number cannot run ahead of the
            // tables.
            if (!runStatement(step,
                              version == 0 ? QStringLiteral("INSERT INTO schema_version (version) VALUES (?)")
                                           : QStringLiteral("UPDATE schema_version SET version = ?"),
                              {version + 1})) {
                error = step.lastError();
                return false;
            }
            step.finish();
            stepped = true;
            if (!db.commit()) {
                error = db.lastError();
                return false;
            }
            return true;
        }();
        if (!done) {
            // Also reached when begin() itself failed; there is then nothing to roll back, and the
            // result is not looked at. The error was copied before, so the rollback cannot replace
            // it.
            db.rollback();
            problem = failed("opened", error);
            db.close();
            return false;
        }
        if (stepped) {
            // The commit released the lock, so the next round takes it and reads the version
            // afresh instead of counting on.
            continue;
        }
        // Nothing written in this transaction: it only read the version.
        db.rollback();
        // Possible even though the first look found an older version, when a newer program moved
        // the schema in between.
        if (version > kSchemaVersion) {
            return newer(version);
        }
        opened_ = true;
        return true;
    }
}

// The one place where the kind and the message are set together from an SQL error. The message is
// moved out explicitly, because a member of a local is not moved by a plain return.
QString RecordsDatabase::failed(const char *what, const QSqlError &error) {
    Failure f = failure(location_, what, error);
    lastFailure_ = f.kind;
    return std::move(f.message);
}

// The statements of one event in the transaction at work; `added` false when its id was recorded before.
bool RecordsDatabase::write(QSqlQuery &query, const RecordedEvent &recorded, bool &added, QSqlError &error) {
    const GaugeEvent &event = recorded.event;
    const QString time = timeText(event.time);
    QVariant gaugeId{QMetaType::fromType<QString>()};  // NULL: an event of a gauge whose serial is unknown
    if (event.serialNumber &&
        !recordGauge(query, event.deviceType, event.identity, *event.serialNumber, event.time, gaugeId)) {
        error = query.lastError();
        return false;
    }
    // Nulls that carry the type of text, for an event without the snapshot. Index 0 is the one
    // before and index 1 the one after, in both arrays and in the columns below.
    QVariant hashes[2] = {QVariant{QMetaType::fromType<QString>()}, QVariant{QMetaType::fromType<QString>()}};
    const std::optional<GaugeSnapshot> *snapshots[2] = {&event.before, &event.after};
    // When both snapshots have the same content, the second insert does nothing and the event
    // names one row twice.
    for (int i = 0; i < 2; ++i) {
        if (const auto &snapshot = *snapshots[i]) {
            QString hash;
            if (!recordSnapshot(query, *snapshot, hash)) {
                error = query.lastError();
                return false;
            }
            hashes[i] = hash;
        }
    }
    // An unknown serial number is stored as NULL, which keeps it apart from a real serial number
    // 0.
    const QVariant serial = event.serialNumber ? QVariant(*event.serialNumber) : QVariant{QMetaType::fromType<int>()};
    if (!runStatement(
            query,
            QStringLiteral("INSERT INTO events (id, gauge_id, device_type, identity, serial_number, kind, detail,"
                           " time, user_name, host, face, result_code, result_step, result_message,"
                           " before_hash, after_hash, recorded_by)"
                           " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"
                           " ON CONFLICT (id) DO NOTHING"),
            {recorded.id, gaugeId, event.deviceType, identityText(event.identity), serial, eventKindName(event.kind),
             textValue(event.detail), time, textValue(recorded.user), textValue(recorded.host),
             textValue(recorded.face), int{event.code}, textValue(event.step), textValue(event.message), hashes[0],
             hashes[1], recordsLogin()})) {
        error = query.lastError();
        return false;
    }
    // ON CONFLICT DO NOTHING affects no rows when the id is there already. By then the gauge and
    // the snapshots have been written, which insertAll undoes if it finds no new event at all.
    added = query.numRowsAffected() > 0;
    query.finish();
    return true;
}

// A transaction of its own for one event. `added` is false after a failure as well, so the return
// value has to be looked at first.
bool RecordsDatabase::insert(const RecordedEvent &recorded, bool &added, QString &problem) {
    int count = 0;
    const bool written = insertAll({recorded}, count, problem);
    added = count > 0;
    return written;
}

bool RecordsDatabase::insertAll(const std::vector<RecordedEvent> &events, int &added, QString &problem) {
    // Set to the real count only after the commit, so that a failure half way does not report
    // events that were rolled back.
    added = 0;
    if (!open(problem)) {
        return false;
    }
    QSqlDatabase db = QSqlDatabase::database(connectionName_, false);
    QSqlError error;
    int count = 0;
    // Made before the transaction, so that its prepared statements are freed after it: in a transaction where a
    // statement failed, the server would refuse to free them.
    QSqlQuery query(db);
    const bool written = [&] {
        if (!begin(db, dialectOf(location_), error)) {
            return false;
        }
        for (const RecordedEvent &event : events) {
            bool one = false;
            if (!write(query, event, one, error)) {
                return false;
            }
            count += one ? 1 : 0;
        }
        // Of three events with two known, the third is committed and `added` becomes 1; what the
        // known two wrote to their gauges is then kept as well.
        if (count == 0) {
            // All recorded before (sent twice): their gauges stay as they were.
            return db.rollback();
        }
        if (!db.commit()) {
            error = db.lastError();
            return false;
        }
        return true;
    }();
    if (!written) {
        db.rollback();
        problem = failed("written", error);
        return false;
    }
    added = count;
    return true;
}

// Runs `work` between BEGIN and COMMIT and rolls back when it returns false. The work has to use
// the query it is given: the reason for a failure is read from that query alone.
bool RecordsDatabase::transaction(const Work &work, QString &problem) {
    if (!open(problem)) {
        return false;
    }
    QSqlDatabase db = QSqlDatabase::database(connectionName_, false);
    QSqlError error;
    QSqlQuery query(db);  // freed once the transaction has ended, as in insertAll
    const bool written = [&] {
        if (!begin(db, dialectOf(location_), error)) {
            return false;
        }
        if (!work(query)) {
            error = query.lastError();
            return false;
        }
        // Ends a result the work may have left half read, before the commit.
        query.finish();
        if (!db.commit()) {
            error = db.lastError();
            return false;
        }
        return true;
    }();
    if (!written) {
        db.rollback();
        problem = failed("written", error);
    }
    return written;
}

// Opens no transaction, so several statements in one `work` may see different states of the
// database. The query runs forward only: the work can step on with next() but cannot go back to an
// earlier row.
bool RecordsDatabase::read(const Work &work, QString &problem) {
    if (!open(problem)) {
        return false;
    }
    QSqlQuery query(QSqlDatabase::database(connectionName_, false));
    query.setForwardOnly(true);
    if (!work(query)) {
        problem = failed("read", query.lastError());
        return false;
    }
    return true;
}

// The list is empty both when nothing matches and when the read fails; `problem` is written only
// on a failure, so a caller that passes it in empty can tell the two apart.
std::vector<GaugeSummary> RecordsDatabase::gauges(const QString &search, QString &problem) {
    std::vector<GaugeSummary> gauges;
    if (!open(problem)) {
        return gauges;
    }
    QString statement = QStringLiteral("SELECT ") + QLatin1String(kGaugeColumns) + QStringLiteral(" FROM gauges g");
    QVariantList values;
    if (const QString text = search.trimmed(); !text.isEmpty()) {
        const QString pattern = likePattern(text);
        statement += QStringLiteral(
            " WHERE CAST(g.serial_number AS TEXT) LIKE ? ESCAPE '\\' OR LOWER(g.last_seen) LIKE ? ESCAPE '\\'");
        values << pattern << pattern;
        // A text that is a whole number also counts as a device type: "12" finds the serial
        // numbers and times that contain 12, and the gauges whose type is exactly 12.
        std::set<int> types = deviceTypesNamed(text);
        bool isNumber = false;
        if (const int type = text.toInt(&isNumber); isNumber) {
            types.insert(type);
        }
        // Left out when no type matches, because PostgreSQL does not accept an empty IN (). For
        // two types the clause ends in "(?,?)", with the values added in the same order as the
        // marks.
        if (!types.empty()) {
            QStringList marks;
            for (const int type : types) {
                marks << QStringLiteral("?");
                values << type;
            }
            statement += QStringLiteral(" OR g.device_type IN (") + marks.join(QLatin1Char(',')) + QLatin1Char(')');
        }
    }
    // The device type and serial number settle the order of gauges last seen at the same moment.
    statement += QStringLiteral(" ORDER BY g.last_seen DESC, g.device_type, g.serial_number");
    QSqlQuery query(QSqlDatabase::database(connectionName_, false));
    query.setForwardOnly(true);
    if (!runStatement(query, statement, values)) {
        problem = failed("read", query.lastError());
        return gauges;
    }
    while (query.next()) {
        gauges.push_back(gaugeOf(query, 0));
    }
    return gauges;
}

// Gives one history per device type that has this serial number. The left joins keep a gauge
// without events and an event without snapshots. The columns are read by position: the gauge at 0
// to 7, the event at 8 to 18, the snapshot before at 19 to 21 and the one after at 22 to 24.
std::vector<GaugeHistory> RecordsDatabase::history(std::int32_t serialNumber, QString &problem) {
    std::vector<GaugeHistory> histories;
    if (!open(problem)) {
        return histories;
    }
    // One query for the gauges, their events and both snapshots of each.
    QSqlQuery query(QSqlDatabase::database(connectionName_, false));
    query.setForwardOnly(true);
    if (!runStatement(query,
                      QStringLiteral("SELECT ") + QLatin1String(kGaugeColumns) +
                          QStringLiteral(", e.id, e.identity, e.kind, e.detail, e.time, e.user_name, e.host, e.face,"
                                         " e.result_code, e.result_step, e.result_message,"
                                         " e.before_hash, b.memory, b.tarn, e.after_hash, a.memory, a.tarn"
                                         " FROM gauges g"
                                         " LEFT JOIN events e ON e.gauge_id = g.id"
                                         " LEFT JOIN snapshots b ON b.hash = e.before_hash"
                                         " LEFT JOIN snapshots a ON a.hash = e.after_hash"
                                         " WHERE g.serial_number = ?"
                                         " ORDER BY g.device_type, e.time, e.id"),
                      {serialNumber})) {
        problem = failed("read", query.lastError());
        return histories;
    }
    // A snapshot is read and checked once however many events show it (one event's after is often the next one's
    // before). One damaged or forged is left out of the event, its key kept in `damaged`.
    QHash<QString, std::optional<GaugeSnapshot>> snapshots;
    // `column` holds the key, and the two after it the memory and the tarn text. A NULL key means
    // that the event has no such snapshot, which is not damage.
    const auto snapshotAt = [&](int column, QString &damaged) -> std::optional<GaugeSnapshot> {
        if (query.isNull(column)) {
            return std::nullopt;
        }
        const QString hash = query.value(column).toString();
        auto known = snapshots.constFind(hash);
        if (known == snapshots.constEnd()) {
            known = snapshots.insert(
                hash, checkedSnapshot(hash, query.value(column + 1).toString(), query.value(column + 2).toString()));
        }
        // A failed check is remembered like a good one, so a damaged snapshot is not hashed again,
        // yet its key is set in every event that names it.
        if (!*known) {
            damaged = hash;
        }
        return *known;
    };
    while (query.next()) {
        const QString gaugeId = query.value(0).toString();
        // Works because the rows are ordered by device type, which brings the rows of one gauge
        // together: for a given serial number there is one gauge per type. With another order a
        // gauge would be split into several histories.
        if (histories.empty() || histories.back().gauge.id != gaugeId) {
            histories.push_back(GaugeHistory{gaugeOf(query, 0), {}});
        }
        if (query.isNull(8)) {
            continue;  // a gauge without events
        }
        // The reference stays good for the rest of this round, since `histories` grows only at the
        // top of the loop.
        const GaugeSummary &gauge = histories.back().gauge;
        RecordedEvent recorded;
        recorded.id = query.value(8).toString();
        GaugeEvent &event = recorded.event;
        event.deviceType = gauge.deviceType;
        event.serialNumber = gauge.serialNumber;
        event.identity = identityOfText(query.value(9).toString());
        // A kind name that eventKindOf does not know is read as Identified, so the event stays in
        // the history instead of being dropped.
        event.kind = eventKindOf(query.value(10).toString()).value_or(GaugeEventKind::Identified);
        event.detail = query.value(11).toString();
        event.time = timeOfText(query.value(12).toString());
        recorded.user = query.value(13).toString();
        recorded.host = query.value(14).toString();
        recorded.face = query.value(15).toString();
        event.code = static_cast<BusResult>(query.value(16).toInt());
        event.step = query.value(17).toString();
        event.message = query.value(18).toString();
        event.before = snapshotAt(19, recorded.damaged.before);
        event.after = snapshotAt(22, recorded.damaged.after);
        histories.back().events.push_back(std::move(recorded));
    }
    return histories;
}

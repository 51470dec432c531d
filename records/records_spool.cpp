// The spool: events waiting on this PC for their database, and their sending there.
#include "records/records_spool.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>

#include "records/gauge_records.h"
#include "records/records_database.h"
#include "records/records_json.h"
#include "records/sql_statement.h"
#include "records/sqlite_wal.h"

namespace {

QString spoolProblem(const QString &path, const QString &what) {
    return QStringLiteral("The spool %1 %2").arg(QDir::toNativeSeparators(path), what);
}

}  // namespace

// The connection name holds a fresh UUID because Qt registers connections by name for the whole
// process: two spools on the same file would otherwise replace each other's connection. The file
// itself is not touched before the first call that needs it.
RecordsSpool::RecordsSpool(QString path)
    : path_(std::move(path)),
      connectionName_(QStringLiteral("presvik-spool-%1").arg(QUuid::createUuid().toString(QUuid::WithoutBraces))) {}

RecordsSpool::~RecordsSpool() {
    // A spool that was never used has no connection to remove. The handle used for closing ends
    // with its own statement, since removeDatabase() wants no copy of the connection still alive;
    // the argument false keeps the lookup from opening it.
    if (QSqlDatabase::contains(connectionName_)) {
        QSqlDatabase::database(connectionName_, false).close();
        QSqlDatabase::removeDatabase(connectionName_);
    }
}

// The public methods call this first, so the file is opened on first use. opened_ is set only once
// the journal mode, the sync setting and the table are all in place; after a failure the next call
// goes through all the steps again.
bool RecordsSpool::open(QString &problem) {
    if (opened_) {
        return true;
    }
    const QString folder = QFileInfo(path_).absolutePath();
    // SQLite creates a missing file, but not a missing folder.
    if (!QDir().mkpath(folder)) {
        problem = spoolProblem(
            path_,
            QStringLiteral("cannot be made: its folder %1 cannot be made").arg(QDir::toNativeSeparators(folder)));
        return false;
    }
    // An earlier failed open leaves its connection registered under this name, so it is taken up
    // again rather than added twice.
    QSqlDatabase db = QSqlDatabase::contains(connectionName_)
                          ? QSqlDatabase::database(connectionName_, false)
                          : QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connectionName_);
    db.setDatabaseName(path_);
    // Connect options count only when set before open().
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(RecordsDatabase::kBusyTimeoutMs));
    if (!db.open()) {
        problem = spoolProblem(path_, QStringLiteral("cannot be opened: %1").arg(db.lastError().text()));
        return false;
    }
    QSqlQuery query(db);
    if (!turnToWal(query)) {
        problem = spoolProblem(path_, QStringLiteral("cannot be opened: %1").arg(query.lastError().text()));
        db.close();
        return false;
    }
    // The synchronous setting belongs to the connection, not to the file, so it is set at every
    // opening. In WAL mode, FULL syncs the log at each commit, which add() relies on to keep an
    // event through a power cut.
    for (const char *statement : {"PRAGMA synchronous=FULL",
                                  "CREATE TABLE IF NOT EXISTS spool (id TEXT PRIMARY KEY, database TEXT NOT NULL, "
                                  "event TEXT NOT NULL, added TEXT)"}) {
        if (!query.exec(QLatin1String(statement))) {
            problem = spoolProblem(path_, QStringLiteral("cannot be opened: %1").arg(query.lastError().text()));
            db.close();
            return false;
        }
    }
    opened_ = true;
    return true;
}

bool RecordsSpool::add(const QString &databaseName, const RecordedEvent &event, QString &problem) {
    if (!open(problem)) {
        return false;
    }
    // Kept once: an event spooled again (its sending failed) is the same event.
    QSqlQuery query(QSqlDatabase::database(connectionName_, false));
    // An ignored insert leaves the first row as it was, with its time, so an event spooled again
    // keeps its place in the queue. The time is UTC text of fixed width, so sorting it as text
    // sorts by time.
    if (!runStatement(query,
                      QStringLiteral("INSERT OR IGNORE INTO spool (id, database, event, added) VALUES (?, ?, ?, ?)"),
                      {event.id, databaseName,
                       QString::fromUtf8(QJsonDocument(eventObject(event)).toJson(QJsonDocument::Compact)),
                       QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs)})) {
        problem = spoolProblem(path_, QStringLiteral("cannot be written: %1").arg(query.lastError().text()));
        return false;
    }
    return true;
}

std::vector<RecordedEvent> RecordsSpool::waiting(const QString &databaseName, QString &problem) {
    std::vector<RecordedEvent> events;
    if (!open(problem)) {
        return events;
    }
    QSqlQuery query(QSqlDatabase::database(connectionName_, false));
    // Events added within the same millisecond have equal times; rowid then keeps them in the
    // order of their insertion.
    if (!runStatement(query, QStringLiteral("SELECT id, event FROM spool WHERE database = ? ORDER BY added, rowid"),
                      {databaseName})) {
        problem = spoolProblem(path_, QStringLiteral("cannot be read: %1").arg(query.lastError().text()));
        return events;
    }
    while (query.next()) {
        const QJsonDocument document = QJsonDocument::fromJson(query.value(1).toString().toUtf8());
        const std::optional<RecordedEvent> event =
            document.isObject() ? eventOfObject(document.object()) : std::nullopt;
        // A damaged row is passed over but stays in the file, and the sound events after it are
        // still returned. So problem can be set along with a list that is not empty, and it names
        // the last damaged row.
        if (!event) {
            problem = spoolProblem(path_, QStringLiteral("holds a damaged event %1").arg(query.value(0).toString()));
            continue;
        }
        events.push_back(*event);
    }
    return events;
}

// Removing an id that is not in the spool succeeds too, since a DELETE that finds no row is no
// error.
bool RecordsSpool::remove(const QString &eventId, QString &problem) {
    if (!open(problem)) {
        return false;
    }
    QSqlQuery query(QSqlDatabase::database(connectionName_, false));
    if (!runStatement(query, QStringLiteral("DELETE FROM spool WHERE id = ?"), {eventId})) {
        problem = spoolProblem(path_, QStringLiteral("cannot be written: %1").arg(query.lastError().text()));
        return false;
    }
    return true;
}

// Zero is also the answer on a failure, which only problem tells apart. Rows are counted without
// being parsed, so a damaged event that waiting() leaves out is counted here.
int RecordsSpool::count(const QString &databaseName, QString &problem) {
    if (!open(problem)) {
        return 0;
    }
    QSqlQuery query(QSqlDatabase::database(connectionName_, false));
    if (!runStatement(query, QStringLiteral("SELECT COUNT(*) FROM spool WHERE database = ?"), {databaseName}) ||
        !query.next()) {
        problem = spoolProblem(path_, QStringLiteral("cannot be read: %1").arg(query.lastError().text()));
        return 0;
    }
    return query.value(0).toInt();
}

// Sends the waiting events in their order and stops at the first that fails, so later ones do not
// overtake it. With nothing to send, the database is not tried at all.
GaugeRecords::SyncResult GaugeRecords::sync() {
    SyncResult result;
    RecordsSpool spool(spoolPath_);
    const std::vector<RecordedEvent> waiting = spool.waiting(location_.name, result.problem);
    if (waiting.empty()) {
        return result;
    }
    // This object's database when it works; after an earlier failure it is tried anew here, since the database may
    // be back (a failure just now is not tried twice: a server that is gone would be waited for twice).
    std::unique_ptr<RecordsDatabase> fresh;
    RecordsDatabase *database = nullptr;
    QString problem;
    // Read before available() is called, so that a failure in that call does not lead into the
    // second branch and a second wait.
    const bool failedBefore = failed_;
    if (!failedBefore && available(problem) && database_) {
        database = database_.get();
    } else if (failedBefore) {
        fresh = std::make_unique<RecordsDatabase>(location_);
        problem.clear();
        if (fresh->open(problem)) {
            database = fresh.get();
        }
    }
    for (const RecordedEvent &event : waiting) {
        // Not looked at afterwards: an event the database already holds counts as sent and leaves
        // the spool like a new one.
        bool added = false;
        // Recorded (or found recorded already, the spool kept it after an earlier sending) before it leaves
        // the spool, so that a failure in between sends it again rather than lose it.
        if (!database || !database->insert(event, added, problem) || !spool.remove(event.id, problem)) {
            break;
        }
        ++result.sent;
    }
    // With five events waiting and the third failing, sent is 2 and left is 3. The sending's
    // problem then replaces the one from reading the spool; when all were sent, a damaged row
    // reported by waiting() stays in the result.
    result.left = static_cast<int>(waiting.size()) - result.sent;
    if (result.left > 0) {
        result.problem = problem;
    }
    return result;
}

int GaugeRecords::spooled(QString &problem) {
    return RecordsSpool(spoolPath_).count(location_.name, problem);
}

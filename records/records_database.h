#pragma once

#include <QString>
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "records/recorded_event.h"

class QSqlError;
class QSqlQuery;
class QVariant;
#include "records/records_location.h"

// Adds the Qt SQL connection `name` of this thread to the location, not yet opened: the driver, where the
// database is, and on SQLite a busy timeout (another program or thread writing is waited for, not failed, up to
// RecordsDatabase::kBusyTimeoutMs).
void addRecordsConnection(const RecordsLocation &location, const QString &name);

// Why a records call failed, beside its message, so that each face says it in its own words.
enum class RecordsFailure {
    Unreachable,  // the server cannot be reached or refused the connection
    Full,         // the server takes no more connections
    NoAnswer,     // the records did not answer within the bound: a lock another session holds, a stalled server
    Refused,      // anything else: a statement refused, a file damaged or of a newer program
};

// One connection of this thread to a records database, SQLite or PostgreSQL, with the same tables on both. The
// schema is kept as numbered migration steps in the program with a version table, each step in one
// transaction; a database of a newer schema is never written. Every query binds its values.
class RecordsDatabase {
public:
    // The schema version this program writes.
    static constexpr int kSchemaVersion = 8;

    // How long a records call waits on the database before it fails with that reason (an event then goes to the
    // spool), so that a row another session holds or a server that stalls never holds a gauge's work, a
    // certificate or Ctrl+C for long. A lock gives up first, so that a wait for one is said as such.
    static constexpr int kStatementTimeoutMs = 5000;
    static constexpr int kLockTimeoutMs = 3000;
    // A transaction of this program left open (the program stopped in the middle of one) ends on the server and
    // frees the rows it holds for the other benches.
    static constexpr int kIdleInTransactionTimeoutMs = 10000;
    // SQLite: another program or thread writing.
    static constexpr int kBusyTimeoutMs = 5000;

    explicit RecordsDatabase(RecordsLocation location);
    ~RecordsDatabase();  // closes and removes this thread's connection
    RecordsDatabase(const RecordsDatabase &) = delete;
    RecordsDatabase &operator=(const RecordsDatabase &) = delete;

    // Connects (SQLite: WAL, foreign keys on, a busy timeout, synced commits; the file and its folder made when
    // missing) and brings the schema to this program's version. False with the message to show.
    bool open(QString &problem);

    // Records the event, its gauge (made, or its last seen and firmware brought forward) and its snapshots
    // (stored once per content), all in one transaction, committed before it returns. An event whose id is
    // recorded already adds nothing: `added` is false then.
    bool insert(const RecordedEvent &event, bool &added, QString &problem);

    // Many events in one transaction: all of them or, on failure, none. `added` counts those not recorded before;
    // when none is new, nothing changes.
    bool insertAll(const std::vector<RecordedEvent> &events, int &added, QString &problem);

    std::vector<GaugeSummary> gauges(const QString &search, QString &problem);
    std::vector<GaugeHistory> history(std::int32_t serialNumber, QString &problem);

    // What is recorded beside the events (calibration_records.h): `work` runs its statements on `query`, in one
    // transaction committed when it returns true (a failed statement returns false). False with the message.
    using Work = std::function<bool(QSqlQuery &query)>;
    bool transaction(const Work &work, QString &problem);
    // `work` reads through `query`; false with the message when a statement failed.
    bool read(const Work &work, QString &problem);

    const RecordsLocation &location() const { return location_; }
    // Why the last call that failed failed.
    RecordsFailure lastFailure() const { return lastFailure_; }

private:
    bool write(QSqlQuery &query, const RecordedEvent &event, bool &added, QSqlError &error);
    // The message for a statement that failed, its kind kept as the last failure.
    QString failed(const char *what, const QSqlError &error);

    RecordsLocation location_;
    QString connectionName_;
    bool opened_ = false;
    RecordsFailure lastFailure_ = RecordsFailure::Refused;
};

// In a transaction at work: the id of the gauge, made or brought forward as an event of it at `time` makes it.
bool recordGauge(QSqlQuery &query, int deviceType, const std::array<std::uint8_t, 4> &identity,
                 std::int32_t serialNumber, const QDateTime &time, QVariant &gaugeId);
// In a transaction at work: the snapshot, stored once per content; `hash` is its key. The database refuses it
// when another content is stored under that key.
bool recordSnapshot(QSqlQuery &query, const GaugeSnapshot &snapshot, QString &hash);
// A snapshot as read back, stored under `hash` with this memory text and *.Tarn text: its content when that is what
// the key says, nullopt when it is damaged or forged (never to be shown or restored).
std::optional<GaugeSnapshot> checkedSnapshot(const QString &hash, const QString &memory, const QString &tarn);

// A gauge's identity (class, group, firmware year and week) as the records keep it: "7 1 8 12".
QString recordsIdentityText(const std::array<std::uint8_t, 4> &identity);
std::array<std::uint8_t, 4> recordsIdentityOfText(const QString &text);

// Times as the records keep them: UTC with milliseconds, always the same length, so that the text sorts as the
// time does.
QString recordsTimeText(const QDateTime &time);

// Who records a row, as the rows' recorded_by names it: the account the process runs under. A PostgreSQL server
// puts its login role in its place.
QString recordsLogin();
// Tests record as another account of the PC would (empty: the process's own again). Nothing outside the program
// reaches it: no setting, variable or option names an account.
void setRecordsLoginForTests(const QString &login);
QDateTime recordsTimeOfText(const QString &text);

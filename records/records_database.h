#pragma once

#include <QString>
#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "records/recorded_event.h"

class QSqlError;
class QSqlQuery;
class QVariant;
#include "records/records_location.h"

// Adds the Qt SQL connection `name` of this thread to the location, not yet opened: the driver, where the
// database is, and on SQLite a busy timeout (another program or thread writing is waited for, not failed).
void addRecordsConnection(const RecordsLocation &location, const QString &name);

// One connection of this thread to a records database, SQLite or PostgreSQL, with the same tables on both. The
// schema is kept as numbered migration steps in the program with a version table, each step in one
// transaction; a database of a newer schema is never written. Every query binds its values.
class RecordsDatabase {
public:
    // The schema version this program writes.
    static constexpr int kSchemaVersion = 7;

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

private:
    bool write(const RecordedEvent &event, bool &added, QSqlError &error);

    RecordsLocation location_;
    QString connectionName_;
    bool opened_ = false;
};

// In a transaction at work: the id of the gauge, made or brought forward as an event of it at `time` makes it.
bool recordGauge(QSqlQuery &query, int deviceType, const std::array<std::uint8_t, 4> &identity,
                 std::int32_t serialNumber, const QDateTime &time, QVariant &gaugeId);
// In a transaction at work: the snapshot, stored once per content; `hash` is its key.
bool recordSnapshot(QSqlQuery &query, const GaugeSnapshot &snapshot, QString &hash);

// A gauge's identity (class, group, firmware year and week) as the records keep it: "7 1 8 12".
QString recordsIdentityText(const std::array<std::uint8_t, 4> &identity);
std::array<std::uint8_t, 4> recordsIdentityOfText(const QString &text);

// Times as the records keep them: UTC with milliseconds, always the same length, so that the text sorts as the
// time does.
QString recordsTimeText(const QDateTime &time);

// Who records a row, as the rows' recorded_by names it: the account the process runs under. A PostgreSQL server
// puts its login role in its place.
QString recordsLogin();
QDateTime recordsTimeOfText(const QString &text);

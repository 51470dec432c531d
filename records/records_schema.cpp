#include "records/records_schema.h"

#include <QCryptographicHash>

namespace {

// Both databases: text UUID keys, UTC times as ISO 8601 text (which sorts as time does).
QStringList tables() {
    return {
        QStringLiteral("CREATE TABLE gauges ("
                       " id TEXT PRIMARY KEY,"
                       " serial_number INTEGER NOT NULL,"
                       " device_type INTEGER NOT NULL,"
                       " device_class INTEGER NOT NULL,"
                       " device_group INTEGER NOT NULL,"
                       " firmware TEXT NOT NULL,"
                       " first_seen TEXT NOT NULL,"
                       " last_seen TEXT NOT NULL,"
                       " UNIQUE (device_type, serial_number))"),
        // The gauge list, newest seen first; a serial number's gauges for their history.
        QStringLiteral("CREATE INDEX gauges_by_last_seen ON gauges (last_seen)"),
        QStringLiteral("CREATE INDEX gauges_by_serial_number ON gauges (serial_number)"),
        QStringLiteral("CREATE TABLE snapshots ("
                       " hash TEXT PRIMARY KEY,"
                       " memory TEXT NOT NULL,"
                       " tarn TEXT NOT NULL)"),
        QStringLiteral("CREATE TABLE events ("
                       " id TEXT PRIMARY KEY,"
                       " gauge_id TEXT REFERENCES gauges (id),"
                       " device_type INTEGER NOT NULL,"
                       " identity TEXT NOT NULL,"
                       " serial_number INTEGER,"
                       " kind TEXT NOT NULL,"
                       " detail TEXT NOT NULL,"
                       " time TEXT NOT NULL,"
                       " user_name TEXT NOT NULL,"
                       " host TEXT NOT NULL,"
                       " face TEXT NOT NULL,"
                       " result_code INTEGER NOT NULL,"
                       " result_step TEXT NOT NULL,"
                       " result_message TEXT NOT NULL,"
                       " before_hash TEXT REFERENCES snapshots (hash),"
                       " after_hash TEXT REFERENCES snapshots (hash))"),
        // A gauge's history by time.
        QStringLiteral("CREATE INDEX events_by_gauge_time ON events (gauge_id, time, id)"),
    };
}

// Events and snapshots are never changed or deleted; a correction is a new event.
QStringList neverChangeSQLite() {
    QStringList statements;
    for (const char *table : {"events", "snapshots"}) {
        for (const char *what : {"UPDATE", "DELETE"}) {
            statements << QStringLiteral(
                              "CREATE TRIGGER %1_never_%2 BEFORE %3 ON %1 BEGIN"
                              " SELECT RAISE(ABORT, 'the records'' %1 are never changed or deleted');"
                              " END")
                              .arg(QLatin1String(table), QString::fromLatin1(what).toLower(), QLatin1String(what));
        }
    }
    return statements;
}

QStringList neverChangePostgreSQL() {
    QStringList statements{
        QStringLiteral("CREATE FUNCTION records_never_change() RETURNS trigger LANGUAGE plpgsql AS $$"
                       " BEGIN RAISE EXCEPTION 'the records'' % are never changed or deleted', TG_TABLE_NAME;"
                       " END $$"),
    };
    for (const char *table : {"events", "snapshots"}) {
        statements << QStringLiteral(
                          "CREATE TRIGGER %1_never_change BEFORE UPDATE OR DELETE ON %1"
                          " FOR EACH ROW EXECUTE FUNCTION records_never_change()")
                          .arg(QLatin1String(table))
                   << QStringLiteral(
                          "CREATE TRIGGER %1_never_truncated BEFORE TRUNCATE ON %1"
                          " FOR EACH STATEMENT EXECUTE FUNCTION records_never_change()")
                          .arg(QLatin1String(table));
    }
    return statements;
}

}  // namespace

QStringList migrationStep(int version, RecordsDialect dialect) {
    switch (version) {
        case 1:
            return tables() + (dialect == RecordsDialect::SQLite ? neverChangeSQLite() : neverChangePostgreSQL());
        default:
            return {};
    }
}

QString snapshotHash(const GaugeSnapshot &snapshot) {
    const QByteArray content = (memoryText(snapshot.memory) + QStringLiteral("\n--\n") + snapshot.tarnText).toUtf8();
    return QString::fromLatin1(QCryptographicHash::hash(content, QCryptographicHash::Sha256).toHex());
}

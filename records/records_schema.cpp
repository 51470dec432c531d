#include "records/records_schema.h"

#include "records/lab_schema.h"

#include <QCryptographicHash>
#include <initializer_list>
#include <utility>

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

// Rows of these tables are never changed or deleted: a correction is a new row.
constexpr const char *kNeverChangeFunction =
    "CREATE FUNCTION records_never_change() RETURNS trigger LANGUAGE plpgsql AS $$"
    " BEGIN RAISE EXCEPTION 'the records'' % are never changed or deleted', TG_TABLE_NAME;"
    " END $$";

// series: the series' name ("M1"), or "zero" and "full_scale" for the adjust's points; step: in the plan of its
// phase, -1 for the adjust's. ordinal: the order taken. taken: when it was recorded, UTC. attempt (step 4): a point
// taken again after the one before it was withdrawn counts up from 0.
QString pointsTable(const char *name, const char *unique, bool withAttempt = false) {
    return QStringLiteral(
               "CREATE TABLE %1 ("
               " id TEXT PRIMARY KEY,"
               " calibration_id TEXT NOT NULL REFERENCES calibrations (id),"
               " phase TEXT NOT NULL CHECK (phase IN ('as_found', 'adjust', 'as_left')),"
               " ordinal INTEGER NOT NULL,"
               " step INTEGER NOT NULL,"
               " series TEXT NOT NULL,"
               " nominal DOUBLE PRECISION NOT NULL,"
               " mean DOUBLE PRECISION NOT NULL,"
               " count INTEGER NOT NULL,"
               " standard_deviation DOUBLE PRECISION NOT NULL,"
               " spread DOUBLE PRECISION NOT NULL,"
               " reference DOUBLE PRECISION NOT NULL,"
               " taken TEXT NOT NULL,%2"
               " UNIQUE (calibration_id, ordinal),"
               " %3)")
        .arg(QLatin1String(name), withAttempt ? QStringLiteral(" attempt INTEGER NOT NULL DEFAULT 0,") : QString(),
             QLatin1String(unique));
}

// Calibrations (step 2): the reference standards, each calibration with the standards it used, and its points as
// they were taken. Booleans are 0 or 1 on both databases; DOUBLE PRECISION is REAL to SQLite.
QStringList calibrationTables() {
    return {
        // A standard with a new certificate is a new row: a calibration's standard stays as it was.
        QStringLiteral("CREATE TABLE reference_standards ("
                       " id TEXT PRIMARY KEY,"
                       " maker TEXT NOT NULL,"
                       " model TEXT NOT NULL,"
                       " serial_number TEXT NOT NULL,"
                       " range_min DOUBLE PRECISION NOT NULL,"
                       " range_max DOUBLE PRECISION NOT NULL,"
                       " expanded_uncertainty DOUBLE PRECISION NOT NULL,"
                       " k DOUBLE PRECISION NOT NULL,"
                       " certificate_number TEXT NOT NULL,"
                       " due_date TEXT NOT NULL,"
                       " created TEXT NOT NULL)"),
        QStringLiteral("CREATE INDEX reference_standards_by_identity"
                       " ON reference_standards (maker, model, serial_number, created)"),
        // What was set at the start never changes; the closing columns are set once, with the move from 'open'.
        QStringLiteral("CREATE TABLE calibrations ("
                       " id TEXT PRIMARY KEY,"
                       " gauge_id TEXT NOT NULL REFERENCES gauges (id),"
                       " device_type INTEGER NOT NULL,"
                       " identity TEXT NOT NULL,"
                       " serial_number INTEGER NOT NULL,"
                       // The setup, whole, so that a calibration resumed goes on as it started.
                       " sequence TEXT NOT NULL,"
                       " sequence_version TEXT NOT NULL,"
                       " channel TEXT NOT NULL,"
                       " range_min DOUBLE PRECISION NOT NULL,"
                       " range_max DOUBLE PRECISION NOT NULL,"
                       " resolution DOUBLE PRECISION NOT NULL,"
                       " reference_uncertainty DOUBLE PRECISION NOT NULL,"
                       " reference_k DOUBLE PRECISION NOT NULL,"
                       " permissible_error_bar DOUBLE PRECISION NOT NULL,"
                       " permissible_error_percent_of_span DOUBLE PRECISION NOT NULL,"
                       " permissible_error_percent_of_reading DOUBLE PRECISION NOT NULL,"
                       " decision_rule TEXT NOT NULL,"
                       " stability_resolution DOUBLE PRECISION NOT NULL,"
                       " stability_noise_allowance DOUBLE PRECISION NOT NULL,"
                       " stability_window_ms INTEGER NOT NULL,"
                       " stability_minimum_samples INTEGER NOT NULL,"
                       " settle_within_ms INTEGER NOT NULL,"
                       " with_adjust INTEGER NOT NULL CHECK (with_adjust IN (0, 1)),"
                       " user_name TEXT NOT NULL,"
                       " host TEXT NOT NULL,"
                       " face TEXT NOT NULL,"
                       " ambient_temperature DOUBLE PRECISION,"
                       " ambient_humidity DOUBLE PRECISION,"
                       " ambient_pressure DOUBLE PRECISION,"
                       " started TEXT NOT NULL,"
                       " corrects TEXT REFERENCES calibrations (id),"
                       " before_hash TEXT REFERENCES snapshots (hash),"
                       " state TEXT NOT NULL CHECK (state IN ('open', 'closed', 'abandoned')),"
                       " closed TEXT,"
                       " adjust TEXT,"
                       " evaluation TEXT,"
                       " conforms INTEGER CHECK (conforms IN (0, 1)),"
                       " after_hash TEXT REFERENCES snapshots (hash),"
                       " CHECK (state = 'open' AND closed IS NULL AND evaluation IS NULL AND conforms IS NULL"
                       "  AND after_hash IS NULL"
                       "  OR state = 'closed' AND closed IS NOT NULL AND evaluation IS NOT NULL"
                       "  OR state = 'abandoned' AND closed IS NOT NULL AND evaluation IS NULL AND conforms IS NULL))"),
        // A gauge's calibrations by time, its open ones to resume; the corrections of one.
        QStringLiteral("CREATE INDEX calibrations_by_gauge ON calibrations (device_type, serial_number, started)"),
        QStringLiteral("CREATE INDEX calibrations_by_corrected ON calibrations (corrects)"),
        QStringLiteral("CREATE TABLE calibration_standards ("
                       " calibration_id TEXT NOT NULL REFERENCES calibrations (id),"
                       " standard_id TEXT NOT NULL REFERENCES reference_standards (id),"
                       " role TEXT NOT NULL,"
                       " overridden INTEGER NOT NULL CHECK (overridden IN (0, 1)),"
                       " override_reason TEXT,"
                       " PRIMARY KEY (calibration_id, standard_id, role))"),
        pointsTable("calibration_points", "UNIQUE (calibration_id, phase, step, series)"),
    };
}

// The columns a calibration is started with: never changed.
constexpr const char *kCalibrationStartColumns[] = {
    "id",
    "gauge_id",
    "device_type",
    "identity",
    "serial_number",
    "sequence",
    "sequence_version",
    "channel",
    "range_min",
    "range_max",
    "resolution",
    "reference_uncertainty",
    "reference_k",
    "permissible_error_bar",
    "permissible_error_percent_of_span",
    "permissible_error_percent_of_reading",
    "decision_rule",
    "stability_resolution",
    "stability_noise_allowance",
    "stability_window_ms",
    "stability_minimum_samples",
    "settle_within_ms",
    "with_adjust",
    "user_name",
    "host",
    "face",
    "ambient_temperature",
    "ambient_humidity",
    "ambient_pressure",
    "started",
    "corrects",
    "before_hash",
};

// The columns of the instrument a calibration read its reference from (step 4), started with too.
constexpr const char *kReferenceReadColumns[] = {
    "reference_read_device_type",
    "reference_read_serial_number",
    "reference_read_identity",
};

// Which columns a calibration keeps from its start, as of a migration step.
enum class StartColumns { OfStep2, OfStep4 };

// "NEW.id IS NOT OLD.id OR NEW.gauge_id IS NOT OLD.gauge_id ...", with the dialect's null-safe comparison.
QString startChanged(const char *isNot, StartColumns columns) {
    QStringList changed;
    const auto add = [&](const char *column) {
        changed << QStringLiteral("NEW.%1 %2 OLD.%1").arg(QLatin1String(column), QLatin1String(isNot));
    };
    for (const char *column : kCalibrationStartColumns) {
        add(column);
    }
    if (columns == StartColumns::OfStep4) {
        for (const char *column : kReferenceReadColumns) {
            add(column);
        }
    }
    return changed.join(QStringLiteral(" OR "));
}

QString startNeverChangesSQLite(StartColumns columns) {
    return QStringLiteral(
               "CREATE TRIGGER calibrations_start_never_change BEFORE UPDATE ON calibrations"
               " WHEN %1 BEGIN"
               " SELECT RAISE(ABORT, 'a calibration keeps what it was started with');"
               " END")
        .arg(startChanged("IS NOT", columns));
}

QString calibrationRulesFunctionPostgreSQL(const char *create, StartColumns columns) {
    return QStringLiteral(
               "%1 FUNCTION calibration_rules() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN"
               " IF TG_OP <> 'UPDATE' THEN"
               "  RAISE EXCEPTION 'the records'' calibrations are never deleted';"
               " END IF;"
               " IF OLD.state <> 'open' THEN"
               "  RAISE EXCEPTION 'a calibration closed or abandoned is never changed';"
               " END IF;"
               " IF %2 THEN"
               "  RAISE EXCEPTION 'a calibration keeps what it was started with';"
               " END IF;"
               " RETURN NEW; END $$")
        .arg(QLatin1String(create), startChanged("IS DISTINCT FROM", columns));
}

// SQLite: a table whose rows only an open calibration gains.
QString onlyWhileOpenSQLite(const char *table) {
    return QStringLiteral(
               "CREATE TRIGGER %1_only_while_open BEFORE INSERT ON %1"
               " WHEN (SELECT state FROM calibrations WHERE id = NEW.calibration_id) IS NOT 'open' BEGIN"
               " SELECT RAISE(ABORT, 'a calibration that is not open gains nothing');"
               " END")
        .arg(QLatin1String(table));
}

// The calibrations' rules, the same on both databases:
//  - standards, calibration_standards and points are never changed or deleted;
//  - a calibration is never deleted; once closed or abandoned it is never changed; while open, what it was
//    started with never changes, and its other columns (state, closed, adjust, evaluation, conforms, after_hash)
//    may: the table's CHECK keeps the closing ones empty while open and the evaluation there once closed;
//  - a calibration that is not open gains no points and no standards.
QStringList calibrationRulesSQLite() {
    QStringList statements = neverChangeSQLite({"reference_standards", "calibration_standards", "calibration_points"});
    statements << QStringLiteral(
                      "CREATE TRIGGER calibrations_never_delete BEFORE DELETE ON calibrations BEGIN"
                      " SELECT RAISE(ABORT, 'the records'' calibrations are never deleted');"
                      " END")
               << QStringLiteral(
                      "CREATE TRIGGER calibrations_closed_never_change BEFORE UPDATE ON calibrations"
                      " WHEN OLD.state <> 'open' BEGIN"
                      " SELECT RAISE(ABORT, 'a calibration closed or abandoned is never changed');"
                      " END")
               << startNeverChangesSQLite(StartColumns::OfStep2);
    for (const char *table : {"calibration_points", "calibration_standards"}) {
        statements << onlyWhileOpenSQLite(table);
    }
    return statements;
}

QStringList calibrationRulesPostgreSQL() {
    QStringList statements =
        neverChangePostgreSQL({"reference_standards", "calibration_standards", "calibration_points"});
    statements << calibrationRulesFunctionPostgreSQL("CREATE", StartColumns::OfStep2)
               << QStringLiteral(
                      "CREATE TRIGGER calibrations_rules BEFORE UPDATE OR DELETE ON calibrations"
                      " FOR EACH ROW EXECUTE FUNCTION calibration_rules()")
               << QStringLiteral(
                      "CREATE TRIGGER calibrations_never_truncated BEFORE TRUNCATE ON calibrations"
                      " FOR EACH STATEMENT EXECUTE FUNCTION records_never_change()")
               // FOR SHARE: a calibration being closed meanwhile is waited for, and then found closed.
               << QStringLiteral(
                      "CREATE FUNCTION calibration_only_while_open() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN"
                      " PERFORM 1 FROM calibrations WHERE id = NEW.calibration_id AND state = 'open' FOR SHARE;"
                      " IF NOT FOUND THEN"
                      "  RAISE EXCEPTION 'a calibration that is not open gains nothing';"
                      " END IF;"
                      " RETURN NEW; END $$");
    for (const char *table : {"calibration_points", "calibration_standards"}) {
        statements << QStringLiteral(
                          "CREATE TRIGGER %1_only_while_open BEFORE INSERT ON %1"
                          " FOR EACH ROW EXECUTE FUNCTION calibration_only_while_open()")
                          .arg(QLatin1String(table));
    }
    return statements;
}

// Certificates (step 3): each issued once with its documents' bytes and their hashes, the approvals before them,
// and the gauges' calibration intervals as a history (the newest counts). The bytes are BLOB to SQLite, BYTEA to
// PostgreSQL.
QStringList certificateTables(RecordsDialect dialect) {
    const QString bytes = dialect == RecordsDialect::SQLite ? QStringLiteral("BLOB") : QStringLiteral("BYTEA");
    return {
        // number_year: 0 when the lab's pattern counts over all years. A certificate is replaced once, by a
        // revision that says why.
        QStringLiteral("CREATE TABLE certificates ("
                       " id TEXT PRIMARY KEY,"
                       " number TEXT NOT NULL UNIQUE,"
                       " number_year INTEGER NOT NULL CHECK (number_year >= 0),"
                       " number_sequence INTEGER NOT NULL CHECK (number_sequence >= 1),"
                       " revision INTEGER NOT NULL,"
                       " calibration_id TEXT NOT NULL REFERENCES calibrations (id),"
                       " replaces TEXT UNIQUE REFERENCES certificates (id),"
                       " reason TEXT,"
                       " customer_name TEXT NOT NULL,"
                       " customer_address TEXT NOT NULL,"
                       " item_condition TEXT,"
                       " received TEXT NOT NULL,"
                       " issued TEXT NOT NULL,"
                       " issued_by TEXT NOT NULL,"
                       " host TEXT NOT NULL,"
                       " approved_by TEXT,"
                       " approved TEXT,"
                       " pdf %1 NOT NULL,"
                       " dcc %1 NOT NULL,"
                       " pdf_sha256 TEXT NOT NULL,"
                       " dcc_sha256 TEXT NOT NULL,"
                       " UNIQUE (number_year, number_sequence),"
                       " CHECK (revision = 0 AND replaces IS NULL AND reason IS NULL"
                       "  OR revision > 0 AND replaces IS NOT NULL AND reason IS NOT NULL),"
                       " CHECK (approved_by IS NULL AND approved IS NULL"
                       "  OR approved_by IS NOT NULL AND approved IS NOT NULL))")
            .arg(bytes),
        // A calibration's certificates; its first issue is one, whoever issues it at the same time.
        QStringLiteral("CREATE INDEX certificates_by_calibration ON certificates (calibration_id)"),
        QStringLiteral("CREATE UNIQUE INDEX certificates_first_of_calibration ON certificates (calibration_id)"
                       " WHERE replaces IS NULL"),
        QStringLiteral("CREATE INDEX certificates_by_issued ON certificates (issued)"),
        QStringLiteral("CREATE TABLE certificate_approvals ("
                       " calibration_id TEXT PRIMARY KEY REFERENCES calibrations (id),"
                       " approved_by TEXT NOT NULL,"
                       " host TEXT NOT NULL,"
                       " approved TEXT NOT NULL)"),
        QStringLiteral("CREATE TABLE calibration_intervals ("
                       " id TEXT PRIMARY KEY,"
                       " gauge_id TEXT NOT NULL REFERENCES gauges (id),"
                       " months INTEGER NOT NULL CHECK (months BETWEEN 0 AND 120),"
                       " set_at TEXT NOT NULL,"
                       " user_name TEXT NOT NULL)"),
        QStringLiteral("CREATE INDEX calibration_intervals_by_gauge ON calibration_intervals (gauge_id, set_at)"),
    };
}

constexpr const char *kOnlyForClosed = "a certificate is issued or approved only for a closed calibration";
constexpr const char *kApprovedByAnother = "a certificate is approved by another than who calibrated it";

// The certificates' rules, the same on both databases: certificates, approvals and intervals are never changed or
// deleted; a certificate and an approval are only for a closed calibration; an approval is by another than who
// calibrated.
QStringList certificateRulesSQLite() {
    QStringList statements = neverChangeSQLite({"certificates", "certificate_approvals", "calibration_intervals"});
    for (const char *table : {"certificates", "certificate_approvals"}) {
        statements << QStringLiteral(
                          "CREATE TRIGGER %1_only_when_closed BEFORE INSERT ON %1"
                          " WHEN (SELECT state FROM calibrations WHERE id = NEW.calibration_id) IS NOT 'closed' BEGIN"
                          " SELECT RAISE(ABORT, '%2');"
                          " END")
                          .arg(QLatin1String(table), QLatin1String(kOnlyForClosed));
    }
    statements << QStringLiteral(
                      "CREATE TRIGGER certificate_approvals_by_another BEFORE INSERT ON certificate_approvals"
                      " WHEN EXISTS (SELECT 1 FROM calibrations WHERE id = NEW.calibration_id"
                      "  AND LOWER(user_name) = LOWER(NEW.approved_by)) BEGIN"
                      " SELECT RAISE(ABORT, '%1');"
                      " END")
                      .arg(QLatin1String(kApprovedByAnother));
    // SQLite's INSERT OR REPLACE deletes the row it conflicts with without firing its DELETE trigger: a row that
    // would take the place of a recorded one is refused before it is inserted.
    const std::pair<const char *, const char *> replaced[] = {
        {"certificates",
         "id = NEW.id OR number = NEW.number OR replaces = NEW.replaces OR (number_year = NEW.number_year AND"
         " number_sequence = NEW.number_sequence) OR (NEW.replaces IS NULL AND replaces IS NULL AND"
         " calibration_id = NEW.calibration_id)"},
        {"certificate_approvals", "calibration_id = NEW.calibration_id"},
        {"calibration_intervals", "id = NEW.id"},
    };
    for (const auto &[table, sameKey] : replaced) {
        statements << QStringLiteral(
                          "CREATE TRIGGER %1_never_replaced BEFORE INSERT ON %1"
                          " WHEN EXISTS (SELECT 1 FROM %1 WHERE %2) BEGIN"
                          " SELECT RAISE(ABORT, 'the records'' %1 are never changed or deleted');"
                          " END")
                          .arg(QLatin1String(table), QLatin1String(sameKey));
    }
    return statements;
}

QStringList certificateRulesPostgreSQL() {
    QStringList statements = neverChangePostgreSQL({"certificates", "certificate_approvals", "calibration_intervals"});
    statements << QStringLiteral(
                      "CREATE FUNCTION certificate_only_when_closed() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN"
                      " PERFORM 1 FROM calibrations WHERE id = NEW.calibration_id AND state = 'closed';"
                      " IF NOT FOUND THEN"
                      "  RAISE EXCEPTION '%1';"
                      " END IF;"
                      " IF TG_TABLE_NAME = 'certificate_approvals' THEN"
                      "  PERFORM 1 FROM calibrations WHERE id = NEW.calibration_id"
                      "   AND LOWER(user_name) = LOWER(NEW.approved_by);"
                      "  IF FOUND THEN"
                      "   RAISE EXCEPTION '%2';"
                      "  END IF;"
                      " END IF;"
                      " RETURN NEW; END $$")
                      .arg(QLatin1String(kOnlyForClosed), QLatin1String(kApprovedByAnother));
    for (const char *table : {"certificates", "certificate_approvals"}) {
        statements << QStringLiteral(
                          "CREATE TRIGGER %1_only_when_closed BEFORE INSERT ON %1"
                          " FOR EACH ROW EXECUTE FUNCTION certificate_only_when_closed()")
                          .arg(QLatin1String(table));
    }
    return statements;
}

// The reference instrument (step 4): a standard that is a gauge of this family names its device type, and a
// calibration keeps the instrument it read its reference from (none when the reference was typed or from a file),
// from its start on.
QStringList referenceInstrumentColumns(RecordsDialect dialect) {
    QStringList statements{
        QStringLiteral("ALTER TABLE reference_standards ADD COLUMN device_type INTEGER"
                       " CHECK (device_type BETWEEN 1 AND 12)"),
        QStringLiteral("ALTER TABLE calibrations ADD COLUMN reference_read_device_type INTEGER"
                       " CHECK (reference_read_device_type BETWEEN 1 AND 12)"),
        QStringLiteral("ALTER TABLE calibrations ADD COLUMN reference_read_serial_number INTEGER"),
        QStringLiteral("ALTER TABLE calibrations ADD COLUMN reference_read_identity TEXT"),
    };
    if (dialect == RecordsDialect::SQLite) {
        statements << QStringLiteral("DROP TRIGGER calibrations_start_never_change")
                   << startNeverChangesSQLite(StartColumns::OfStep4);
    } else {
        statements << calibrationRulesFunctionPostgreSQL("CREATE OR REPLACE", StartColumns::OfStep4);
    }
    return statements;
}

// Withdrawn points (step 5): a point taken back by the operator, or taken under adjust factors the gauge no longer
// held, stays as it was and is marked by a row here with the reason; the point taken again in its place is a new
// row of a higher attempt. Withdrawals are never changed, and only an open calibration gains them.
constexpr const char *kWithdrawalsTable =
    "CREATE TABLE calibration_withdrawals ("
    " point_id TEXT PRIMARY KEY REFERENCES calibration_points (id),"
    " calibration_id TEXT NOT NULL REFERENCES calibrations (id),"
    " reason TEXT NOT NULL,"
    " withdrawn TEXT NOT NULL)";
constexpr const char *kPointColumns =
    "id, calibration_id, phase, ordinal, step, series, nominal, mean, count, standard_deviation, spread, reference,"
    " taken";

QStringList withdrawalsSQLite() {
    // SQLite cannot drop a table's UNIQUE constraint: the points move to a table of the new shape (its triggers
    // go with the old one and are made again).
    QStringList statements{
        pointsTable("calibration_points_5", "UNIQUE (calibration_id, phase, step, series, attempt)", true),
        QStringLiteral("INSERT INTO calibration_points_5 (%1) SELECT %1 FROM calibration_points")
            .arg(QLatin1String(kPointColumns)),
        QStringLiteral("DROP TABLE calibration_points"),
        QStringLiteral("ALTER TABLE calibration_points_5 RENAME TO calibration_points"),
        QLatin1String(kWithdrawalsTable)};
    statements << neverChangeSQLite({"calibration_points", "calibration_withdrawals"});
    for (const char *table : {"calibration_points", "calibration_withdrawals"}) {
        statements << onlyWhileOpenSQLite(table);
    }
    return statements;
}

QStringList withdrawalsPostgreSQL() {
    QStringList statements{
        QStringLiteral("ALTER TABLE calibration_points ADD COLUMN attempt INTEGER NOT NULL DEFAULT 0"),
        QStringLiteral("ALTER TABLE calibration_points DROP CONSTRAINT"
                       " calibration_points_calibration_id_phase_step_series_key"),
        QStringLiteral("ALTER TABLE calibration_points ADD UNIQUE (calibration_id, phase, step, series, attempt)"),
        QLatin1String(kWithdrawalsTable)};
    statements << neverChangePostgreSQL({"calibration_withdrawals"})
               << QStringLiteral(
                      "CREATE TRIGGER calibration_withdrawals_only_while_open BEFORE INSERT ON"
                      " calibration_withdrawals FOR EACH ROW EXECUTE FUNCTION calibration_only_while_open()");
    return statements;
}

// A withdrawal names a point of its own calibration (step 6): a point of another calibration, closed perhaps, is
// never marked through an open one.
QStringList withdrawnPointOfItsCalibration(RecordsDialect dialect) {
    if (dialect == RecordsDialect::SQLite) {
        return {QStringLiteral(
            "CREATE TRIGGER calibration_withdrawals_of_its_points BEFORE INSERT ON calibration_withdrawals"
            " WHEN (SELECT calibration_id FROM calibration_points WHERE id = NEW.point_id) IS NOT NEW.calibration_id"
            " BEGIN SELECT RAISE(ABORT, 'a calibration withdraws only its own points'); END")};
    }
    return {
        QStringLiteral("CREATE FUNCTION calibration_withdraws_its_points() RETURNS trigger LANGUAGE plpgsql AS $$"
                       " BEGIN"
                       " PERFORM 1 FROM calibration_points WHERE id = NEW.point_id"
                       "  AND calibration_id = NEW.calibration_id;"
                       " IF NOT FOUND THEN"
                       "  RAISE EXCEPTION 'a calibration withdraws only its own points';"
                       " END IF;"
                       " RETURN NEW; END $$"),
        QStringLiteral("CREATE TRIGGER calibration_withdrawals_of_its_points BEFORE INSERT ON"
                       " calibration_withdrawals FOR EACH ROW EXECUTE FUNCTION calibration_withdraws_its_points()")};
}

constexpr const char *kNotItsHash = "a snapshot is stored only under the SHA-256 of its content";
constexpr const char *kAnotherContent =
    "the records hold another content under this snapshot''s hash: damaged or forged";

// Snapshots are checked (step 8): a snapshot is never stored under a hash another content has, so that no one can
// store, ahead of a write, what the write is then recorded to have held. PostgreSQL computes the hash itself and
// refuses a row whose key is not the SHA-256 of its content; SQLite cannot, and refuses another content under a
// hash it holds (the program checks each snapshot against its hash as it reads it, on both).
QStringList snapshotsChecked(RecordsDialect dialect) {
    if (dialect == RecordsDialect::SQLite) {
        return {QStringLiteral("CREATE TRIGGER snapshots_one_content BEFORE INSERT ON snapshots"
                               " WHEN EXISTS (SELECT 1 FROM snapshots WHERE hash = NEW.hash"
                               "  AND (memory IS NOT NEW.memory OR tarn IS NOT NEW.tarn))"
                               " BEGIN SELECT RAISE(ABORT, '%1'); END")
                    .arg(QLatin1String(kAnotherContent))};
    }
    return {QStringLiteral("CREATE FUNCTION snapshot_checked() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN"
                           " IF NEW.hash IS DISTINCT FROM"
                           "  encode(sha256(convert_to(NEW.memory || E'\\n--\\n' || NEW.tarn, 'UTF8')), 'hex') THEN"
                           "  RAISE EXCEPTION '%1';"
                           " END IF;"
                           " PERFORM 1 FROM snapshots WHERE hash = NEW.hash"
                           "  AND (memory, tarn) IS DISTINCT FROM (NEW.memory, NEW.tarn);"
                           " IF FOUND THEN"
                           "  RAISE EXCEPTION '%2';"
                           " END IF;"
                           " RETURN NEW; END $$")
                .arg(QLatin1String(kNotItsHash), QLatin1String(kAnotherContent)),
            QStringLiteral("CREATE TRIGGER snapshots_checked BEFORE INSERT ON snapshots"
                           " FOR EACH ROW EXECUTE FUNCTION snapshot_checked()")};
}

}  // namespace

QStringList migrationStep(int version, RecordsDialect dialect) {
    switch (version) {
        case 1:
            if (dialect == RecordsDialect::SQLite) {
                return tables() + neverChangeSQLite({"events", "snapshots"});
            }
            return tables() + QStringList{QLatin1String(kNeverChangeFunction)} +
                   neverChangePostgreSQL({"events", "snapshots"});
        case 2:
            return calibrationTables() +
                   (dialect == RecordsDialect::SQLite ? calibrationRulesSQLite() : calibrationRulesPostgreSQL());
        case 3:
            return certificateTables(dialect) +
                   (dialect == RecordsDialect::SQLite ? certificateRulesSQLite() : certificateRulesPostgreSQL());
        case 4:
            return referenceInstrumentColumns(dialect);
        case 5:
            return dialect == RecordsDialect::SQLite ? withdrawalsSQLite() : withdrawalsPostgreSQL();
        case 6:
            return withdrawnPointOfItsCalibration(dialect);
        case 7:
            return labStep(dialect);
        case 8:
            return snapshotsChecked(dialect);
        default:
            return {};
    }
}

QString snapshotContentHash(const QString &memory, const QString &tarn) {
    const QByteArray content = (memory + QStringLiteral("\n--\n") + tarn).toUtf8();
    return QString::fromLatin1(QCryptographicHash::hash(content, QCryptographicHash::Sha256).toHex());
}

QString snapshotHash(const GaugeSnapshot &snapshot) {
    return snapshotContentHash(memoryText(snapshot.memory), snapshot.tarnText);
}

QStringList neverChangeSQLite(std::initializer_list<const char *> tablesNeverChanged) {
    QStringList statements;
    for (const char *table : tablesNeverChanged) {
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

QStringList neverChangePostgreSQL(std::initializer_list<const char *> tablesNeverChanged) {
    QStringList statements;
    for (const char *table : tablesNeverChanged) {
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

/*
 * Builds the SQL that adds the lab's settings and people to the records, gives the recording
 * tables a column for who wrote each row, and puts the rules for approvals, certificates and
 * gauges into triggers. labStep picks the list for a dialect; both lists start with common() and
 * must run in order, because later triggers use the columns, tables and functions made before
 * them. SQLite knows no login roles, so its trigger on approvals compares the names the program
 * sends, while PostgreSQL puts session_user in their place for ordinary sessions. The messages are
 * shared, so both databases refuse in the same words.
 */
#include "records/lab_schema.h"

namespace {

// The tables whose rows name the database role that recorded them.
constexpr const char *kRecordedTables[] = {"events",
                                           "reference_standards",
                                           "calibrations",
                                           "calibration_standards",
                                           "calibration_points",
                                           "calibration_withdrawals",
                                           "certificate_approvals",
                                           "certificates",
                                           "calibration_intervals"};

// A key has many rows, one for each change, so it is not unique. The names in the CHECK have to
// agree with labSettingKeys(): a key added there alone would pass setSettings and then be refused
// by the table. The form of a value is checked in the program, not here.
constexpr const char *kSettingsTable =
    "CREATE TABLE lab_settings ("
    " id TEXT PRIMARY KEY,"
    " key TEXT NOT NULL CHECK (key IN ('Name', 'Address', 'Country', 'Place', 'Accreditation', 'Logo',"
    "  'NumberPattern', 'ApprovalRequired', 'StatesDueDate')),"
    " value TEXT NOT NULL,"
    " changed TEXT NOT NULL,"
    " recorded_by TEXT NOT NULL)";
// The login is not unique either, as every change to a person is a row of its own. The flags are
// integers held to 0 and 1, since SQLite has no boolean type and both dialects use this same
// statement.
constexpr const char *kPeopleTable =
    "CREATE TABLE lab_people ("
    " id TEXT PRIMARY KEY,"
    " login TEXT NOT NULL,"
    " full_name TEXT NOT NULL,"
    " role TEXT NOT NULL CHECK (role IN ('bench', 'approver', 'admin')),"
    " may_approve INTEGER NOT NULL CHECK (may_approve IN (0, 1)),"
    " may_authorise INTEGER NOT NULL CHECK (may_authorise IN (0, 1)),"
    " active INTEGER NOT NULL CHECK (active IN (0, 1)),"
    " changed TEXT NOT NULL,"
    " recorded_by TEXT NOT NULL)";

// The texts stand inside SQL strings, and on PostgreSQL as the format of RAISE EXCEPTION, where a
// percent sign would be read as a placeholder: they have to do without one.
constexpr const char *kApprovedByAnother = "a certificate is approved by another than who calibrated it";
// Enforced on PostgreSQL, for the owner's sessions too. The server hashes the PDF and the DCC
// itself and compares with encode()'s lower-case hex, so a right hash written in capitals is
// refused.
constexpr const char *kOwnHashes = "a certificate's hashes are those of its own bytes";
// Enforced on PostgreSQL for ordinary sessions. If an approval exists, its name and time are
// copied into the certificate over whatever was sent. If none does, the newest ApprovalRequired
// decides: only '0' lets the certificate through, with both fields NULL, and a setting never made
// counts as required.
constexpr const char *kApprovalFirst = "the lab approves each certificate before it is issued";
// The identity is the id, the serial number and the device type taken together; a change to one of
// them stops the update.
constexpr const char *kGaugeIdentity = "a gauge's identity never changes";
// Equal times pass. For a gauge seen from 09:00 to 12:00, an update to 08:00 and 13:00 is taken,
// while a first seen of 09:30 or a last seen of 11:00 is refused.
constexpr const char *kSeenForward = "a gauge's last seen only moves forward, its first seen only back";
// Enforced on PostgreSQL. Moving first seen from 09:00 to 08:00 needs an event of that gauge at
// exactly 08:00 or a calibration of it started then.
constexpr const char *kFirstSeenRecorded = "a gauge's first seen moves back only to a time it was recorded at";
// Last seen going back is already refused, so what remains to catch is an equal time: new firmware
// with last seen still at 12:00 is refused, with 12:01 it is taken.
constexpr const char *kNewerSighting = "a gauge's class, group and firmware change only with a newer sighting";
// Enforced on PostgreSQL for ordinary sessions as a gauge is updated. The day's margin lets a PC
// whose clock runs some hours ahead go on recording. Without a bound, one far-off time would
// stick, because last seen cannot move back, and real sightings would then be older than it.
constexpr const char *kNotInFuture = "a gauge is not seen a day ahead of the server's time";

// A message as an SQL string's content.
QString quoted(const char *message) {
    // Doubles each apostrophe, as SQL strings require: "a gauge's identity" becomes "a gauge''s
    // identity". Left single, it would end the string early and the CREATE statement would fail.
    return QString::fromLatin1(message).replace(QLatin1Char('\''), QStringLiteral("''"));
}

QStringList common() {
    QStringList statements;
    for (const char *table : kRecordedTables) {
        // The column has no NOT NULL, because rows already in these tables have no name to give
        // and keep NULL.
        statements << QStringLiteral("ALTER TABLE %1 ADD COLUMN recorded_by TEXT").arg(QLatin1String(table));
    }
    // Both indexes lead with the key or login and then the time, which suits looking up the newest
    // row of one of them.
    statements << QLatin1String(kSettingsTable)
               << QStringLiteral("CREATE INDEX lab_settings_by_key ON lab_settings (key, changed)")
               << QLatin1String(kPeopleTable)
               << QStringLiteral("CREATE INDEX lab_people_by_login ON lab_people (login, changed)");
    return statements;
}

// Who approves is none of those who began the calibration, took or withdrew a point of it, or wrote factors to its
// gauge while it was open; `who` is the approver as the database knows them.
QString calibratedBy(const QString &who) {
    // The text is a chain of ORs without outer brackets, so it has to be the whole condition where
    // it is used; joined to an AND it would mean something else. A row whose recorded_by is NULL
    // equals nobody and blocks no approval. Both ends of the calibration count: with one open from
    // 09:00 to 11:00, factors written at 11:00 bar their writer and those at 11:01 do not. While
    // it is not closed, everything from 09:00 on counts.
    return QStringLiteral(
               "(SELECT c.recorded_by FROM calibrations c WHERE c.id = NEW.calibration_id) = %1"
               " OR EXISTS (SELECT 1 FROM calibration_points WHERE calibration_id = NEW.calibration_id"
               "  AND recorded_by = %1)"
               " OR EXISTS (SELECT 1 FROM calibration_withdrawals WHERE calibration_id = NEW.calibration_id"
               "  AND recorded_by = %1)"
               " OR EXISTS (SELECT 1 FROM events e JOIN calibrations c ON c.id = NEW.calibration_id"
               "  WHERE e.gauge_id = c.gauge_id AND e.kind IN ('factory-settings', 'adjust-factors')"
               "  AND e.time >= c.started AND (c.closed IS NULL OR e.time <= c.closed) AND e.recorded_by = %1)")
        .arg(who);
}

QStringList sqlite() {
    // The tables come first, since the triggers are created on them and on the recorded_by
    // columns.
    QStringList statements = common() + neverChangeSQLite({"lab_settings", "lab_people"});
    // IS NOT compares NULL like a value, so a firmware going from NULL to a version is seen as a
    // change, where <> would yield NULL and the trigger would not fire. RAISE(ABORT) undoes the
    // refused statement but leaves the transaction open, so its caller still has to roll back.
    statements << QStringLiteral(
                      "CREATE TRIGGER certificate_approvals_by_another_role BEFORE INSERT ON certificate_approvals"
                      " WHEN %1 BEGIN SELECT RAISE(ABORT, '%2'); END")
                      .arg(calibratedBy(QStringLiteral("NEW.approved_by")), quoted(kApprovedByAnother))
               << QStringLiteral(
                      "CREATE TRIGGER gauges_identity BEFORE UPDATE ON gauges"
                      " WHEN NEW.id IS NOT OLD.id OR NEW.serial_number IS NOT OLD.serial_number"
                      "  OR NEW.device_type IS NOT OLD.device_type BEGIN SELECT RAISE(ABORT, '%1'); END")
                      .arg(quoted(kGaugeIdentity))
               << QStringLiteral(
                      "CREATE TRIGGER gauges_seen_forward BEFORE UPDATE ON gauges"
                      " WHEN NEW.first_seen > OLD.first_seen OR NEW.last_seen < OLD.last_seen"
                      " BEGIN SELECT RAISE(ABORT, '%1'); END")
                      .arg(quoted(kSeenForward))
               << QStringLiteral(
                      "CREATE TRIGGER gauges_newer_sighting BEFORE UPDATE ON gauges"
                      " WHEN NEW.last_seen = OLD.last_seen AND (NEW.device_class IS NOT OLD.device_class"
                      "  OR NEW.device_group IS NOT OLD.device_group OR NEW.firmware IS NOT OLD.firmware)"
                      " BEGIN SELECT RAISE(ABORT, '%1'); END")
                      .arg(quoted(kNewerSighting));
    return statements;
}

QStringList postgresql() {
    QStringList statements = common() + neverChangePostgreSQL({"lab_settings", "lab_people"});
    // The database's owner and superusers can change any rule anyway: their sessions are taken at their word (the
    // names they send), which set-up and maintenance need. Every other session is its login role.
    statements << QStringLiteral(
                      "CREATE FUNCTION records_trusted_session() RETURNS boolean LANGUAGE sql STABLE AS $$"
                      " SELECT r.rolsuper OR r.oid = d.datdba FROM pg_roles r, pg_database d"
                      " WHERE r.rolname = session_user AND d.datname = current_database() $$")
               << QStringLiteral(
                      "CREATE FUNCTION records_recorded_by() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN"
                      " NEW.recorded_by := session_user; RETURN NEW; END $$");
    // These run before each INSERT and overwrite recorded_by whatever the client sent, in the
    // owner's sessions as well. The function is created above because CREATE TRIGGER needs it to
    // exist.
    for (const char *table : kRecordedTables) {
        statements << QStringLiteral(
                          "CREATE TRIGGER %1_recorded_by BEFORE INSERT ON %1"
                          " FOR EACH ROW EXECUTE FUNCTION records_recorded_by()")
                          .arg(QLatin1String(table));
    }
    // Handled apart from kRecordedTables because these two are created with the column, and adding
    // it again in common() would fail.
    for (const char *table : {"lab_settings", "lab_people"}) {
        statements << QStringLiteral(
                          "CREATE TRIGGER %1_recorded_by BEFORE INSERT ON %1"
                          " FOR EACH ROW EXECUTE FUNCTION records_recorded_by()")
                          .arg(QLatin1String(table));
    }
    // Triggers of one table fire in the order of their names: "..._a_..." before the others.
    statements
        << QStringLiteral(
               "CREATE FUNCTION certificate_approval_by_another() RETURNS trigger LANGUAGE plpgsql AS $$"
               " BEGIN"
               " IF NOT records_trusted_session() THEN NEW.approved_by := session_user; END IF;"
               " IF %1 THEN RAISE EXCEPTION '%2'; END IF;"
               " RETURN NEW; END $$")
               .arg(calibratedBy(QStringLiteral("NEW.approved_by")), quoted(kApprovedByAnother))
        << QStringLiteral(
               "CREATE TRIGGER certificate_approvals_a_by_another BEFORE INSERT ON certificate_approvals"
               " FOR EACH ROW EXECUTE FUNCTION certificate_approval_by_another()")
        << QStringLiteral(
               "CREATE FUNCTION certificate_as_issued() RETURNS trigger LANGUAGE plpgsql AS $$"
               " DECLARE approval RECORD; required TEXT;"
               " BEGIN"
               " IF NEW.pdf_sha256 IS DISTINCT FROM encode(sha256(NEW.pdf), 'hex')"
               "  OR NEW.dcc_sha256 IS DISTINCT FROM encode(sha256(NEW.dcc), 'hex') THEN"
               "  RAISE EXCEPTION '%1';"
               " END IF;"
               " IF records_trusted_session() THEN RETURN NEW; END IF;"
               " NEW.issued_by := session_user;"
               " SELECT approved_by, approved INTO approval FROM certificate_approvals"
               "  WHERE calibration_id = NEW.calibration_id;"
               " IF FOUND THEN"
               "  NEW.approved_by := approval.approved_by; NEW.approved := approval.approved;"
               " ELSE"
               "  SELECT value INTO required FROM lab_settings WHERE key = 'ApprovalRequired'"
               "   ORDER BY changed DESC, id DESC LIMIT 1;"
               "  IF required IS DISTINCT FROM '0' THEN RAISE EXCEPTION '%2'; END IF;"
               "  NEW.approved_by := NULL; NEW.approved := NULL;"
               " END IF;"
               " RETURN NEW; END $$")
               .arg(quoted(kOwnHashes), quoted(kApprovalFirst))
        << QStringLiteral(
               "CREATE TRIGGER certificates_a_as_issued BEFORE INSERT ON certificates"
               " FOR EACH ROW EXECUTE FUNCTION certificate_as_issued()")
        << QStringLiteral(
               "CREATE FUNCTION gauge_seen_forward() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN"
               " IF NEW.id <> OLD.id OR NEW.serial_number <> OLD.serial_number"
               "  OR NEW.device_type <> OLD.device_type THEN RAISE EXCEPTION '%1'; END IF;"
               " IF NEW.first_seen > OLD.first_seen OR NEW.last_seen < OLD.last_seen THEN"
               "  RAISE EXCEPTION '%2';"
               " END IF;"
               " IF NEW.last_seen = OLD.last_seen AND (NEW.device_class, NEW.device_group, NEW.firmware)"
               "  IS DISTINCT FROM (OLD.device_class, OLD.device_group, OLD.firmware) THEN"
               "  RAISE EXCEPTION '%3';"
               " END IF;"
               " IF NOT records_trusted_session() AND NEW.last_seen >"
               "  to_char((now() + interval '1 day') AT TIME ZONE 'UTC', 'YYYY-MM-DD\"T\"HH24:MI:SS') THEN"
               "  RAISE EXCEPTION '%4';"
               " END IF;"
               " RETURN NEW; END $$")
               .arg(quoted(kGaugeIdentity), quoted(kSeenForward), quoted(kNewerSighting), quoted(kNotInFuture))
        << QStringLiteral(
               "CREATE TRIGGER gauges_seen_forward BEFORE UPDATE ON gauges"
               " FOR EACH ROW EXECUTE FUNCTION gauge_seen_forward()")
        // An older sighting comes with its event or calibration in the same transaction, after the gauge:
        // checked as the transaction commits.
        << QStringLiteral(
               "CREATE FUNCTION gauge_first_seen_recorded() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN"
               " IF NEW.first_seen < OLD.first_seen"
               "  AND NOT EXISTS (SELECT 1 FROM events WHERE gauge_id = NEW.id AND time = NEW.first_seen)"
               "  AND NOT EXISTS (SELECT 1 FROM calibrations WHERE gauge_id = NEW.id AND started = NEW.first_seen)"
               " THEN RAISE EXCEPTION '%1'; END IF;"
               " RETURN NULL; END $$")
               .arg(quoted(kFirstSeenRecorded))
        << QStringLiteral(
               "CREATE CONSTRAINT TRIGGER gauges_first_seen_recorded AFTER UPDATE ON gauges"
               " DEFERRABLE INITIALLY DEFERRED FOR EACH ROW EXECUTE FUNCTION gauge_first_seen_recorded()");
    return statements;
}

}  // namespace

// Meant to run once on a database that already has the tables in kRecordedTables: a second run
// would stop at the first ADD COLUMN, as the column is then there.
QStringList labStep(RecordsDialect dialect) {
    return dialect == RecordsDialect::SQLite ? sqlite() : postgresql();
}

// The list is built at the first call and shared afterwards. Its order is the one users read in
// the message for an unknown key. Renaming ApprovalRequired here would also need the new name in
// the trigger on certificates, which looks it up as text.
const QStringList &labSettingKeys() {
    static const QStringList keys{
        QStringLiteral("Name"),          QStringLiteral("Address"),          QStringLiteral("Country"),
        QStringLiteral("Place"),         QStringLiteral("Accreditation"),    QStringLiteral("Logo"),
        QStringLiteral("NumberPattern"), QStringLiteral("ApprovalRequired"), QStringLiteral("StatesDueDate")};
    return keys;
}

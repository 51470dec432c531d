/*
 * Keeps the lab's settings and people as rows that are only ever added, so the state that counts
 * is worked out on reading: rows come in the order of their time and the last one for a key or
 * login wins. A change passes the same steps in setSettings and addPerson: the input is checked,
 * mayAdminister asks for the right, and one transaction takes a time from changedTime and inserts.
 * On PostgreSQL the right is left to the grants that setUpServer makes, and addLogin puts a login
 * into one of those groups, so setUpServer has to come first.
 */
#include "records/lab_records.h"

#include <QRegularExpression>
#include <QSqlQuery>
#include <QUuid>
#include <QVariant>
#include <algorithm>

#include "records/lab_schema.h"
#include "records/records_database.h"
#include "records/sql_statement.h"

namespace {

// Ids are made here, not by the database, so one INSERT works on SQLite and PostgreSQL alike. They
// are random and say nothing about age: order comes from the changed column, with the id only
// settling equal times.
QString newId() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// The group roles and what each records; the tables' SELECT is every role's. An approver also works at a bench; an
// administrator keeps the lab's settings, people and standards and sets intervals.
const QStringList kGroupRoles{QStringLiteral("presvik_bench"), QStringLiteral("presvik_approver"),
                              QStringLiteral("presvik_admin")};
// Run in this order by setUpServer, once the three roles exist. An approver is a member of
// presvik_bench and so has the bench's rights without being named; presvik_admin is no member and
// is named wherever it needs a right. UPDATE is given by column, which leaves a gauge's serial
// number and a calibration's start out of reach. "ALL TABLES" means those that exist when the
// statement runs: a table added to the schema later is readable only after another set-up.
const QStringList kGrants{
    QStringLiteral("GRANT USAGE ON SCHEMA public TO presvik_bench, presvik_approver, presvik_admin"),
    QStringLiteral("GRANT SELECT ON ALL TABLES IN SCHEMA public TO presvik_bench, presvik_approver, presvik_admin"),
    QStringLiteral("GRANT INSERT ON events, snapshots, gauges TO presvik_bench, presvik_admin"),
    QStringLiteral("GRANT UPDATE (device_class, device_group, firmware, first_seen, last_seen) ON gauges"
                   " TO presvik_bench, presvik_admin"),
    QStringLiteral("GRANT INSERT ON calibrations, calibration_standards, calibration_points, calibration_withdrawals"
                   " TO presvik_bench"),
    QStringLiteral("GRANT UPDATE (state, closed, adjust, evaluation, conforms, after_hash) ON calibrations"
                   " TO presvik_bench"),
    QStringLiteral("GRANT presvik_bench TO presvik_approver"),
    QStringLiteral("GRANT INSERT ON certificate_approvals, certificates TO presvik_approver"),
    QStringLiteral("GRANT INSERT ON calibration_intervals TO presvik_approver, presvik_admin"),
    QStringLiteral("GRANT INSERT ON reference_standards, lab_settings, lab_people TO presvik_admin"),
};

// Checks one pair before anything is written. The key must be known, the two flags and Country
// have a fixed form, and other values are taken as they are, an empty one included.
bool validSetting(const QString &key, const QString &value, QString &problem) {
    if (!labSettingKeys().contains(key)) {
        problem = QStringLiteral("\"%1\" is no setting of the lab; they are %2.")
                      .arg(key, labSettingKeys().join(QStringLiteral(", ")));
        return false;
    }
    // The flags are compared as text further on: the PostgreSQL trigger on certificates waives
    // approval for '0' alone, so a value such as "false" would still demand it.
    const bool flag = key == QStringLiteral("ApprovalRequired") || key == QStringLiteral("StatesDueDate");
    if (flag && value != QStringLiteral("0") && value != QStringLiteral("1")) {
        problem = QStringLiteral("%1 is 0 or 1, not \"%2\".").arg(key, value);
        return false;
    }
    if (key == QStringLiteral("Country") && !QRegularExpression(QStringLiteral("^[A-Z]{2}$")).match(value).hasMatch()) {
        problem = QStringLiteral("Country is a code of two capital letters (ISO 3166-1), not \"%1\".").arg(value);
        return false;
    }
    return true;
}

// In the transaction at work: now, or a millisecond after the newest row of the table where that is later, so that
// the rows' times give the order they were recorded in (the newest counts).
std::optional<QString> changedTime(QSqlQuery &query, const QString &table) {
    // MAX gives one row even for an empty table, with NULL in it, so a failing next() is an error
    // and not "no rows yet". The newest time is found by comparing text, which needs every row to
    // hold the same time format.
    if (!runStatement(query, QStringLiteral("SELECT MAX(changed) FROM %1").arg(table)) || !query.next()) {
        return std::nullopt;
    }
    // With the newest row at 10:00:00.500 and a clock set back to 10:00:00.200, the result is
    // 10:00:00.501, so the new row still sorts last and counts. An equal time is moved on too. An
    // empty table or a time that cannot be read leaves the clock's own time.
    QDateTime time = QDateTime::currentDateTimeUtc();
    if (!query.isNull(0)) {
        const QDateTime newest = recordsTimeOfText(query.value(0).toString());
        if (newest.isValid() && time <= newest) {
            time = newest.addMSecs(1);
        }
    }
    // The result is released before the caller runs its INSERT on the same query object.
    query.finish();
    return recordsTimeText(time);
}

}  // namespace

// Only fills in the defaults: the role is not checked here but in addPerson, active stays true,
// and changed and recordedBy are set when the row is read back.
LabPerson labPersonOf(const QString &login, const QString &fullName, const QString &role) {
    LabPerson person;
    person.login = login;
    person.fullName = fullName;
    person.role = role;
    person.mayApprove = role != QStringLiteral("bench");
    person.mayAuthorise = role == QStringLiteral("approver");
    return person;
}

bool isLoginName(const QString &login) {
    // One first character and up to 62 more make 63, PostgreSQL's usual limit for a name. It would
    // cut a longer one short, and two long logins could then become the same role.
    static const QRegularExpression kLogin(QStringLiteral("^[a-z_][a-z0-9_]{0,62}$"));
    return kLogin.match(login).hasMatch();
}

LabRecords::LabRecords(RecordsLocation location) : database_(std::make_unique<RecordsDatabase>(std::move(location))) {}

// Defined here because the header only declares RecordsDatabase, and the unique_ptr needs the
// complete type to delete it.
LabRecords::~LabRecords() = default;

bool LabRecords::available(QString &problem) {
    return database_->open(problem);
}

std::optional<std::vector<LabSetting>> LabRecords::settingsHistory(QString &problem) {
    std::vector<LabSetting> history;
    const bool read = database_->read(
        [&](QSqlQuery &query) {
            // Oldest first, which settings() relies on. Rows saved together carry the same time;
            // the id gives them a fixed order from one read to the next.
            if (!runStatement(query, QStringLiteral("SELECT key, value, changed, recorded_by FROM lab_settings"
                                                    " ORDER BY changed, id"))) {
                return false;
            }
            while (query.next()) {
                history.push_back({query.value(0).toString(), query.value(1).toString(),
                                   recordsTimeOfText(query.value(2).toString()), query.value(3).toString()});
            }
            return true;
        },
        problem);
    // A read that fails part way gives nullopt, and the rows gathered until then are dropped, so a
    // partial history is not taken for a whole one.
    return read ? std::optional(std::move(history)) : std::nullopt;
}

std::optional<std::map<QString, LabSetting>> LabRecords::settings(QString &problem) {
    const std::optional<std::vector<LabSetting>> history = settingsHistory(problem);
    if (!history) {
        return std::nullopt;
    }
    // A key that was never set is missing from the map, not empty: the caller has to supply its
    // own default.
    std::map<QString, LabSetting> newest;
    for (const LabSetting &setting : *history) {
        newest[setting.key] = setting;  // in the order recorded: the last one counts
    }
    return newest;
}

bool LabRecords::setSettings(const std::vector<std::pair<QString, QString>> &values, QString &problem) {
    // Every pair is checked before the database is touched, so one bad value refuses the whole
    // list and the message names the first that failed.
    for (const auto &[key, value] : values) {
        if (!validSetting(key, value, problem)) {
            return false;
        }
    }
    if (!mayAdminister(false, problem)) {
        return false;
    }
    return database_->transaction(
        [&](QSqlQuery &query) {
            // One time for the whole list, so values changed together can be recognised as one
            // change in the history.
            const std::optional<QString> now = changedTime(query, QStringLiteral("lab_settings"));
            if (!now) {
                return false;
            }
            for (const auto &[key, value] : values) {
                // The login given here is what SQLite keeps; on PostgreSQL a trigger replaces it
                // with the session's role. The first INSERT to fail makes the transaction fail, so
                // no part of the list stays.
                if (!runStatement(query,
                                  QStringLiteral("INSERT INTO lab_settings (id, key, value, changed, recorded_by)"
                                                 " VALUES (?, ?, ?, ?, ?)"),
                                  {newId(), key, value, *now, recordsLogin()})) {
                    return false;
                }
            }
            return true;
        },
        problem);
}

std::optional<std::vector<LabPerson>> LabRecords::people(QString &problem) {
    // Keyed by login, which both keeps one entry per person and returns them sorted by login.
    // Inactive people are included, so callers have to look at active.
    std::map<QString, LabPerson> newest;
    const bool read = database_->read(
        [&](QSqlQuery &query) {
            if (!runStatement(query, QStringLiteral("SELECT login, full_name, role, may_approve, may_authorise,"
                                                    " active, changed, recorded_by FROM lab_people"
                                                    " ORDER BY changed, id"))) {
                return false;
            }
            while (query.next()) {
                LabPerson person;
                person.login = query.value(0).toString();
                person.fullName = query.value(1).toString();
                person.role = query.value(2).toString();
                person.mayApprove = query.value(3).toInt() == 1;
                person.mayAuthorise = query.value(4).toInt() == 1;
                person.active = query.value(5).toInt() == 1;
                person.changed = recordsTimeOfText(query.value(6).toString());
                person.recordedBy = query.value(7).toString();
                // A later row replaces the earlier one as a whole. If a login has a bench row and
                // then an approver row, only the approver row is returned, with its own name and
                // flags.
                newest[person.login] = person;
            }
            return true;
        },
        problem);
    if (!read) {
        return std::nullopt;
    }
    std::vector<LabPerson> people;
    for (auto &[login, person] : newest) {
        people.push_back(std::move(person));
    }
    return people;
}

// Also the way to change a person: another row with the same login replaces the earlier one on
// reading, so a new role or active = false is recorded by calling this again with all fields
// filled in.
bool LabRecords::addPerson(const LabPerson &person, QString &problem) {
    if (!isLoginName(person.login) || person.fullName.trimmed().isEmpty() ||
        !QStringList({QStringLiteral("bench"), QStringLiteral("approver"), QStringLiteral("admin")})
             .contains(person.role)) {
        problem = QStringLiteral(
            "A person is recorded with a login of lower-case letters, digits and '_' (from a letter), a full name "
            "and a role: bench, approver or admin.");
        return false;
    }
    // Only a person of role admin can be let in without an administrator present, since anyone
    // else would leave the lab still without one.
    if (!mayAdminister(person.role == QStringLiteral("admin"), problem)) {
        return false;
    }
    return database_->transaction(
        [&](QSqlQuery &query) {
            const std::optional<QString> now = changedTime(query, QStringLiteral("lab_people"));
            return now && runStatement(
                              query,
                              QStringLiteral("INSERT INTO lab_people (id, login, full_name, role, may_approve,"
                                             " may_authorise, active, changed, recorded_by)"
                                             " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                              {newId(), person.login, person.fullName.trimmed(), person.role, person.mayApprove ? 1 : 0,
                               person.mayAuthorise ? 1 : 0, person.active ? 1 : 0, *now, recordsLogin()});
        },
        problem);
}

std::optional<QString> LabRecords::whoAmI(QString &problem) {
    // On SQLite this is the very login that goes into recorded_by, and no database is opened for
    // it. On PostgreSQL session_user is asked for, the name the triggers record; unlike
    // current_user it stays the same after SET ROLE.
    if (database_->location().kind == RecordsLocation::Kind::SQLite) {
        return recordsLogin();
    }
    QString who;
    const bool read = database_->read(
        [&](QSqlQuery &query) {
            if (!runStatement(query, QStringLiteral("SELECT session_user")) || !query.next()) {
                return false;
            }
            who = query.value(0).toString();
            return true;
        },
        problem);
    return read ? std::optional(who) : std::nullopt;
}

bool LabRecords::mayAdminister(bool firstAdmin, QString &problem) {
    // The server's grants decide on PostgreSQL: a role not allowed is refused there, with its reason.
    if (database_->location().kind == RecordsLocation::Kind::PostgreSQL) {
        return true;
    }
    const std::optional<std::vector<LabPerson>> known = people(problem);
    if (!known) {
        return false;
    }
    const QString me = recordsLogin();
    const auto isAdmin = [](const LabPerson &p) { return p.active && p.role == QStringLiteral("admin"); };
    // Only active administrators count. If the last one was made inactive, this is false again and
    // the rule for the first administrator applies as it does in an empty lab.
    const bool anyAdmin = std::any_of(known->begin(), known->end(), isAdmin);
    if (!anyAdmin && firstAdmin) {
        return true;
    }
    if (std::any_of(known->begin(), known->end(), [&](const LabPerson &p) { return isAdmin(p) && p.login == me; })) {
        return true;
    }
    // Without any administrator the message tells how to add one; otherwise it names the account
    // that was refused.
    problem = anyAdmin ? QStringLiteral(
                             "Only the lab's administrator changes the lab's settings and people; %1 is "
                             "not one.")
                             .arg(me)
                       : QStringLiteral(
                             "The lab has no administrator yet: add one first (presvik-cli lab add-person "
                             "LOGIN --name \"FULL NAME\" --role admin).");
    return false;
}

bool LabRecords::setUpServer(QString &problem) {
    if (database_->location().kind != RecordsLocation::Kind::PostgreSQL) {
        problem = QStringLiteral("The lab's roles are a PostgreSQL server's; SQLite records need no set-up.");
        return false;
    }
    return database_->transaction(
        [&](QSqlQuery &query) {
            // PostgreSQL has no CREATE ROLE IF NOT EXISTS, so each role is looked up first, and
            // running the set-up again skips those already there. Roles are made inside the
            // transaction and vanish with it if a later grant fails.
            for (const QString &role : kGroupRoles) {
                if (!runStatement(query, QStringLiteral("SELECT 1 FROM pg_roles WHERE rolname = ?"), {role})) {
                    return false;
                }
                const bool exists = query.next();
                query.finish();
                // The names are the program's own, never the user's.
                if (!exists && !runStatement(query, QStringLiteral("CREATE ROLE %1 NOLOGIN").arg(role))) {
                    return false;
                }
            }
            // Stops at the first grant that fails. Repeating a grant already given is no error on
            // PostgreSQL.
            return std::all_of(kGrants.begin(), kGrants.end(),
                               [&](const QString &grant) { return runStatement(query, grant); });
        },
        problem);
}

// Makes only the server's role; the person's row in lab_people is addPerson's work, and neither
// calls the other.
bool LabRecords::addLogin(const QString &login, const QString &role, QString &problem) {
    if (!isLoginName(login) ||
        !QStringList({QStringLiteral("bench"), QStringLiteral("approver"), QStringLiteral("admin")}).contains(role)) {
        problem = QStringLiteral(
            "A login is lower-case letters, digits and '_' (from a letter), its role bench, "
            "approver or admin.");
        return false;
    }
    if (database_->location().kind != RecordsLocation::Kind::PostgreSQL) {
        return true;  // the account exists on the PC
    }
    // The login is checked to be a plain name above; it is quoted all the same.
    const QString quoted = QStringLiteral("\"%1\"").arg(login);
    return database_->transaction(
        [&](QSqlQuery &query) {
            if (!runStatement(query, QStringLiteral("SELECT 1 FROM pg_roles WHERE rolname = ?"), {login})) {
                return false;
            }
            const bool exists = query.next();
            query.finish();
            // For login bench1 and role approver this runs GRANT presvik_approver TO "bench1". The
            // new role has no password, so password sign-in fails until one is set. An existing
            // role is kept and gains the group; groups it had before are not taken away.
            return (exists || runStatement(query, QStringLiteral("CREATE ROLE %1 LOGIN").arg(quoted))) &&
                   runStatement(query, QStringLiteral("GRANT presvik_%1 TO %2").arg(role, quoted));
        },
        problem);
}

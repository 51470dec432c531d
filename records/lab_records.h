#pragma once

#include <QDateTime>
#include <QString>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "records/records_location.h"

class RecordsDatabase;

// One value of the lab's settings as recorded: a key's newest row counts, the older ones are its history.
struct LabSetting {
    QString key;  // one of labSettingKeys()
    QString value;
    QDateTime changed;   // UTC
    QString recordedBy;  // the database role (PostgreSQL) or the account that set it
};

// A person of the lab as recorded: a login's newest row counts.
struct LabPerson {
    QString login;     // the database role on PostgreSQL, the account on one PC
    QString fullName;  // as certificates name them
    QString role;      // "bench", "approver" or "admin"
    bool mayApprove = false;
    bool mayAuthorise = false;
    bool active = true;
    QDateTime changed;
    QString recordedBy;
};

// What a role may do by default: an approver approves and authorises, an administrator approves, a bench neither.
LabPerson labPersonOf(const QString &login, const QString &fullName, const QString &role);

// The lab's settings and people, kept in the records as histories that are never changed. Only the lab's
// administrator changes them: on PostgreSQL the server's grants see to it (presvik_admin), on SQLite the program
// (an active person of role admin; while none is recorded, the first person added must be one).
//
// setUpServer makes the group roles presvik_bench, presvik_approver (also a bench) and presvik_admin and grants them
// what each records, after bringing the schema forward; addLogin makes a person's login role in one of them. Both
// run as the database's owner, with the right to create roles.
class LabRecords {
public:
    explicit LabRecords(RecordsLocation location);
    ~LabRecords();
    LabRecords(const LabRecords &) = delete;
    LabRecords &operator=(const LabRecords &) = delete;

    bool available(QString &problem);

    // The newest value of each key set; nullopt with the message when the records cannot be read.
    std::optional<std::map<QString, LabSetting>> settings(QString &problem);
    std::optional<std::vector<LabSetting>> settingsHistory(QString &problem);
    // Records the values, all or none; refused for a key not of labSettingKeys() or a value that cannot be its.
    bool setSettings(const std::vector<std::pair<QString, QString>> &values, QString &problem);

    std::optional<std::vector<LabPerson>> people(QString &problem);
    bool addPerson(const LabPerson &person, QString &problem);

    // Who the records take the user for: the server's session user, or the account on SQLite.
    std::optional<QString> whoAmI(QString &problem);

    bool setUpServer(QString &problem);
    bool addLogin(const QString &login, const QString &role, QString &problem);

private:
    // On SQLite: refused unless the user is an active administrator, or (`firstAdmin`) none is recorded yet.
    bool mayAdminister(bool firstAdmin, QString &problem);

    std::unique_ptr<RecordsDatabase> database_;
};

// A login the server can take as a role name: lower-case letters, digits and '_', from a letter or '_', at most 63.
bool isLoginName(const QString &login);

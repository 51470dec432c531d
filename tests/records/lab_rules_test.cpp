// The lab's settings and people in the records, and the lab's rules as the records defend them: on a PostgreSQL
// server against anyone who signs in with a bench's or an approver's role and writes SQL of their own.
#include <gtest/gtest.h>

#include <QUuid>

#include "records/calibration_records.h"
#include "records/certificate_records.h"
#include "records/gauge_records.h"
#include "records/lab_records.h"
#include "records/records_database.h"
#include "tests/support/calibration_samples.h"
#include "tests/support/records_backends.h"

namespace {

using namespace calibration_samples;

class LabRecordsTest : public RecordsBackendTest {};

TEST_P(LabRecordsTest, SettingsAndPeopleAreTheAdministratorsAndKeepTheirHistory) {
    LabRecords lab(location());
    QString problem;
    ASSERT_TRUE(lab.available(problem)) << problem.toStdString();
    const QString me = *lab.whoAmI(problem);
    const bool sqlite = location().kind == RecordsLocation::Kind::SQLite;
    if (sqlite) {
        EXPECT_FALSE(lab.setSettings({{"Name", "Fjord Lab"}}, problem));
        EXPECT_TRUE(problem.contains(QLatin1String("no administrator yet"))) << problem.toStdString();
        EXPECT_FALSE(lab.addPerson(labPersonOf("tech", "Ada Berg", "bench"), problem)) << "the first is an admin";
    }
    ASSERT_TRUE(lab.addPerson(labPersonOf(me, "Mona Lund", "admin"), problem)) << problem.toStdString();
    ASSERT_TRUE(lab.addPerson(labPersonOf("tech", "Ada Berg", "bench"), problem)) << problem.toStdString();
    ASSERT_TRUE(lab.setSettings({{"Name", "Fjord Lab"}, {"ApprovalRequired", "1"}}, problem)) << problem.toStdString();
    ASSERT_TRUE(lab.setSettings({{"Name", "Fjord Calibration Lab"}}, problem)) << problem.toStdString();

    const auto settings = lab.settings(problem);
    ASSERT_TRUE(settings) << problem.toStdString();
    EXPECT_EQ(settings->at("Name").value, QStringLiteral("Fjord Calibration Lab"));
    EXPECT_EQ(settings->at("ApprovalRequired").value, QStringLiteral("1"));
    EXPECT_EQ(lab.settingsHistory(problem)->size(), 3U);
    const auto people = lab.people(problem);
    ASSERT_TRUE(people && people->size() == 2U) << problem.toStdString();
    EXPECT_EQ(people->at(0).recordedBy, me);

    // Values that cannot be the lab's are refused whole.
    for (const auto &[key, value] :
         {std::pair{"ApprovalRequired", "yes"}, std::pair{"Country", "Norway"}, std::pair{"Colour", "blue"}}) {
        EXPECT_FALSE(lab.setSettings({{"Place", "Bergen"}, {key, value}}, problem)) << key;
    }
    EXPECT_EQ(lab.settings(problem)->count("Place"), 0U);
    EXPECT_FALSE(lab.addPerson(labPersonOf("Robert'); DROP TABLE lab_people; --", "Bobby", "bench"), problem));

    // Never changed, by anyone.
    Tamper tamper(location());
    for (const char *change : {"UPDATE lab_settings SET value = 'Other Lab'", "DELETE FROM lab_people"}) {
        EXPECT_TRUE(tamper.run(QString::fromLatin1(change)).contains(QLatin1String("never changed or deleted")))
            << change;
    }
}

INSTANTIATE_RECORDS_BACKENDS(LabRecordsTest);

// A lab's server set up with lab init and add-person: a bench, an approver who also calibrates, and what each may
// not do, whatever SQL they write.
class LabServerRulesTest : public RecordsBackendTest {
protected:
    // A connection of the records as the login role signs in: over TCP with a password, as a bench does. The test
    // server's roles share the password libpq takes from the environment.
    RecordsLocation as(const QString &role) const {
        QString problem;
        std::optional<RecordsLocation> signedIn = parseRecordsLocation(
            QStringLiteral("host=127.0.0.1 dbname=%1 user=%2").arg(location().database, role), problem);
        EXPECT_TRUE(signedIn) << problem.toStdString();
        return signedIn.value_or(location());
    }
    // What the server answers the statement of the role; empty when it ran.
    QString runAs(const QString &role, const QString &statement) const {
        Tamper session(location());
        EXPECT_EQ(session.run(QStringLiteral("SET SESSION AUTHORIZATION %1").arg(role)), QString());
        return session.run(statement);
    }
    // A closed calibration of the gauge as the role records it; its id.
    QString calibratedBy(const QString &role, std::int32_t serial) const {
        CalibrationRecords records(as(role));
        QString problem;
        const std::optional<QString> id = records.startCalibration(startOf({}, serial), problem);
        EXPECT_TRUE(id) << problem.toStdString();
        const CalibrationOutcome outcome = finishedOutcome();
        EXPECT_TRUE(records.keepProgress(id.value_or(QString()), outcome.progress, problem)) << problem.toStdString();
        EXPECT_TRUE(records.closeCalibration(id.value_or(QString()), outcome, snapshotWith(2), problem))
            << problem.toStdString();
        return id.value_or(QString());
    }
};

std::optional<CertificateDocuments> documents(const CertificateNumbering &, QString &) {
    return CertificateDocuments{"%PDF-1.7 certificate", "<dcc/>"};
}

TEST_P(LabServerRulesTest, ABenchOrAnApproverForgesNothing) {
    LabRecords owner(location());
    QString problem;
    ASSERT_TRUE(owner.available(problem)) << problem.toStdString();
    ASSERT_TRUE(owner.setUpServer(problem)) << problem.toStdString();
    const QString suffix = QUuid::createUuid().toString(QUuid::Id128).left(12);
    const QString bench = QStringLiteral("bench_") + suffix;
    const QString approver = QStringLiteral("approver_") + suffix;
    ASSERT_TRUE(owner.addLogin(bench, "bench", problem)) << problem.toStdString();
    ASSERT_TRUE(owner.addLogin(approver, "approver", problem)) << problem.toStdString();
    const QString password = qEnvironmentVariable("PGPASSWORD");
    if (password.isEmpty()) {
        GTEST_SKIP() << "the test server gives no password (PGPASSWORD) to sign in with";
    }
    Tamper server(location());
    for (const QString &role : {bench, approver}) {
        ASSERT_EQ(server.run(QStringLiteral("ALTER ROLE %1 PASSWORD '%2'").arg(role, password)), QString());
    }
    ASSERT_TRUE(owner.addPerson(labPersonOf(approver, "Mona Lund", "approver"), problem)) << problem.toStdString();

    const QString byBench = calibratedBy(bench, kSerial);
    const QString byApprover = calibratedBy(approver, kSerial + 1);
    ASSERT_FALSE(byBench.isEmpty());
    ASSERT_FALSE(byApprover.isEmpty());

    // The bench: no approval, certificate, lab setting or person, and a gauge's identity and first sighting stay.
    const struct {
        const char *statement;
        const char *refusal;
    } benchForgeries[] = {
        {"INSERT INTO certificate_approvals (calibration_id, approved_by, host, approved) VALUES ('%1', 'labmanager',"
         " 'qm-pc', '2026-01-01T00:00:00.000Z')",
         "permission denied"},
        {"INSERT INTO certificates (id, number, number_year, number_sequence, revision, calibration_id, customer_name,"
         " customer_address, received, issued, issued_by, host, pdf, dcc, pdf_sha256, dcc_sha256) VALUES ('x', 'F-1',"
         " 0, 1, 0, '%1', 'C', 'A', '2026-01-01', '2026-01-01T00:00:00.000Z', 'qm', 'pc', 'pdf', 'dcc', 'h', 'h')",
         "permission denied"},
        {"INSERT INTO lab_settings (id, key, value, changed, recorded_by) VALUES ('x', 'ApprovalRequired', '0',"
         " '2026-01-01T00:00:00.000Z', 'admin')",
         "permission denied"},
        {"INSERT INTO lab_people (id, login, full_name, role, may_approve, may_authorise, active, changed, recorded_by)"
         " VALUES ('x', 'mallory', 'Mallory', 'admin', 1, 1, 1, '2026-01-01T00:00:00.000Z', 'admin')",
         "permission denied"},
        {"UPDATE gauges SET first_seen = '1999-01-01T00:00:00.000Z'", "moves back only to a time it was recorded"},
        {"UPDATE gauges SET serial_number = 1", "permission denied"},
        {"UPDATE gauges SET firmware = '99.99'", "change only with a newer sighting"},
        {"UPDATE gauges SET last_seen = '2000-01-01T00:00:00.000Z'", "only moves forward"},
        {"UPDATE gauges SET last_seen = '2999-01-01T00:00:00.000Z', device_class = 3", "a day ahead"},
        {"UPDATE calibrations SET user_name = 'someone'", "permission denied"},
    };
    for (const auto &forgery : benchForgeries) {
        const QString refused = runAs(bench, QString::fromLatin1(forgery.statement).arg(byBench));
        EXPECT_TRUE(refused.contains(QLatin1String(forgery.refusal)))
            << forgery.statement << ": " << refused.toStdString();
    }
    CertificateRecords benchCertificates(as(bench));
    EXPECT_FALSE(benchCertificates.approve(byBench, "labmanager", "qm-pc", problem));

    // The approver: never of what they calibrated themselves; the approval names their role, not what they send.
    CertificateRecords certificates(as(approver));
    EXPECT_FALSE(certificates.approve(byApprover, "someone else", "qm-pc", problem));
    EXPECT_TRUE(problem.contains(QLatin1String("approved by another than who calibrated it"))) << problem.toStdString();
    ASSERT_TRUE(certificates.approve(byBench, "labmanager", "qm-pc", problem)) << problem.toStdString();
    EXPECT_EQ(certificates.approval(byBench, problem)->approvedBy, approver);

    // A certificate carries the hashes of its own bytes, and without an approval it is refused unless the lab's
    // settings allow it (they say nothing here: the approval is asked).
    EXPECT_TRUE(runAs(approver,
                      QStringLiteral("INSERT INTO certificates (id, number, number_year, number_sequence, revision,"
                                     " calibration_id, customer_name, customer_address, received, issued, issued_by,"
                                     " host, pdf, dcc, pdf_sha256, dcc_sha256) VALUES ('x', 'F-1', 0, 1, 0, '%1', 'C',"
                                     " 'A', '2026-01-01', '2026-01-01T00:00:00.000Z', 'qm', 'pc', 'pdf', 'dcc',"
                                     " 'forged', 'forged')")
                          .arg(byBench))
                    .contains(QLatin1String("hashes are those of its own bytes")));
    const std::optional<IssuedCertificate> unapproved =
        certificates.issue({byApprover, "Fjord Water AS", {}, {}, {}, {}, {}}, "{year}-{seq:4}", false, "cem", "qm-pc",
                           documents, problem);
    EXPECT_FALSE(unapproved);
    EXPECT_TRUE(problem.contains(QLatin1String("approves each certificate before it is issued")))
        << problem.toStdString();
    const std::optional<IssuedCertificate> issued = certificates.issue(
        {byBench, "Fjord Water AS", {}, {}, {}, {}, {}}, "{year}-{seq:4}", true, "cem", "qm-pc", documents, problem);
    ASSERT_TRUE(issued) << problem.toStdString();
    const std::optional<IssuedCertificate> read = certificates.certificate(issued->number, problem);
    ASSERT_TRUE(read) << problem.toStdString();
    EXPECT_EQ(read->issuedBy, approver);
    EXPECT_EQ(read->approvedBy, approver);
    EXPECT_TRUE(runAs(approver, QStringLiteral("INSERT INTO lab_settings (id, key, value, changed, recorded_by) VALUES"
                                               " ('y', 'Name', 'X', '2026-01-01T00:00:00.000Z', 'x')"))
                    .contains(QLatin1String("permission denied")));
}

// Roles and grants are the server's.
INSTANTIATE_TEST_SUITE_P(Backends, LabServerRulesTest, testing::Values(RecordsBackend::PostgreSQL), recordsBackendName);

}  // namespace

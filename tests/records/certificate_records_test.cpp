// Certificates in the gauge records on SQLite and PostgreSQL: issued once for a closed calibration and then only
// revised, their documents read back byte for byte, never changed, approved by another person than who calibrated,
// numbered by the lab's pattern; and the gauges' calibration intervals with their due dates from the last guideline
// calibration. Also the certificate numbers themselves.
#include "records/certificate_records.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <functional>
#include <vector>

#include "calibration/calibration_sequence.h"
#include "records/certificate_number.h"
#include "tests/support/calibration_samples.h"
#include "tests/support/records_backends.h"

namespace {

using namespace calibration_samples;

// Exercises certificate records end to end: helpers start and close a calibration in
// CalibrationRecords, then issue certificates for it through CertificateRecords with a writer that
// makes small synthetic documents. Both record objects open the same location, so what one writes
// the other sees. The order matters: a standard is added, a calibration started with it and
// closed, and only then can it be approved or certified. Results are checked three ways: by the
// returned value, by the exact text left in problem, and by plain SQL through Tamper, which goes
// round the record classes. The last test checks number patterns alone and needs no database.
const QString kYearPattern = QStringLiteral("{year}-{seq:4}");

// Documents that name their number, with bytes a text column would not keep: every byte value, 0x00 and 0xFF too.
CertificateWriter documentsWriter(std::vector<CertificateNumbering> *told = nullptr) {
    // The vector is captured by pointer, so it must outlive the writer. One entry is added per
    // call, so its size says how often the documents were made, and its last entry what the latest
    // attempt was told.
    return [told](const CertificateNumbering &numbering, QString &) -> std::optional<CertificateDocuments> {
        if (told) {
            told->push_back(numbering);
        }
        // With the number inside, two certificates never share documents or hashes. For a
        // nine-character number such as 2026-0007 the size is 9 + 9 + 1 + 256 = 275 bytes.
        QByteArray pdf = "%PDF-1.4 " + numbering.number.toUtf8() + '\n';
        for (int b = 0; b < 256; ++b) {
            pdf.append(static_cast<char>(b));
        }
        // The length 2 has to be given: read as a C string, the literal would end at its leading
        // zero byte and add nothing.
        const QByteArray dcc = "<dcc number=\"" + numbering.number.toUtf8() + "\"/>" + QByteArray("\0\xff", 2);
        return CertificateDocuments{pdf, dcc};
    };
}

// Without replaces this asks for a first certificate, with it for a revision. The date of receipt
// is left null on purpose, so that the records fill it in from the start of the calibration.
CertificateRequest requestFor(const QString &calibrationId, const QString &replaces = {}, const QString &reason = {}) {
    return {calibrationId,
            QStringLiteral("Fjord Water AS"),
            QStringLiteral("Kaiveien 3\n5003 Bergen"),
            QStringLiteral("used"),
            QDate(),
            replaces,
            reason};
}

// Gives lower-case hex, the form in which the records keep pdf_sha256 and dcc_sha256, so the two
// can be compared as plain strings.
QString sha256Hex(const QByteArray &bytes) {
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// The helpers return plain values and report trouble with EXPECT, since a fatal ASSERT can stand
// only in a function returning void. After a failed helper the test therefore runs on with an
// empty id or certificate.
class CertificateRecordsTest : public RecordsBackendTest {
protected:
    // A non-empty corrects makes this a calibration that corrects an earlier one. Another serial,
    // such as 815 in the tests below, brings a second gauge into the records.
    QString startedCalibration(const QString &corrects = {}, std::int32_t serial = kSerial) {
        QString problem;
        // The standard is added by the first calibration of a test and then reused, so that
        // several calibrations can be started without recording the same standard twice.
        if (standardId_.isEmpty()) {
            standardId_ = calibrations().addStandard(standard("R-17", "2099-12-31"), problem).value_or(QString());
            EXPECT_FALSE(standardId_.isEmpty()) << problem.toStdString();
        }
        CalibrationStart start = startOf({standardId_}, serial);
        start.corrects = corrects;
        const std::optional<QString> id = calibrations().startCalibration(start, problem);
        EXPECT_TRUE(id) << problem.toStdString();
        return id.value_or(QString());
    }

    // Calibrated by "ada", as the samples are.
    QString closedCalibration(const QString &corrects = {}, std::int32_t serial = kSerial) {
        // Computed once for the whole test run and shared, as closing a calibration only reads it.
        static const CalibrationOutcome outcome = finishedOutcome();
        const QString id = startedCalibration(corrects, serial);
        QString problem;
        EXPECT_TRUE(calibrations().closeCalibration(id, outcome, std::nullopt, problem)) << problem.toStdString();
        return id;
    }

    // The issuer is fixed as "cem", who is neither the calibrator "ada" nor the approver "bea", so
    // a mix-up of the three roles shows. The default writer is a temporary that lives until the
    // call has returned.
    std::optional<IssuedCertificate> issue(const CertificateRequest &request, QString &problem,
                                           const QString &pattern = kYearPattern, bool approvalRequired = false,
                                           const CertificateWriter &writer = documentsWriter()) {
        return records().issue(request, pattern, approvalRequired, QStringLiteral("cem"), QStringLiteral("lab-pc"),
                               writer, problem);
    }

    // For issues that are expected to succeed. On failure it notes the problem and hands back a
    // default certificate, so the caller's checks fail one by one instead of reading an empty
    // optional.
    IssuedCertificate issued(const CertificateRequest &request, const QString &pattern = kYearPattern) {
        QString problem;
        const std::optional<IssuedCertificate> certificate = issue(request, problem, pattern);
        EXPECT_TRUE(certificate) << problem.toStdString();
        return certificate.value_or(IssuedCertificate{});
    }

    // Opened at the first call and kept for the rest of the test, so successive calls work on one
    // and the same object.
    CertificateRecords &records() {
        if (!records_) {
            records_ = std::make_unique<CertificateRecords>(location());
        }
        return *records_;
    }

    CalibrationRecords &calibrations() {
        if (!calibrations_) {
            calibrations_ = std::make_unique<CalibrationRecords>(location());
        }
        return *calibrations_;
    }

    // Counts the rows by SQL, independent of what CertificateRecords chooses to report. The table
    // name is joined into the statement because a name cannot be bound as a value.
    int count(const char *table) {
        return Tamper(location()).value(QStringLiteral("SELECT COUNT(*) FROM ") + table).toInt();
    }

    // Asked wherever the two databases need different SQL: byte literals, switching off triggers,
    // and the ways to remove rows without a DELETE.
    bool onPostgreSQL() const { return location().kind == RecordsLocation::Kind::PostgreSQL; }

    // A certificate row written past the program, with one byte as its documents.
    QString certificateRow(const QString &id, const QString &number, int year, int sequence, int revision,
                           const QString &calibrationId, const QString &replaces) const {
        // Each database has its own literal for a single zero byte. The doubled backslash is for
        // C++; PostgreSQL receives '\x00'.
        const QString byte = onPostgreSQL() ? QStringLiteral("'\\x00'::bytea") : QStringLiteral("X'00'");
        // The order of the arg calls matters, as each fills the lowest markers still left: id and
        // number take %1 and %2, the three integers %3 to %5, and the last call %6 to %10. The
        // quotes of replaces and reason come with their values, so that a missing one becomes a
        // bare NULL and not the text 'NULL'. The hash is that of the one zero byte, so the row
        // reads back as undamaged.
        return QStringLiteral(
                   "INSERT INTO certificates (id, number, number_year, number_sequence, revision, calibration_id,"
                   " replaces, reason, customer_name, customer_address, received, issued, issued_by, host, pdf, dcc,"
                   " pdf_sha256, dcc_sha256) VALUES ('%1', '%2', %3, %4, %5, '%6', %7, %8, 'Fjord Water AS', '',"
                   " '2024-06-03', '2024-06-04T10:00:00.000Z', 'cem', 'lab-pc', %9, %9, '%10', '%10')")
            .arg(id, number)
            .arg(year)
            .arg(sequence)
            .arg(revision)
            .arg(calibrationId, replaces.isEmpty() ? QStringLiteral("NULL") : QLatin1Char('\'') + replaces + '\'',
                 replaces.isEmpty() ? QStringLiteral("NULL") : QStringLiteral("'renumbered'"), byte,
                 sha256Hex(QByteArray(1, '\0')));
    }

private:
    // Empty until the first startedCalibration of the test, which is also the sign that the
    // standard still has to be added.
    QString standardId_;
    std::unique_ptr<CalibrationRecords> calibrations_;
    std::unique_ptr<CertificateRecords> records_;
};

// A closed calibration gets one certificate; after that only a revision that replaces it and says why.
TEST_P(CertificateRecordsTest, IssuedOnceForAClosedCalibrationAndThenOnlyRevised) {
    const QString open = startedCalibration();
    const QString closed = closedCalibration();
    QString problem;
    // Tried before anything is issued; the row count at the end of the test shows that this
    // refusal recorded nothing either.
    EXPECT_FALSE(issue(requestFor(open), problem));
    EXPECT_EQ(problem,
              QStringLiteral("The calibration %1 is not closed: a certificate is issued only for a closed calibration.")
                  .arg(open));

    // The request carries no date of receipt and replaces nothing, hence revision 0 and a received
    // date that the records had to supply.
    const IssuedCertificate first = issued(requestFor(closed));
    EXPECT_EQ(first.revision, 0);
    EXPECT_EQ(first.replaces, QString());
    EXPECT_EQ(first.calibratedBy, QStringLiteral("ada"));
    EXPECT_EQ(first.issuedBy, QStringLiteral("cem"));
    EXPECT_EQ(first.request.received, day("2024-06-03"));  // the day the calibration started
    EXPECT_EQ(first.deviceType, kDeviceType);
    EXPECT_EQ(first.serialNumber, kSerial);

    // Each request has one thing wrong with it. A reason of two spaces counts as none, and the
    // last request is a proper revision whose pattern alone is at fault, so the refusal can come
    // only from the pattern.
    const struct {
        CertificateRequest request;
        QString pattern;
        QString says;
    } refused[] = {
        {requestFor(closed), kYearPattern,
         QStringLiteral("The calibration %1 has the certificate %2 already: a correction of it is a revision that "
                        "replaces it, with the reason.")
             .arg(closed, first.number)},
        {requestFor(closed, first.id, QStringLiteral("  ")), kYearPattern,
         QStringLiteral("The revision of certificate %1 gives no reason: a revision states why it replaces the "
                        "certificate.")
             .arg(first.id)},
        {requestFor(closed, QStringLiteral("no-such-certificate"), QStringLiteral("Typo")), kYearPattern,
         QStringLiteral("No certificate no-such-certificate is recorded in %1.").arg(location().name)},
        {requestFor(QStringLiteral("no-such-calibration")), kYearPattern,
         QStringLiteral("No calibration no-such-calibration is recorded in %1.").arg(location().name)},
        {requestFor(closed, first.id, QStringLiteral("Typo")), QStringLiteral("{year}"),
         QStringLiteral("The certificate number pattern \"{year}\" holds no {seq}, so it would not number every "
                        "certificate apart.")},
    };
    for (const auto &r : refused) {
        EXPECT_FALSE(issue(r.request, problem, r.pattern));
        EXPECT_EQ(problem, r.says);
    }
    // The one row is the first certificate: none of the refusals left a trace.
    EXPECT_EQ(count("certificates"), 1);
}

// A revision is a new certificate naming the one it replaces, which stays as it was and names the revision; a
// correcting calibration's certificate revises the corrected one's.
TEST_P(CertificateRecordsTest, ARevisionReplacesTheCurrentCertificateWhichStays) {
    const QString corrected = closedCalibration();
    const IssuedCertificate first = issued(requestFor(corrected));
    // Here the certificate to replace is named by its number, further down by its id. Both are
    // accepted, and replaces holds the id either way.
    const IssuedCertificate revision =
        issued(requestFor(corrected, first.number, QStringLiteral("The customer's address was wrong.")));
    EXPECT_EQ(revision.revision, 1);
    EXPECT_EQ(revision.replaces, first.id);
    EXPECT_EQ(revision.replacesNumber, first.number);
    EXPECT_EQ(revision.reason, QStringLiteral("The customer's address was wrong."));
    // A revision takes a number of its own from the sequence; the link to the old certificate is
    // in replaces, not in the number.
    EXPECT_NE(revision.number, first.number);

    QString problem;
    const std::optional<IssuedCertificate> old = records().certificate(first.id, problem);
    ASSERT_TRUE(old) << problem.toStdString();
    // Certificate rows cannot be updated, so nothing is marked on the old one: that it is replaced
    // follows from the later row that names it.
    EXPECT_EQ(old->replacedBy, revision.id);
    EXPECT_EQ(old->pdf, first.pdf);
    EXPECT_EQ(records().currentCertificate(corrected, problem)->id, revision.id);
    // Replacing the first certificate a second time would split the chain in two. Only its newest
    // member may be replaced, which keeps one current certificate at most.
    EXPECT_FALSE(issue(requestFor(corrected, first.id, QStringLiteral("Again")), problem));
    EXPECT_EQ(problem, QStringLiteral("The certificate %1 is replaced already by %2: a revision replaces the current "
                                      "certificate.")
                           .arg(first.number, revision.number));

    // The chain now passes to another calibration: the correction's certificate replaces the
    // newest one of the corrected calibration, and the revision count runs on from 0 and 1 to 2.
    const QString correction = closedCalibration(corrected);
    const IssuedCertificate corrects =
        issued(requestFor(correction, revision.id, QStringLiteral("Recalibrated: the as-left series was wrong.")));
    EXPECT_EQ(corrects.revision, 2);
    EXPECT_EQ(corrects.calibrationId, correction);
    EXPECT_EQ(records().currentCertificate(correction, problem)->id, corrects.id);
    // The corrected calibration has no current certificate any more, because its newest was
    // replaced by one that belongs to the correction. An empty optional with an empty problem
    // means there is none, as distinct from a failed read.
    EXPECT_FALSE(records().currentCertificate(corrected, problem));
    EXPECT_EQ(problem, QString());
    // Leaving out replaces does not get round this: a calibration whose certificates are all
    // replaced cannot start a second chain.
    EXPECT_FALSE(issue(requestFor(corrected), problem));
    EXPECT_EQ(problem, QStringLiteral("The certificate %1 of calibration %2 is replaced already by %3: a further "
                                      "certificate is a revision of the current one.")
                           .arg(revision.number, corrected, corrects.number));

    // A calibration of another gauge, unrelated to the chain, so it may not replace a certificate
    // in it even though that certificate is current.
    const QString other = closedCalibration({}, 815);
    EXPECT_FALSE(issue(requestFor(other, corrects.id, QStringLiteral("Wrong gauge")), problem));
    EXPECT_EQ(problem, QStringLiteral("The certificate %1 is of calibration %2, which is neither calibration %3 nor "
                                      "the one it corrects: a revision replaces the current certificate of one of "
                                      "those.")
                           .arg(corrects.number, correction, other));
    // Once the other calibration has its own certificate, the same request is refused for a
    // different reason: the revision would have to replace that one.
    const IssuedCertificate own = issued(requestFor(other));
    EXPECT_FALSE(issue(requestFor(other, corrects.id, QStringLiteral("Wrong gauge")), problem));
    EXPECT_EQ(problem, QStringLiteral("The calibration %1 has the current certificate %2: a revision replaces that "
                                      "one, not %3.")
                           .arg(other, own.number, corrects.number));

    // The list: without the bytes, each naming what replaced it; found by number, serial number or customer.
    const std::vector<IssuedCertificate> all = records().certificates(QString(), problem);
    // The four are the first certificate, its revision, the correction's certificate and the one
    // of gauge 815; the refused issues in between added none.
    ASSERT_EQ(all.size(), 4U) << problem.toStdString();
    for (const IssuedCertificate &listed : all) {
        EXPECT_TRUE(listed.pdf.isEmpty() && listed.dcc.isEmpty());
        // The chain is first, revision, corrects. The last of it and the certificate of gauge 815
        // are current, so nothing is named as replacing them.
        EXPECT_EQ(listed.replacedBy, listed.id == first.id      ? revision.id
                                     : listed.id == revision.id ? corrects.id
                                                                : QString());
    }
    EXPECT_EQ(records().certificates(QStringLiteral("815"), problem).size(), 1U);
    // The search ignores case: the customer is recorded as "Fjord Water AS", the same for each of
    // the four certificates.
    EXPECT_EQ(records().certificates(QStringLiteral("fjord water"), problem).size(), 4U);
    EXPECT_EQ(records().certificates(own.number, problem).size(), 1U);
    // A percent sign is searched for as a character. Taken as an SQL wildcard it would match every
    // certificate instead of none.
    EXPECT_TRUE(records().certificates(QStringLiteral("%"), problem).empty());
}

// The documents come back as they were issued, byte for byte; bytes that no longer match their hash are never
// given as the certificate.
TEST_P(CertificateRecordsTest, TheDocumentsReadBackByteForByteAndDamageIsSaid) {
    const QString closed = closedCalibration();
    const IssuedCertificate first = issued(requestFor(closed));
    // Makes sure the sample holds the bytes that are easily lost, a zero byte and 0xFF; without
    // them the comparisons below would prove little.
    ASSERT_TRUE(first.pdf.contains('\0') && first.pdf.contains('\xff') && first.dcc.endsWith(QByteArray("\0\xff", 2)));
    EXPECT_EQ(first.pdfSha256, sha256Hex(first.pdf));
    EXPECT_EQ(first.dccSha256, sha256Hex(first.dcc));

    QString problem;
    // A certificate is found by its id or by its number, and both ways must give the same content.
    for (const QString &key : {first.id, first.number}) {
        const std::optional<IssuedCertificate> read = records().certificate(key, problem);
        ASSERT_TRUE(read) << problem.toStdString();
        EXPECT_EQ(read->pdf, first.pdf);
        EXPECT_EQ(read->dcc, first.dcc);
        EXPECT_EQ(read->pdfSha256, first.pdfSha256);
        EXPECT_EQ(read->dccSha256, first.dccSha256);
        EXPECT_EQ(read->issued, first.issued);
        EXPECT_EQ(read->request.customerAddress, first.request.customerAddress);
        EXPECT_EQ(read->request.condition, QStringLiteral("used"));
    }
    Tamper tamper(location());
    // For binary columns length counts bytes in both databases, so equal sizes show that the PDF
    // is stored as it is and not as hex or other text.
    EXPECT_EQ(tamper.value(QStringLiteral("SELECT length(pdf) FROM certificates")).toInt(), first.pdf.size());

    // The trigger would refuse the damage, so it goes first. PostgreSQL can switch a trigger off,
    // SQLite can only drop it. An empty result from run means the statement went through.
    ASSERT_EQ(tamper.run(onPostgreSQL() ? QStringLiteral("ALTER TABLE certificates DISABLE TRIGGER "
                                                         "certificates_never_change")
                                        : QStringLiteral("DROP TRIGGER certificates_never_update")),
              QString());
    // Changing the recorded hash has the same effect as changing the PDF, since the check compares
    // the two, and it needs no byte literal that differs between the databases.
    ASSERT_EQ(tamper.run(QStringLiteral("UPDATE certificates SET pdf_sha256 = '%1'").arg(sha256Hex("other"))),
              QString());
    const QString damaged = QStringLiteral(
                                "The certificate %1 in %2 is damaged: its PDF no longer matches the "
                                "SHA-256 recorded when it was issued.")
                                .arg(first.number, location().name);
    EXPECT_FALSE(records().certificate(first.id, problem));
    EXPECT_EQ(problem, damaged);
    // The lookup by calibration checks the hash as well, so damaged bytes do not slip through that
    // way.
    EXPECT_FALSE(records().currentCertificate(closed, problem));
    EXPECT_EQ(problem, damaged);
}

// Not the program, nor anyone with SQL, changes a certificate, an approval or an interval; the database itself
// takes a certificate or an approval only for a closed calibration, and an approval only by another person.
TEST_P(CertificateRecordsTest, TheDatabaseRefusesChangesToWhatIsRecorded) {
    const QString open = startedCalibration();
    const QString closed = closedCalibration();
    // Closed but without an approval, so that the insert by the calibrator below can be refused
    // for the person alone and not because an approval exists already.
    const QString unapproved = closedCalibration();
    QString problem;
    // One row each of an approval, a certificate and an interval has to exist: an UPDATE or DELETE
    // that meets no row would pass without a refusal.
    ASSERT_TRUE(records().approve(closed, QStringLiteral("bea"), QStringLiteral("qa-pc"), problem))
        << problem.toStdString();
    const IssuedCertificate certificate = issued(requestFor(closed));
    ASSERT_TRUE(records().setCalibrationInterval(kDeviceType, kSerial, 12, QStringLiteral("bea"), problem))
        << problem.toStdString();

    const char *kNeverChanged = "never changed or deleted";
    const char *kOnlyClosed = "only for a closed calibration";
    struct Case {
        QString statement;
        const char *refused;
    };
    // The row for the open calibration is complete apart from that, so what is refused is the
    // state of the calibration. 'Ada' differs from the recorded "ada" only in case, which shows
    // that the database ignores case when it compares the two persons.
    std::vector<Case> cases{
        {QStringLiteral("UPDATE certificates SET customer_name = 'mallory'"), kNeverChanged},
        {QStringLiteral("DELETE FROM certificates"), kNeverChanged},
        {QStringLiteral("UPDATE certificate_approvals SET approved_by = 'mallory'"), kNeverChanged},
        {QStringLiteral("DELETE FROM certificate_approvals"), kNeverChanged},
        {QStringLiteral("UPDATE calibration_intervals SET months = 120"), kNeverChanged},
        {QStringLiteral("DELETE FROM calibration_intervals"), kNeverChanged},
        {certificateRow(QStringLiteral("certificate-x"), QStringLiteral("X-1"), 0, 1, 0, open, {}), kOnlyClosed},
        {QStringLiteral(
             "INSERT INTO certificate_approvals VALUES ('%1', 'bea', 'qa-pc', '2024-06-04T10:00:00.000Z', NULL)")
             .arg(open),
         kOnlyClosed},
        {QStringLiteral(
             "INSERT INTO certificate_approvals VALUES ('%1', 'Ada', 'qa-pc', '2024-06-04T10:00:00.000Z', NULL)")
             .arg(unapproved),
         "approved by another than who calibrated it"},
    };
    // TRUNCATE does not fire row-level DELETE triggers in PostgreSQL, so it needs a guard of its
    // own. CASCADE keeps a foreign key from being what stops it, which would give another message.
    if (onPostgreSQL()) {
        for (const char *table : {"certificates", "certificate_approvals", "calibration_intervals"}) {
            cases.push_back({QStringLiteral("TRUNCATE %1 CASCADE").arg(QLatin1String(table)), kNeverChanged});
        }
    } else {
        // SQLite's REPLACE deletes the row it conflicts with without its DELETE trigger.
        cases.push_back({certificateRow(certificate.id, certificate.number, 0, 99, 0, closed, {})
                             .replace(QStringLiteral("INSERT INTO"), QStringLiteral("INSERT OR REPLACE INTO")),
                         kNeverChanged});
        // The calibration id is copied from the existing row, so the insert conflicts with it and
        // would replace it. 'mallory' did not calibrate, so the rule about another person is not
        // what refuses this.
        cases.push_back(
            {QStringLiteral("INSERT OR REPLACE INTO certificate_approvals (calibration_id, approved_by, host,"
                            " approved) SELECT calibration_id, 'mallory', host, approved"
                            " FROM certificate_approvals"),
             kNeverChanged});
        // Keeping the id forces the conflict here too; without it the statement would add a newer
        // interval, which is allowed.
        cases.push_back({QStringLiteral("INSERT OR REPLACE INTO calibration_intervals (id, gauge_id, months, set_at,"
                                        " user_name) SELECT id, gauge_id, 120, set_at, 'mallory'"
                                        " FROM calibration_intervals"),
                         kNeverChanged});
    }
    Tamper tamper(location());
    for (const Case &c : cases) {
        const QString refused = tamper.run(c.statement);
        // Looks for a part of the message, as the database may put words of its own round it. A
        // statement that went through gives an empty text and fails here.
        EXPECT_TRUE(refused.contains(QLatin1String(c.refused)))
            << c.statement.toStdString() << ": " << refused.toStdString();
    }
    // Beyond the messages, the content itself is checked: a statement could report an error and
    // still have left a change behind.
    EXPECT_EQ(count("certificates"), 1);
    EXPECT_EQ(count("certificate_approvals"), 1);
    EXPECT_EQ(count("calibration_intervals"), 1);
    EXPECT_EQ(records().approval(closed, problem)->approvedBy, QStringLiteral("bea"));
    const std::optional<IssuedCertificate> after = records().certificate(certificate.id, problem);
    ASSERT_TRUE(after) << problem.toStdString();
    EXPECT_EQ(after->request.customerName, certificate.request.customerName);
    EXPECT_EQ(after->pdf, certificate.pdf);
}

// Another person than who calibrated approves, once; an issue that requires the approval waits for it and then
// names the approver.
TEST_P(CertificateRecordsTest, AnotherPersonApprovesOnceAndTheCertificateNamesThem) {
    // From here the order of the steps is the point: each refusal is tried while its cause still
    // holds, before the approval by "bea" is recorded.
    const QString open = startedCalibration();
    const QString closed = closedCalibration();
    QString problem;
    EXPECT_FALSE(records().approve(open, QStringLiteral("bea"), QStringLiteral("qa-pc"), problem));
    EXPECT_EQ(problem, QStringLiteral("The calibration %1 is not closed: only the certificate of a closed calibration "
                                      "is approved.")
                           .arg(open));
    // The fourth argument requires an approval. The same request goes through further down, once
    // "bea" has approved.
    EXPECT_FALSE(issue(requestFor(closed), problem, kYearPattern, true));
    EXPECT_EQ(problem, QStringLiteral("The certificate of calibration %1 is issued only once another person than ada, "
                                      "who calibrated it, has approved it, and no approval is recorded.")
                           .arg(closed));
    // A missing approval is an ordinary answer, an empty optional with an empty problem, and not
    // an error.
    EXPECT_FALSE(records().approval(closed, problem));
    EXPECT_EQ(problem, QString());
    // The name is compared without regard to case, so the calibrator cannot approve as "ADA" what
    // was calibrated as "ada".
    EXPECT_FALSE(records().approve(closed, QStringLiteral("ADA"), QStringLiteral("qa-pc"), problem));
    EXPECT_EQ(problem, QStringLiteral("The calibration %1 was made by ada, who cannot also approve its certificate: "
                                      "another person approves it.")
                           .arg(closed));

    ASSERT_TRUE(records().approve(closed, QStringLiteral("bea"), QStringLiteral("qa-pc"), problem))
        << problem.toStdString();
    // "cem" would be allowed to approve, being another person; the refusal is only because an
    // approval stands already, and the first one is kept.
    EXPECT_FALSE(records().approve(closed, QStringLiteral("cem"), QStringLiteral("qa-pc"), problem));
    // Only the beginning is compared, because the time of the approval follows and differs from
    // run to run.
    EXPECT_TRUE(problem.startsWith(
        QStringLiteral("The certificate of calibration %1 is approved already, by bea on ").arg(closed)))
        << problem.toStdString();
    const std::optional<CertificateApproval> approval = records().approval(closed, problem);
    ASSERT_TRUE(approval) << problem.toStdString();
    EXPECT_EQ(approval->calibrationId, closed);
    EXPECT_EQ(approval->approvedBy, QStringLiteral("bea"));
    EXPECT_EQ(approval->host, QStringLiteral("qa-pc"));
    EXPECT_TRUE(approval->approved.isValid());

    // Records what the writer is told, to show that the approver is known before the documents are
    // made and can be named in them.
    std::vector<CertificateNumbering> told;
    const std::optional<IssuedCertificate> certificate =
        issue(requestFor(closed), problem, kYearPattern, true, documentsWriter(&told));
    ASSERT_TRUE(certificate) << problem.toStdString();
    // Made once: nothing was recorded in the meantime that would call for a second writing.
    ASSERT_EQ(told.size(), 1U);
    ASSERT_TRUE(told[0].approval);
    EXPECT_EQ(told[0].approval->approvedBy, QStringLiteral("bea"));
    const std::optional<IssuedCertificate> read = records().certificate(certificate->id, problem);
    ASSERT_TRUE(read) << problem.toStdString();
    EXPECT_EQ(read->approvedBy, QStringLiteral("bea"));
    // The certificate carries the time at which the approval was given, not the time of issue.
    EXPECT_EQ(read->approved, approval->approved);
    EXPECT_EQ(count("certificate_approvals"), 1);
}

// The sequence counts within the year of issue for a pattern with {year}, over all years without; a writer that
// fails records nothing and takes no number.
TEST_P(CertificateRecordsTest, NumbersCountWithinTheYearOrOverAllYears) {
    const QString earlier = closedCalibration();
    const QString second = closedCalibration();
    const QString third = closedCalibration();
    // The local year, since numbers use the local date of issue: shortly after New Year it can
    // differ from the year in UTC.
    const int year = QDateTime::currentDateTimeUtc().toLocalTime().date().year();
    {
        // Issued last year, then renumbered by a pattern without the year.
        Tamper tamper(location());
        // Written by SQL because the program issues only as of now. Its sequence 9 belongs to last
        // year, so this year's numbers must start at 1 and not at 10.
        ASSERT_EQ(tamper.run(certificateRow(QStringLiteral("certificate-1"), QStringLiteral("%1-0009").arg(year - 1),
                                            year - 1, 9, 0, earlier, {})),
                  QString());
        // The year 0 marks a number from a pattern without {year}. As this row replaces
        // certificate-1, it is revision 1.
        ASSERT_EQ(tamper.run(certificateRow(QStringLiteral("certificate-2"), QStringLiteral("N041"), 0, 41, 1, earlier,
                                            QStringLiteral("certificate-1"))),
                  QString());
    }

    QString problem;
    // Fails as a writer does: it gives no documents and says why. That text must reach the caller
    // unchanged.
    const CertificateWriter failing = [](const CertificateNumbering &, QString &why) {
        why = QStringLiteral("The PDF cannot be made: the font DejaVu Sans is missing.");
        return std::optional<CertificateDocuments>();
    };
    EXPECT_FALSE(issue(requestFor(second), problem, kYearPattern, false, failing));
    EXPECT_EQ(problem, QStringLiteral("The PDF cannot be made: the font DejaVu Sans is missing."));
    // Still the two rows written above. That the next issue for the same calibration gets sequence
    // 1 shows that the failed one used up no number.
    EXPECT_EQ(count("certificates"), 2);

    std::vector<CertificateNumbering> told;
    // The first two count within this year, 1 and then 2, untouched by the 9 of last year and the
    // 41. The third counts over all years: 41 is the highest so far, so it becomes 42, padded by
    // {seq:3} to N042, and its revision is 1 + 1 = 2.
    const struct {
        CertificateRequest request;
        QString pattern;
        QString number;
        int revision;
    } cases[] = {
        {requestFor(second), kYearPattern, QStringLiteral("%1-0001").arg(year), 0},
        {requestFor(third), kYearPattern, QStringLiteral("%1-0002").arg(year), 0},
        {requestFor(earlier, QStringLiteral("N041"), QStringLiteral("Renumbered")), QStringLiteral("N{seq:3}"),
         QStringLiteral("N042"), 2},
    };
    for (const auto &c : cases) {
        const std::optional<IssuedCertificate> certificate =
            issue(c.request, problem, c.pattern, false, documentsWriter(&told));
        ASSERT_TRUE(certificate) << problem.toStdString();
        EXPECT_EQ(certificate->number, c.number);
        EXPECT_EQ(certificate->revision, c.revision);
        // The number given to the writer has to be the one recorded, since the documents already
        // contain it.
        EXPECT_EQ(told.back().number, c.number);
        EXPECT_EQ(told.back().revision, c.revision);
    }
    EXPECT_EQ(told.back().replacesNumber, QStringLiteral("N041"));
}

// Another bench issues while this one writes its documents, which hold no transaction open: this one is numbered
// and written again.
TEST_P(CertificateRecordsTest, ANumberTakenMeanwhileIsNumberedAgain) {
    const QString mine = closedCalibration();
    const QString theirs = closedCalibration();
    // A second object on the same location stands in for another bench: it shares the database
    // with this one but no state in memory.
    CertificateRecords otherBench(location());
    std::optional<IssuedCertificate> taken;
    std::vector<CertificateNumbering> told;
    const CertificateWriter writer = documentsWriter(&told);
    // Runs in the middle of the outer issue, after its number is chosen and before its certificate
    // is recorded. A write transaction held open at that point would keep the other bench from
    // recording.
    const CertificateWriter meanwhile = [&](const CertificateNumbering &numbering, QString &why) {
        // Only the first call lets the other bench issue. The writer is called again for the new
        // number, and a second issue for the same calibration would be refused.
        if (!taken) {
            QString problem;
            taken = otherBench.issue(requestFor(theirs), kYearPattern, false, QStringLiteral("dag"),
                                     QStringLiteral("bench-2"), documentsWriter(), problem);
            EXPECT_TRUE(taken) << problem.toStdString();
        }
        return writer(numbering, why);
    };
    QString problem;
    const std::optional<IssuedCertificate> certificate =
        issue(requestFor(mine), problem, kYearPattern, false, meanwhile);
    ASSERT_TRUE(certificate) << problem.toStdString();
    ASSERT_TRUE(taken);
    const int year = certificate->issued.toLocalTime().date().year();
    EXPECT_EQ(taken->number, QStringLiteral("%1-0001").arg(year));
    // This bench is told 0001, the other one records 0001 meanwhile, so this one is told 0002 and
    // makes its documents anew. Recording the first documents under the new number would leave the
    // wrong number inside them.
    ASSERT_EQ(told.size(), 2U);
    EXPECT_EQ(told[0].number, QStringLiteral("%1-0001").arg(year));
    EXPECT_EQ(certificate->number, QStringLiteral("%1-0002").arg(year));
    EXPECT_EQ(count("certificates"), 2);
}

// What is recorded while the documents are made is held against the issue again: an approval recorded meanwhile is
// written into them, a certificate of the same calibration issued meanwhile refuses this one.
TEST_P(CertificateRecordsTest, WhatIsRecordedWhileTheDocumentsAreMadeIsCheckedAgain) {
    // A late approval makes the first documents out of date but not the issue, so they are made
    // twice. A certificate issued meanwhile leaves nothing to number again, so the issue ends
    // after one writing.
    const struct {
        const char *name;
        std::function<bool(CertificateRecords &other, const QString &calibrationId, QString &problem)> meanwhile;
        bool issued;
        int written;  // how often the documents are made
    } cases[] = {
        {"approved",
         [](CertificateRecords &other, const QString &id, QString &problem) {
             return other.approve(id, QStringLiteral("bea"), QStringLiteral("bench-2"), problem);
         },
         true, 2},
        {"issued",
         [](CertificateRecords &other, const QString &id, QString &problem) {
             return other
                 .issue(requestFor(id), kYearPattern, false, QStringLiteral("dag"), QStringLiteral("bench-2"),
                        documentsWriter(), problem)
                 .has_value();
         },
         false, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString id = closedCalibration();
        CertificateRecords otherBench(location());
        // The interruption must happen once: on the second writing a repeated approval would be
        // refused and fail the test.
        bool done = false;
        // Declared inside the loop, so the count of writings starts afresh for each case.
        std::vector<CertificateNumbering> told;
        const CertificateWriter writer = documentsWriter(&told);
        const CertificateWriter meanwhile = [&](const CertificateNumbering &numbering, QString &why) {
            if (!done) {
                QString problem;
                done = true;
                EXPECT_TRUE(c.meanwhile(otherBench, id, problem)) << problem.toStdString();
            }
            return writer(numbering, why);
        };
        QString problem;
        const std::optional<IssuedCertificate> certificate =
            issue(requestFor(id), problem, kYearPattern, false, meanwhile);
        EXPECT_EQ(certificate.has_value(), c.issued) << problem.toStdString();
        ASSERT_EQ(told.size(), static_cast<std::size_t>(c.written));
        if (certificate) {
            // The first documents were made before the approval and the last ones after it; the
            // recorded certificate must belong to the last ones.
            EXPECT_FALSE(told.front().approval);
            ASSERT_TRUE(told.back().approval);
            EXPECT_EQ(certificate->approvedBy, QStringLiteral("bea"));
        } else {
            EXPECT_TRUE(problem.startsWith(QStringLiteral("The calibration %1 has the certificate ").arg(id)))
                << problem.toStdString();
        }
    }
}

// A gauge falls due its interval after the local day of its last closed calibration; the newest interval set
// counts; without either its due date is unknown.
TEST_P(CertificateRecordsTest, DueDatesFollowTheNewestIntervalFromTheLastCalibration) {
    const QString closed = closedCalibration();
    QString problem;
    const std::optional<CalibrationRecord> record = calibrations().calibration(closed, problem);
    ASSERT_TRUE(record) << problem.toStdString();
    // Closing takes the present time, so the dates below are reckoned from this day and not
    // written out. The closing time is turned into local time first, because the due date counts
    // from the local day.
    const QDate last = record->closed.toLocalTime().date();
    // Starting a calibration makes gauge 815 known to the records, and abandoning it leaves the
    // gauge without a closed one.
    ASSERT_TRUE(calibrations().abandonCalibration(startedCalibration({}, 815), problem)) << problem.toStdString();

    // The 30 is the number of days before the due date from which a gauge counts as due. Both
    // gauges must be listed in every state, also when nothing is known about their dates.
    const auto dueOf = [&](const QDate &today, std::int32_t serial) {
        const std::vector<GaugeDue> due = records().dueDates(today, 30, problem);
        EXPECT_EQ(due.size(), 2U) << problem.toStdString();
        for (const GaugeDue &gauge : due) {
            if (gauge.serialNumber == serial) {
                return gauge;
            }
        }
        return GaugeDue{};
    };
    EXPECT_EQ(dueOf(last, kSerial).state, GaugeDue::State::Unknown);
    EXPECT_EQ(dueOf(last, kSerial).intervalMonths, 0);
    EXPECT_EQ(dueOf(last, kSerial).lastCalibration, last);

    // The 6 is set first so that the 12 has something to supersede: if the older interval counted,
    // the gauge would be overdue at 10 months already.
    for (const int months : {6, 12}) {
        ASSERT_TRUE(records().setCalibrationInterval(kDeviceType, kSerial, months, QStringLiteral("bea"), problem))
            << problem.toStdString();
    }
    ASSERT_TRUE(records().setCalibrationInterval(kDeviceType, 815, 12, QStringLiteral("bea"), problem));
    // With 12 months, 10 months after the calibration is still about 60 days early, while 11
    // months and 15 days is within the 30 days. On the due date itself the gauge is due; it is
    // overdue from the day after.
    const struct {
        QDate today;
        GaugeDue::State state;
    } cases[] = {
        {last, GaugeDue::State::NotDue},
        {last.addMonths(10), GaugeDue::State::NotDue},
        {last.addMonths(11).addDays(15), GaugeDue::State::Due},
        {last.addMonths(12), GaugeDue::State::Due},
        {last.addMonths(12).addDays(1), GaugeDue::State::Overdue},
        {last.addMonths(13), GaugeDue::State::Overdue},
    };
    for (const auto &c : cases) {
        const GaugeDue gauge = dueOf(c.today, kSerial);
        EXPECT_EQ(gauge.state, c.state) << c.today.toString(Qt::ISODate).toStdString();
        EXPECT_EQ(gauge.intervalMonths, 12);
        EXPECT_EQ(gauge.due, last.addMonths(12));
        EXPECT_EQ(gauge.deviceType, kDeviceType);
    }
    const GaugeDue never = dueOf(last, 815);  // its calibration abandoned
    // An interval alone gives no due date, as there is no day to count it from.
    EXPECT_EQ(never.state, GaugeDue::State::Unknown);
    EXPECT_EQ(never.intervalMonths, 12);
    EXPECT_FALSE(never.lastCalibration.isValid());

    // The months lie just outside the accepted 0 to 120 on either side. The third has a good
    // interval but a gauge that was never recorded, and setting an interval does not create one.
    const struct {
        std::int32_t serial;
        int months;
        QString says;
    } refused[] = {
        {kSerial, -1,
         QStringLiteral("A calibration interval is 1 to 120 months, or 0 to clear it; -1 months is not one.")},
        {kSerial, 121,
         QStringLiteral("A calibration interval is 1 to 120 months, or 0 to clear it; 121 months is not one.")},
        {999, 12,
         QStringLiteral("No gauge with serial number 999 (device type 2) is recorded in %1.").arg(location().name)},
    };
    for (const auto &r : refused) {
        EXPECT_FALSE(records().setCalibrationInterval(kDeviceType, r.serial, r.months, QStringLiteral("bea"), problem));
        EXPECT_EQ(problem, r.says);
    }
    // Clearing is recorded as a further interval of 0, which then is the newest and brings the
    // gauge back to unknown.
    ASSERT_TRUE(records().setCalibrationInterval(kDeviceType, kSerial, 0, QStringLiteral("bea"), problem));
    EXPECT_EQ(dueOf(last, kSerial).state, GaugeDue::State::Unknown);
    EXPECT_EQ(dueOf(last, kSerial).intervalMonths, 0);
    // The rows are 6, 12 and 0 for the first gauge and 12 for gauge 815; the three refused
    // settings added none.
    EXPECT_EQ(count("calibration_intervals"), 4);  // kept as a history
}

// Only a calibration by a guideline sequence counts: a quick check neither sets nor resets the due date, and a gauge
// that its last guideline calibration left not conforming is not conforming, whatever its interval, until another
// leaves it conforming; those not conforming come first.
TEST_P(CertificateRecordsTest, DueDatesCountFromTheLastGuidelineCalibrationAndSayNotConforming) {
    QString problem;
    // This test starts its calibrations itself and not through the fixture's helpers, because
    // sequence, starting time and conformity vary, so it needs a standard of its own.
    const std::optional<QString> standardId = calibrations().addStandard(standard("R-17", "2099-12-31"), problem);
    ASSERT_TRUE(standardId) << problem.toStdString();
    int calibrationsStarted = 0;
    // A closed calibration of the gauge by the sequence, conforming or not; the local day it closed.
    const auto calibrated = [&](std::int32_t serial, const CalibrationSequence &sequence, bool conforms) {
        CalibrationStart start = startOf({*standardId}, serial);
        start.setup.sequence = sequence;
        // Each calibration starts an hour after the one before, the first at 11:00 and the second
        // at 12:00, so no two share a starting time.
        start.started = utc("2024-06-03T10:00:00Z").addSecs(3600 * ++calibrationsStarted);
        const std::optional<QString> id = calibrations().startCalibration(start, problem);
        EXPECT_TRUE(id) << problem.toStdString();
        // Only the as-found series is filled in, and its verdict overwritten, so that this one
        // flag decides whether the gauge was left conforming.
        CalibrationOutcome outcome;
        outcome.asFound = finishedOutcome().asFound;
        outcome.asFound->conforms = conforms;
        EXPECT_TRUE(calibrations().closeCalibration(id.value_or(QString()), outcome, std::nullopt, problem))
            << problem.toStdString();
        const std::optional<CalibrationRecord> record = calibrations().calibration(id.value_or(QString()), problem);
        return record ? record->closed.toLocalTime().date() : QDate();
    };
    // Unlike in the test before, the number of gauges is not checked, since the second gauge joins
    // only at the end; a gauge that is missing is reported as a failure instead.
    const auto dueOf = [&](const QDate &today, std::int32_t serial) {
        for (const GaugeDue &gauge : records().dueDates(today, 30, problem)) {
            if (gauge.serialNumber == serial) {
                return gauge;
            }
        }
        ADD_FAILURE() << "no gauge " << serial << ": " << problem.toStdString();
        return GaugeDue{};
    };

    // A quick check comes first, before any guideline calibration, to show that it does not set a
    // due date even when it conforms and an interval exists.
    calibrated(kSerial, *quickCheck(3), true);
    ASSERT_TRUE(records().setCalibrationInterval(kDeviceType, kSerial, 12, QStringLiteral("bea"), problem))
        << problem.toStdString();
    // Each quick check has the opposite verdict of the guideline calibration before it. The failed
    // one leaves the gauge not due and the passed one leaves it not conforming; only the last
    // guideline calibration lifts that.
    const struct {
        CalibrationSequence sequence;
        bool conforms;
        GaugeDue::State state;  // after it
    } steps[] = {
        {sequenceC(), true, GaugeDue::State::NotDue},         {*quickCheck(3), false, GaugeDue::State::NotDue},
        {sequenceB(), false, GaugeDue::State::NotConforming}, {*quickCheck(5), true, GaugeDue::State::NotConforming},
        {sequenceA(), true, GaugeDue::State::NotDue},
    };
    QDate today = QDate::currentDate();
    GaugeDue gauge = dueOf(today, kSerial);
    EXPECT_EQ(gauge.state, GaugeDue::State::Unknown);  // only a quick check so far
    EXPECT_FALSE(gauge.lastCalibration.isValid());
    QDate lastGuideline;
    for (const auto &step : steps) {
        SCOPED_TRACE(step.sequence.version.toStdString() + (step.conforms ? " conforming" : " not conforming"));
        const QDate closed = calibrated(kSerial, step.sequence, step.conforms);
        // The expected date moves with guideline calibrations only; after a quick check it stays
        // at the one before.
        if (step.sequence.kind != SequenceKind::Quick) {
            lastGuideline = closed;
        }
        today = closed;
        gauge = dueOf(today, kSerial);
        EXPECT_EQ(gauge.state, step.state);
        EXPECT_EQ(gauge.lastCalibration, lastGuideline);
        EXPECT_EQ(gauge.intervalMonths, 12);
        // A gauge that does not conform has no due date, even though its interval of 12 months
        // still stands: it needs a calibration whatever the date.
        EXPECT_EQ(gauge.due, step.state == GaugeDue::State::NotConforming ? QDate() : lastGuideline.addMonths(12));
    }

    // Not conforming without an interval, and listed before the gauge that is not due.
    calibrated(815, sequenceC(), false);
    const std::vector<GaugeDue> due = records().dueDates(today, 30, problem);
    ASSERT_EQ(due.size(), 2U) << problem.toStdString();
    // Gauge 815 was recorded last and has no interval, yet it leads the list because of its state.
    EXPECT_EQ(due[0].serialNumber, 815);
    EXPECT_EQ(due[0].state, GaugeDue::State::NotConforming);
    EXPECT_EQ(due[0].intervalMonths, 0);
    EXPECT_EQ(due[1].serialNumber, kSerial);
}

// Runs the tests above on the record backends; the one below is a plain TEST, as patterns need no
// records.
INSTANTIATE_RECORDS_BACKENDS(CertificateRecordsTest);

// Parses each pattern and, if it is accepted, formats one number with it. {year} makes the
// sequence count per year; the width in {seq:4} is padded with zeros, so 7 becomes 0007, while
// 1234 under {seq:3} is not cut. A refusal names the first part that does not fit, with a known
// name but a wrong width, as in {seq:0}, refused like an unknown one.
TEST(CertificateNumber, FollowsTheLabsPatternAndRefusesOneThatCannotNumber) {
    const struct {
        const char *pattern;
        int year, sequence;
        const char *number;  // empty: refused
        bool perYear;
        const char *refusal;
    } cases[] = {
        {"{year}-{seq:4}", 2026, 7, "2026-0007", true, ""},
        {"LAB/{year}/{seq:3}", 2026, 1234, "LAB/2026/1234", true, ""},  // a width is the least
        {"C {seq}", 2026, 12, "C 12", false, ""},
        {"K_{seq:9}.a", 2026, 5, "K_000000005.a", false, ""},
        {"{year}-", 2026, 1, "", false,
         "The certificate number pattern \"{year}-\" holds no {seq}, so it would not number every certificate "
         "apart."},
        {"{year}-{seq:0}", 2026, 1, "", false,
         "The certificate number pattern \"{year}-{seq:0}\" holds \"{seq:0}\", which it does not know: {year}, {seq} "
         "and {seq:1} to {seq:9} are known."},
        {"{month}-{seq}", 2026, 1, "", false,
         "The certificate number pattern \"{month}-{seq}\" holds \"{month}\", which it does not know: {year}, {seq} "
         "and {seq:1} to {seq:9} are known."},
        {"{year:2}-{seq}", 2026, 1, "", false,
         "The certificate number pattern \"{year:2}-{seq}\" holds \"{year:2}\", which it does not know: {year}, "
         "{seq} and {seq:1} to {seq:9} are known."},
        {"{seq", 2026, 1, "", false,
         "The certificate number pattern \"{seq\" holds \"{\": only letters, digits, \"-_/. \" and the placeholders "
         "{year} and {seq} may stand in it."},
        {"A#{seq}", 2026, 1, "", false,
         "The certificate number pattern \"A#{seq}\" holds \"#\": only letters, digits, \"-_/. \" and the "
         "placeholders {year} and {seq} may stand in it."},
        {"Ø-{seq}", 2026, 1, "", false,
         "The certificate number pattern \"Ø-{seq}\" holds \"Ø\": only letters, digits, \"-_/. \" and the "
         "placeholders {year} and {seq} may stand in it."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.pattern);
        QString problem;
        // Read as UTF-8 so that Ø, two bytes in the source, arrives as one character and the
        // refusal can name it whole.
        const std::optional<NumberPattern> pattern = parseNumberPattern(QString::fromUtf8(c.pattern), problem);
        // Checked for accepted patterns too: their refusal is the empty text, so parsing must
        // leave no problem behind.
        EXPECT_EQ(problem, QString::fromUtf8(c.refusal));
        // An empty number marks a pattern that must be refused; with no pattern to format by, the
        // case ends here.
        if (*c.number == '\0') {
            EXPECT_FALSE(pattern);
            continue;
        }
        ASSERT_TRUE(pattern);
        EXPECT_EQ(pattern->perYear, c.perYear);
        EXPECT_EQ(certificateNumber(*pattern, c.year, c.sequence), QLatin1String(c.number));
    }
}

}  // namespace

// The certificates in the gauge records: issued once in one transaction with their documents, never changed; the
// approvals before them; the gauges' calibration intervals and when they fall due.
#include "records/certificate_records.h"

#include <QCryptographicHash>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>
#include <QVariant>
#include <algorithm>
#include <functional>
#include <tuple>

#include "calibration/calibration_sequence.h"
#include "records/certificate_number.h"
#include "records/records_database.h"
#include "records/sql_statement.h"

namespace {

// How often an issue or approval is tried again when another issuer took its number or key meanwhile.
constexpr int kAttempts = 5;

// A random id needs no look at the ids already recorded, so it can be made before the transaction
// that inserts it.
QString newId() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// Lower-case hex of 64 characters. damage() compares it as text with the recorded value, so the
// form must stay the same for certificates already recorded.
QString sha256Hex(const QByteArray &bytes) {
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// Empty text as NULL.
QVariant nullable(const QString &text) {
    // The null variant still carries the string type, so the column is bound as a NULL of text.
    return text.isEmpty() ? QVariant(QMetaType::fromType<QString>()) : QVariant(text);
}

// Qt SQL binds a null QString as NULL; the text columns are NOT NULL.
QString text(const QString &value) {
    // A default-constructed QString is null, so a customer name or host that was left unset would
    // otherwise fail the insert.
    return value.isNull() ? QStringLiteral("") : value;
}

// Recognises a taken key on both databases: PostgreSQL reports SQLSTATE 23505, SQLite a result
// code whose low byte is 19, for example 2067 = 8 * 256 + 19. That low byte stands for all SQLite
// constraints, so the message must also name UNIQUE; otherwise a NOT NULL or foreign key failure
// would be tried again as if another writer had caused it.
bool isUniqueViolation(const QSqlError &error) {
    constexpr int kSQLiteConstraint = 19;
    return error.nativeErrorCode() == QLatin1String("23505") ||
           ((error.nativeErrorCode().toInt() & 0xff) == kSQLiteConstraint &&
            error.databaseText().contains(QLatin1String("UNIQUE")));
}

// What one attempt of a write ended with besides a failed statement.
struct Attempt {
    QString refusal;        // a sentence for the user: nothing is written
    bool keyTaken = false;  // another writer took a unique key meanwhile: try again
};
using AttemptWork = std::function<bool(QSqlQuery &query, Attempt &attempt)>;

// Returns false so that a work function can end with `return refuse(...)`. The false ends the work
// as failed, and the stored sentence is what tells a refusal from a failed statement.
bool refuse(Attempt &attempt, const QString &refusal) {
    attempt.refusal = refusal;
    return false;
}

// Runs `work` in one transaction: true once committed; else `attempt` says whether it was refused (then `problem`
// is the refusal) or another writer took a key meanwhile.
bool writeOnce(RecordsDatabase &database, const AttemptWork &work, Attempt &attempt, QString &problem) {
    // Cleared so that a refusal or taken key left by an earlier run is not read as the outcome of
    // this one.
    attempt = Attempt{};
    if (database.transaction([&](QSqlQuery &query) { return work(query, attempt); }, problem)) {
        return true;
    }
    // The sentence of the refusal takes the place of whatever the failed transaction left in
    // `problem`.
    if (!attempt.refusal.isEmpty()) {
        problem = attempt.refusal;
    }
    return false;
}

// Runs `work` in one transaction, again while it fails only because another writer took a key meanwhile.
bool writeAttempts(RecordsDatabase &database, const AttemptWork &work, QString &problem) {
    for (int tried = 1;; ++tried) {
        Attempt attempt;
        if (writeOnce(database, work, attempt, problem)) {
            return true;
        }
        // Only a taken key is a reason to run again; a refusal or any other failure ends the loop
        // at once. After the fifth taken key `problem` keeps what that last run left in it.
        if (!attempt.refusal.isEmpty() || !attempt.keyTaken || tried == kAttempts) {
            return false;
        }
    }
}

// An insert whose unique key another writer may take first.
bool insertRow(QSqlQuery &query, Attempt &attempt, const QString &statement, const QVariantList &values) {
    if (runStatement(query, statement, values)) {
        return true;
    }
    // Read before the query runs anything else, since the next statement replaces its last error.
    attempt.keyTaken = isUniqueViolation(query.lastError());
    return false;
}

// A certificate with the calibration it is of, the one it replaces and the one that replaced it.
constexpr const char *kCertificateColumns =
    "c.id, c.number, c.revision, c.replaces, p.number, c.reason, c.calibration_id, k.device_type, k.serial_number,"
    " c.customer_name, c.customer_address, c.item_condition, c.received, c.issued, c.issued_by, c.host, k.user_name,"
    " c.approved_by, c.approved, c.pdf_sha256, c.dcc_sha256, r.id";
// The list above fills positions 0 to 21, so the PDF is at 22 and the DCC at 23. A column added to
// the list moves this constant, and one added in the middle also moves the positions in
// certificateOf().
constexpr int kPdfColumn = 22;  // after the columns above, when read whole
// `p` is the certificate that this one replaces, `r` the one that replaces it. Both are left
// joins, so a first certificate and a current one still give a row, and `r.id IS NULL` selects
// those that are current. A certificate gives a single row as long as no two others replace it,
// which findReplaced() sees to.
constexpr const char *kCertificateJoins =
    " FROM certificates c JOIN calibrations k ON k.id = c.calibration_id"
    " LEFT JOIN certificates p ON p.id = c.replaces LEFT JOIN certificates r ON r.replaces = c.id";

// Reads by position, so the query must select kCertificateColumns first and in that order. The
// documents stay empty here: findCertificate() adds them when asked for the whole certificate,
// while the list in certificates() goes without them.
IssuedCertificate certificateOf(const QSqlQuery &query) {
    IssuedCertificate c;
    c.id = query.value(0).toString();
    c.number = query.value(1).toString();
    c.revision = query.value(2).toInt();
    c.replaces = query.value(3).toString();
    c.replacesNumber = query.value(4).toString();
    c.reason = query.value(5).toString();
    c.calibrationId = query.value(6).toString();
    c.deviceType = query.value(7).toInt();
    c.serialNumber = query.value(8).toInt();
    // Filled by position, so the order must follow the fields of CertificateRequest. The request
    // is rebuilt from the row and thus holds what was recorded, such as the id of the replaced
    // certificate where the caller may have given its number.
    c.request = {c.calibrationId,
                 query.value(9).toString(),
                 query.value(10).toString(),
                 query.value(11).toString(),
                 QDate::fromString(query.value(12).toString(), Qt::ISODate),
                 c.replaces,
                 c.reason};
    c.issued = recordsTimeOfText(query.value(13).toString());
    c.issuedBy = query.value(14).toString();
    c.host = query.value(15).toString();
    c.calibratedBy = query.value(16).toString();
    c.approvedBy = query.value(17).toString();
    // NULL for a certificate issued without an approval; `approved` then keeps its default instead
    // of a time read from empty text.
    if (!query.isNull(18)) {
        c.approved = recordsTimeOfText(query.value(18).toString());
    }
    c.pdfSha256 = query.value(19).toString();
    c.dccSha256 = query.value(20).toString();
    // Empty while no certificate replaces this one, which is how findReplaced() tells a current
    // certificate from a replaced one.
    c.replacedBy = query.value(21).toString();
    return c;
}

// In a read or transaction at work: the first certificate `where` finds, with its bytes when `whole`.
bool findCertificate(QSqlQuery &query, const QString &where, const QVariantList &values, bool whole,
                     std::optional<IssuedCertificate> &found) {
    found.reset();
    // `where` becomes part of the statement, so callers pass fixed conditions and hand over what
    // varies in `values`, one for each `?`. When several certificates match, the one issued last
    // is taken, and the smaller id if the times are equal.
    if (!runStatement(query,
                      QStringLiteral("SELECT ") + QLatin1String(kCertificateColumns) +
                          (whole ? QStringLiteral(", c.pdf, c.dcc") : QString()) + QLatin1String(kCertificateJoins) +
                          QStringLiteral(" WHERE ") + where + QStringLiteral(" ORDER BY c.issued DESC, c.id"),
                      values)) {
        return false;
    }
    if (query.next()) {
        found = certificateOf(query);
        // The documents are fetched only on request: the checks made while planning an issue need
        // just the numbers and ids, and leave the bytes in the database.
        if (whole) {
            found->pdf = query.value(kPdfColumn).toByteArray();
            found->dcc = query.value(kPdfColumn + 1).toByteArray();
        }
    }
    // Frees the result so that the same query object can run the next statement; findReplaced()
    // makes up to three such searches in a row.
    query.finish();
    // Finding nothing is a success with `found` empty. False is kept for a failed statement, so
    // callers must test both.
    return true;
}

// The bytes as their hashes say; else why not.
QString damage(const IssuedCertificate &c, const QString &databaseName) {
    QStringList damaged;
    // Needs a certificate read with its documents. One read without them has empty bytes, whose
    // hash differs from the recorded one, and would be reported as damaged.
    if (sha256Hex(c.pdf) != c.pdfSha256) {
        damaged << QStringLiteral("PDF");
    }
    if (sha256Hex(c.dcc) != c.dccSha256) {
        damaged << QStringLiteral("DCC");
    }
    if (damaged.isEmpty()) {
        return {};
    }
    return QStringLiteral(
               "The certificate %1 in %2 is damaged: its %3 no longer matches the SHA-256 recorded when it "
               "was issued.")
        .arg(c.number, databaseName, damaged.join(QStringLiteral(" and ")));
}

// Reads four neighbouring columns from `first` on: calibration id, approver, host and time. The
// calibration id serves as the test, since a left join without an approval row leaves it NULL.
// readCalibrationHead() passes 6, approval() passes 0.
std::optional<CertificateApproval> approvalOf(const QSqlQuery &query, int first) {
    if (query.isNull(first)) {
        return std::nullopt;
    }
    return CertificateApproval{query.value(first).toString(), query.value(first + 1).toString(),
                               query.value(first + 2).toString(), recordsTimeOfText(query.value(first + 3).toString())};
}

// What approving and issuing need of a calibration, with the approval recorded for it.
struct CalibrationHead {
    QString state;
    QString calibratedBy;
    // The id of the calibration that this one corrects, empty if there is none. findReplaced()
    // uses it to let a revision replace the certificate of that calibration too.
    QString corrects;
    QDate started;  // the local day
    int deviceType = 0;
    std::int32_t serialNumber = 0;
    std::optional<CertificateApproval> approval;
};

// In a transaction: the calibration `id`, none when it is not recorded; false when the statement failed.
bool readCalibrationHead(QSqlQuery &query, const QString &id, std::optional<CalibrationHead> &head) {
    if (!runStatement(query,
                      QStringLiteral("SELECT k.state, k.user_name, k.corrects, k.started, k.device_type,"
                                     " k.serial_number, a.calibration_id, a.approved_by, a.host, a.approved"
                                     " FROM calibrations k"
                                     " LEFT JOIN certificate_approvals a ON a.calibration_id = k.id"
                                     " WHERE k.id = ?"),
                      {id})) {
        return false;
    }
    head.reset();
    if (query.next()) {
        // The start is turned into local time before its date is taken: at UTC+1 a start at 23:30
        // UTC belongs to the next day. The columns from 6 on are the approval.
        head = CalibrationHead{
            query.value(0).toString(), query.value(1).toString(),
            query.value(2).toString(), recordsTimeOfText(query.value(3).toString()).toLocalTime().date(),
            query.value(4).toInt(),    query.value(5).toInt(),
            approvalOf(query, 6)};
    }
    query.finish();
    return true;
}

// The local day and minute of a recorded time, for a sentence.
QString localText(const QDateTime &time) {
    return time.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}

// Why `user` cannot approve the certificate of the calibration `head` is of (none when it is not recorded); empty
// when they can.
QString approvalRefusal(const std::optional<CalibrationHead> &head, const QString &calibrationId, const QString &user,
                        const QString &databaseName) {
    // Must stay first, as the checks below read through `head`. They run in a fixed order and the
    // first that fails gives the sentence, so a calibration still open is reported as such whoever
    // asks.
    if (!head) {
        return QStringLiteral("No calibration %1 is recorded in %2.").arg(calibrationId, databaseName);
    }
    if (head->state != QLatin1String("closed")) {
        return QStringLiteral(
                   "The calibration %1 is not closed: only the certificate of a closed calibration is "
                   "approved.")
            .arg(calibrationId);
    }
    // Case is ignored, so "LAB1" counts as the same person as "lab1" and cannot approve what that
    // user calibrated.
    if (head->calibratedBy.compare(user, Qt::CaseInsensitive) == 0) {
        return QStringLiteral(
                   "The calibration %1 was made by %2, who cannot also approve its certificate: another "
                   "person approves it.")
            .arg(calibrationId, head->calibratedBy);
    }
    // Also where approve() ends after losing a race: when its insert meets a taken key, the next
    // run reads the other person's approval here and refuses with their name and the time.
    if (const std::optional<CertificateApproval> &approved = head->approval) {
        return QStringLiteral("The certificate of calibration %1 is approved already, by %2 on %3.")
            .arg(calibrationId, approved->approvedBy, localText(approved->approved));
    }
    return {};
}

// An issue as planned from the records at one moment: the request checked against them, the certificate numbered.
struct IssuePlan {
    // The calibration as it was read while planning; issuedOf() takes the device type, the serial
    // number, the calibrating user and the starting day from it.
    CalibrationHead head;
    std::optional<IssuedCertificate> replaced;  // the certificate a revision replaces
    // The part handed to the writer of the documents: number, revision, replaced number, time of
    // issue and approval.
    CertificateNumbering numbering;
    int numberYear = 0;  // 0 for a pattern without {year}
    // Stored in the certificate's row beside the year, where takeNextNumber() looks for the
    // highest one used so far.
    int numberSequence = 0;

    // The documents of one plan serve the other: the same number, revision, replaced certificate and approval.
    bool numberedAs(const IssuePlan &other) const {
        // The leading flag keeps a missing approval apart from one whose fields happen to be
        // empty. Two approvals are the same when person and time agree.
        const auto approvalKey = [](const std::optional<CertificateApproval> &a) {
            return a ? std::make_tuple(true, a->approvedBy, a->approved)
                     : std::make_tuple(false, QString(), QDateTime());
        };
        // The time of issue is left out, because recordIssue() plans again with the very time of
        // the first plan. The replaced certificate is compared by id as well as by number.
        return numbering.number == other.numbering.number && numbering.revision == other.numbering.revision &&
               numbering.replacesNumber == other.numbering.replacesNumber &&
               (replaced ? replaced->id : QString()) == (other.replaced ? other.replaced->id : QString()) &&
               approvalKey(numbering.approval) == approvalKey(other.numbering.approval);
    }
};

// In a read or transaction at work: the certificate `request` replaces (none for a first issue), or the refusal
// when it cannot stand beside the certificates recorded of the calibration (`corrects`: the one it corrects).
bool findReplaced(QSqlQuery &query, const CertificateRequest &request, const QString &corrects,
                  const QString &databaseName, Attempt &attempt, std::optional<IssuedCertificate> &replaced) {
    const QString &calibrationId = request.calibrationId;
    replaced.reset();
    std::optional<IssuedCertificate> current;
    // The calibration's own current certificate, one that no other replaces. It is empty both when
    // none was ever issued and when all were replaced; the search for `earlier` below tells these
    // two cases apart.
    if (!findCertificate(query, QStringLiteral("c.calibration_id = ? AND r.id IS NULL"), {calibrationId}, false,
                         current)) {
        return false;
    }
    if (request.replaces.isEmpty()) {
        if (current) {
            return refuse(attempt, QStringLiteral("The calibration %1 has the certificate %2 already: a "
                                                  "correction of it is a revision that replaces it, with the "
                                                  "reason.")
                                       .arg(calibrationId, current->number));
        }
        // Certificates all replaced by those of a calibration that corrects this one.
        std::optional<IssuedCertificate> earlier;
        if (!findCertificate(query, QStringLiteral("c.calibration_id = ?"), {calibrationId}, false, earlier)) {
            return false;
        }
        if (earlier) {
            std::optional<IssuedCertificate> replacing;
            // `earlier` holds only the id of the certificate that replaced it, so that one is
            // looked up for its number. Should it not be found, the id stands in the sentence
            // instead.
            if (!findCertificate(query, QStringLiteral("c.id = ?"), {earlier->replacedBy}, false, replacing)) {
                return false;
            }
            return refuse(
                attempt, QStringLiteral("The certificate %1 of calibration %2 is replaced already "
                                        "by %3: a further certificate is a revision of the current "
                                        "one.")
                             .arg(earlier->number, calibrationId, replacing ? replacing->number : earlier->replacedBy));
        }
        // No certificate of this calibration exists: `replaced` stays empty, and planIssue() makes
        // this a first issue with revision 0.
        return true;
    }
    // The request may name the certificate by id or by number. From here on the row found counts,
    // and its id is what gets recorded.
    if (!findCertificate(query, QStringLiteral("c.id = ? OR c.number = ?"), {request.replaces, request.replaces}, false,
                         replaced)) {
        return false;
    }
    if (!replaced) {
        return refuse(attempt,
                      QStringLiteral("No certificate %1 is recorded in %2.").arg(request.replaces, databaseName));
    }
    // Keeps the revisions in a single chain. When A was replaced by B, a further revision that
    // names A is refused and pointed to B; otherwise two certificates could both be current.
    if (!replaced->replacedBy.isEmpty()) {
        std::optional<IssuedCertificate> replacing;
        if (!findCertificate(query, QStringLiteral("c.id = ?"), {replaced->replacedBy}, false, replacing)) {
            return false;
        }
        return refuse(attempt, QStringLiteral("The certificate %1 is replaced already by %2: a revision "
                                              "replaces the current certificate.")
                                   .arg(replaced->number, replacing ? replacing->number : replaced->replacedBy));
    }
    // Once a calibration has a current certificate, a revision must name that one, even if the
    // calibration corrects another whose certificate is current too.
    if (current && current->id != replaced->id) {
        return refuse(attempt, QStringLiteral("The calibration %1 has the current certificate %2: a "
                                              "revision replaces that one, not %3.")
                                   .arg(calibrationId, current->number, replaced->number));
    }
    // Two cases pass: the certificate is of this calibration, or of the one it corrects. If
    // calibration 2 corrects calibration 1 and has no certificate yet, its first one may replace
    // the current certificate of calibration 1. A calibration that corrects nothing can replace
    // only its own.
    if (replaced->calibrationId != calibrationId && (corrects.isEmpty() || replaced->calibrationId != corrects)) {
        return refuse(attempt, QStringLiteral("The certificate %1 is of calibration %2, which is neither "
                                              "calibration %3 nor the one it corrects: a revision "
                                              "replaces the current certificate of one of those.")
                                   .arg(replaced->number, replaced->calibrationId, calibrationId));
    }
    return true;
}

// In a read or transaction at work: the next number of the plan's local year of issue (or of all years) that no
// certificate holds; a number the lab's pattern gave before under another pattern is passed over.
bool takeNextNumber(QSqlQuery &query, const NumberPattern &pattern, IssuePlan &plan) {
    // The local year counts: at UTC+1, a certificate issued on 31 December at 23:30 UTC is
    // numbered in the new year.
    const int year = plan.numbering.issued.toLocalTime().date().year();
    // Patterns without {year} all count under year 0, so their sequence runs on over the years,
    // apart from the sequences of patterns with {year}.
    plan.numberYear = pattern.perYear ? year : 0;
    // COALESCE turns the NULL of a year without certificates into 0, so the first number tried
    // there is 1. An aggregate gives a row in any case, which is why a missing row is treated as a
    // failure.
    if (!runStatement(query,
                      QStringLiteral("SELECT COALESCE(MAX(number_sequence), 0) FROM certificates"
                                     " WHERE number_year = ?"),
                      {plan.numberYear}) ||
        !query.next()) {
        return false;
    }
    plan.numberSequence = query.value(0).toInt();
    query.finish();
    // Counts up until the number's text is free. If the highest sequence is 7, it tries 8; if some
    // certificate holds that text already, it tries 9 and leaves 9 in the plan. The parser's
    // demand for {seq} matters here: without it the text would stay the same and a taken number
    // would never be left behind.
    for (bool taken = true; taken;) {
        plan.numbering.number = certificateNumber(pattern, year, ++plan.numberSequence);
        if (!runStatement(query, QStringLiteral("SELECT 1 FROM certificates WHERE number = ?"),
                          {plan.numbering.number})) {
            return false;
        }
        taken = query.next();
        query.finish();
    }
    return true;
}

// In a read or transaction at work: the issue of `request` at the time `issued` planned, or its refusal.
bool planIssue(QSqlQuery &query, const CertificateRequest &request, const NumberPattern &pattern, bool approvalRequired,
               const QDateTime &issued, const QString &databaseName, Attempt &attempt, std::optional<IssuePlan> &plan) {
    const QString &calibrationId = request.calibrationId;
    // Stays empty until all checks have passed and a number is found, so that a caller never gets
    // half a plan.
    plan.reset();
    std::optional<CalibrationHead> head;
    if (!readCalibrationHead(query, calibrationId, head)) {
        return false;
    }
    if (!head) {
        return refuse(attempt, QStringLiteral("No calibration %1 is recorded in %2.").arg(calibrationId, databaseName));
    }
    if (head->state != QLatin1String("closed")) {
        return refuse(attempt, QStringLiteral("The calibration %1 is not closed: a certificate is issued only "
                                              "for a closed calibration.")
                                   .arg(calibrationId));
    }
    IssuePlan planned{*head, std::nullopt, {}, 0, 0};
    // Runs before the check of the approval, so a request that fails both is told about the
    // replacement. It either fills `planned.replaced` or leaves it empty for a first issue.
    if (!findReplaced(query, request, head->corrects, databaseName, attempt, planned.replaced)) {
        return false;
    }
    if (approvalRequired && !head->approval) {
        return refuse(attempt, QStringLiteral("The certificate of calibration %1 is issued only once another "
                                              "person than %2, who calibrated it, has approved it, and no "
                                              "approval is recorded.")
                                   .arg(calibrationId, head->calibratedBy));
    }
    planned.numbering.issued = issued;
    // A first certificate has revision 0 and each replacement one more, also when it is of the
    // correcting calibration: replacing revision 1 gives revision 2, under a number of its own.
    planned.numbering.revision = planned.replaced ? planned.replaced->revision + 1 : 0;
    planned.numbering.replacesNumber = planned.replaced ? planned.replaced->number : QString();
    // Carried over even when no approval is required, so an approval on record still reaches the
    // documents and the row.
    planned.numbering.approval = head->approval;
    // Comes last, so that a refused request does not search for a number. The number is only
    // looked up and not reserved: another issuer can still take it until the certificate is
    // inserted.
    if (!takeNextNumber(query, pattern, planned)) {
        return false;
    }
    plan = std::move(planned);
    return true;
}

// The certificate as the plan numbers it, with its documents.
IssuedCertificate issuedOf(const IssuePlan &plan, const CertificateRequest &request, const QString &user,
                           const QString &host, const CertificateDocuments &documents) {
    // Builds what the caller gets back and what insertCertificate() writes from the same object,
    // so the two agree. It is called anew for each attempt, so each has its own id.
    IssuedCertificate issued;
    issued.id = newId();
    issued.number = plan.numbering.number;
    issued.revision = plan.numbering.revision;
    // The id from the row found, not the text of the request, which may be a number: the joins
    // link `replaces` to an id.
    issued.replaces = plan.replaced ? plan.replaced->id : QString();
    issued.replacesNumber = plan.numbering.replacesNumber;
    // A reason sent along with a first issue is dropped; only a revision records one.
    issued.reason = plan.replaced ? request.reason.trimmed() : QString();
    issued.calibrationId = request.calibrationId;
    issued.deviceType = plan.head.deviceType;
    issued.serialNumber = plan.head.serialNumber;
    issued.request = request;
    // A day of receipt that is missing or invalid is filled with the local day on which the
    // calibration started.
    issued.request.received = request.received.isValid() ? request.received : plan.head.started;
    // The returned request is brought in line with the fields above, so it says the same as one
    // read back from the records later.
    issued.request.replaces = issued.replaces;
    issued.request.reason = issued.reason;
    issued.issued = plan.numbering.issued;
    issued.issuedBy = user;
    issued.host = host;
    issued.calibratedBy = plan.head.calibratedBy;
    // Without an approval both fields keep their defaults, and insertCertificate() writes NULL for
    // them.
    if (const std::optional<CertificateApproval> &approval = plan.numbering.approval) {
        issued.approvedBy = approval->approvedBy;
        issued.approved = approval->approved;
    }
    issued.pdf = documents.pdf;
    issued.dcc = documents.dcc;
    // Taken from the same bytes that are inserted; damage() computes them again whenever the whole
    // certificate is read.
    issued.pdfSha256 = sha256Hex(issued.pdf);
    issued.dccSha256 = sha256Hex(issued.dcc);
    return issued;
}

// In the transaction at work: the certificate's row; a number another issuer took first is a key taken.
bool insertCertificate(QSqlQuery &query, Attempt &attempt, const IssuedCertificate &issued, const IssuePlan &plan) {
    // The request as issuedOf() completed it, not the caller's: the day of receipt is filled in
    // and `replaces` is an id. The values below are bound by position, so a new column needs its
    // name, its `?` and its value at the same place in all three lists.
    const CertificateRequest &request = issued.request;
    return insertRow(
        query, attempt,
        QStringLiteral("INSERT INTO certificates (id, number, number_year, number_sequence, revision,"
                       " calibration_id, replaces, reason, customer_name, customer_address, item_condition,"
                       " received, issued, issued_by, host, approved_by, approved, pdf, dcc, pdf_sha256,"
                       " dcc_sha256, recorded_by)"
                       " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
        {issued.id,
         issued.number,
         plan.numberYear,
         plan.numberSequence,
         issued.revision,
         issued.calibrationId,
         nullable(issued.replaces),
         nullable(issued.reason),
         text(request.customerName),
         text(request.customerAddress),
         nullable(request.condition),
         request.received.toString(Qt::ISODate),
         recordsTimeText(issued.issued),
         text(issued.issuedBy),
         text(issued.host),
         nullable(issued.approvedBy),
         nullable(plan.numbering.approval ? recordsTimeText(plan.numbering.approval->approved) : QString()),
         issued.pdf,
         issued.dcc,
         issued.pdfSha256,
         issued.dccSha256,
         recordsLogin()});
}

// Plans the issue of `request` from the records as they are now, in a read; nullopt with the refusal or failure.
std::optional<IssuePlan> plannedIssue(RecordsDatabase &database, const CertificateRequest &request,
                                      const NumberPattern &pattern, bool approvalRequired, QString &problem) {
    // Taken once per plan and used again when the certificate is recorded. Number, documents and
    // row thus share one time of issue, even if the year turns while the documents are being made.
    const QDateTime issued = QDateTime::currentDateTimeUtc();
    Attempt attempt;
    std::optional<IssuePlan> plan;
    if (!database.read(
            [&](QSqlQuery &query) {
                return planIssue(query, request, pattern, approvalRequired, issued, database.location().name, attempt,
                                 plan);
            },
            problem)) {
        // A refusal ends the read as failed too; its sentence then goes before what read()
        // reported.
        if (!attempt.refusal.isEmpty()) {
            problem = attempt.refusal;
        }
        return std::nullopt;
    }
    return plan;
}

// Records the certificate made by `plan` in one transaction, planned again in it: refused as the plan would be now,
// or a key taken (`attempt`) when what was issued or approved since numbers it otherwise.
bool recordIssue(RecordsDatabase &database, const CertificateRequest &request, const NumberPattern &pattern,
                 bool approvalRequired, const IssuePlan &plan, const IssuedCertificate &issued, Attempt &attempt,
                 QString &problem) {
    return writeOnce(
        database,
        [&](QSqlQuery &query, Attempt &now) {
            std::optional<IssuePlan> replanned;
            // Passes the time of the first plan, so that the passing of time alone cannot lead to
            // another year or number.
            if (!planIssue(query, request, pattern, approvalRequired, plan.numbering.issued, database.location().name,
                           now, replanned)) {
                return false;
            }
            // The documents already state the planned number. Suppose they say 2026-0008 and
            // another issuer records that number meanwhile: planning again gives 2026-0009, so
            // nothing is inserted and the result is marked as a taken key, which makes issue()
            // start over. An approval recorded in between has the same effect.
            if (!replanned->numberedAs(plan)) {
                now.keyTaken = true;
                return false;
            }
            // The first plan is written, which the comparison has just found equal to the new one
            // in all that the documents state. If another issuer still gets in first with the
            // number, insertRow() marks the key as taken.
            return insertCertificate(query, now, issued, plan);
        },
        attempt, problem);
}

}  // namespace

// Takes over the location and creates the database object that all the methods below work through.
CertificateRecords::CertificateRecords(RecordsLocation location)
    : database_(std::make_unique<RecordsDatabase>(std::move(location))) {}

// Destroying a unique_ptr needs the full type it points to; RecordsDatabase is known in full here
// through its header.
CertificateRecords::~CertificateRecords() = default;

bool CertificateRecords::available(QString &problem) {
    return database_->open(problem);
}

bool CertificateRecords::approve(const QString &calibrationId, const QString &user, const QString &host,
                                 QString &problem) {
    // Turned away before the records are read, since a blank name could pass the comparison with
    // the person who calibrated.
    if (user.trimmed().isEmpty()) {
        problem = QStringLiteral("An approval names the person who approves.");
        return false;
    }
    const QString name = database_->location().name;
    return writeAttempts(
        *database_,
        [&](QSqlQuery &query, Attempt &attempt) {
            std::optional<CalibrationHead> head;
            // Read inside the transaction that also inserts the approval, and again on each
            // attempt, so that the decision rests on the records at that time and not on an
            // earlier mayApprove().
            if (!readCalibrationHead(query, calibrationId, head)) {
                return false;
            }
            if (const QString refusal = approvalRefusal(head, calibrationId, user, name); !refusal.isEmpty()) {
                return refuse(attempt, refusal);
            }
            return insertRow(
                query, attempt,
                QStringLiteral("INSERT INTO certificate_approvals (calibration_id, approved_by, host,"
                               " approved, recorded_by) VALUES (?, ?, ?, ?, ?)"),
                {calibrationId, user, text(host), recordsTimeText(QDateTime::currentDateTimeUtc()), recordsLogin()});
        },
        problem);
}

// Applies the same checks as approve() in a read and writes nothing. A yes holds only for that
// moment, so approve() checks everything again.
bool CertificateRecords::mayApprove(const QString &calibrationId, const QString &user, QString &problem) {
    if (user.trimmed().isEmpty()) {
        problem = QStringLiteral("An approval names the person who approves.");
        return false;
    }
    QString refusal;
    if (!database_->read(
            [&](QSqlQuery &query) {
                std::optional<CalibrationHead> head;
                if (!readCalibrationHead(query, calibrationId, head)) {
                    return false;
                }
                refusal = approvalRefusal(head, calibrationId, user, database_->location().name);
                return true;
            },
            problem)) {
        return false;
    }
    // A refusal is not a failed read: the work returned true, and the sentence is handed over only
    // here. When nothing stands against the approval, this leaves `problem` empty.
    problem = refusal;
    return refusal.isEmpty();
}

std::optional<CertificateApproval> CertificateRecords::approval(const QString &calibrationId, QString &problem) {
    // Cleared so that text from an earlier call is not taken for a failure: no approval together
    // with an empty `problem` means that none is recorded.
    problem.clear();
    std::optional<CertificateApproval> found;
    database_->read(
        [&](QSqlQuery &query) {
            if (!runStatement(query,
                              QStringLiteral("SELECT calibration_id, approved_by, host, approved"
                                             " FROM certificate_approvals WHERE calibration_id = ?"),
                              {calibrationId})) {
                return false;
            }
            if (query.next()) {
                found = approvalOf(query, 0);
            }
            return true;
        },
        problem);
    return found;
}

// Works in rounds: plan in a read, have the documents written, then record in a transaction that
// plans again and compares. Another issuer's certificate in between costs a round, and five are
// tried. `write` runs once in each round, possibly with another number, so it must bear being
// called again; only the documents in the returned certificate count.
std::optional<IssuedCertificate> CertificateRecords::issue(const CertificateRequest &request,
                                                           const QString &numberPattern, bool approvalRequired,
                                                           const QString &user, const QString &host,
                                                           const CertificateWriter &write, QString &problem) {
    // Parsed once before the loop: a bad pattern fails before the records are read, and
    // takeNextNumber() gets only patterns that hold {seq}.
    const std::optional<NumberPattern> pattern = parseNumberPattern(numberPattern, problem);
    if (!pattern) {
        return std::nullopt;
    }
    // Checked on the request alone, before any number is sought or document made. A reason of
    // spaces counts as none, matching the trimmed text that issuedOf() records.
    if (!request.replaces.isEmpty() && request.reason.trimmed().isEmpty()) {
        problem = QStringLiteral(
                      "The revision of certificate %1 gives no reason: a revision states why it replaces "
                      "the certificate.")
                      .arg(request.replaces);
        return std::nullopt;
    }
    const QString name = database_->location().name;
    for (int tried = 1;; ++tried) {
        // Planned from the records as they are now: checked and numbered on the local day of issue.
        const std::optional<IssuePlan> plan = plannedIssue(*database_, request, *pattern, approvalRequired, problem);
        if (!plan) {
            return std::nullopt;
        }
        // The documents state the number: made outside any transaction, so that no issuer waits on them.
        QString writerProblem;
        const std::optional<CertificateDocuments> documents = write(plan->numbering, writerProblem);
        // A writer that fails ends the issue without another round. Nothing has been recorded by
        // then, so the number stays free for the next certificate.
        if (!documents) {
            problem =
                writerProblem.isEmpty()
                    ? QStringLiteral("The documents of the certificate %1 cannot be made.").arg(plan->numbering.number)
                    : writerProblem;
            return std::nullopt;
        }
        IssuedCertificate issued = issuedOf(*plan, request, user, host, *documents);
        // Recorded in a short transaction while the records still number it so; else planned and made again.
        Attempt attempt;
        if (recordIssue(*database_, request, *pattern, approvalRequired, *plan, issued, attempt, problem)) {
            return issued;
        }
        // A refusal can still arise here although the plan passed, for instance when the
        // certificate to be replaced was replaced while the documents were made. `problem` already
        // holds the sentence. Only a taken key leads to another round.
        if (!attempt.refusal.isEmpty() || !attempt.keyTaken) {
            return std::nullopt;
        }
        // Reached when the fifth round also ended in a taken key; this sentence replaces whatever
        // that round left in `problem`.
        if (tried == kAttempts) {
            problem = QStringLiteral(
                          "The certificate of calibration %1 is not issued: other certificates were issued in %2 "
                          "each time it was numbered. Issue it again.")
                          .arg(request.calibrationId, name);
            return std::nullopt;
        }
    }
}

// Accepts an id or a number and reads the documents along with the rest. They are returned only if
// both match their recorded hashes; a missing certificate, a damaged one and a failed read all
// give nullopt with the reason.
std::optional<IssuedCertificate> CertificateRecords::certificate(const QString &idOrNumber, QString &problem) {
    std::optional<IssuedCertificate> found;
    if (!database_->read(
            [&](QSqlQuery &query) {
                return findCertificate(query, QStringLiteral("c.id = ? OR c.number = ?"), {idOrNumber, idOrNumber},
                                       true, found);
            },
            problem)) {
        return std::nullopt;
    }
    if (!found) {
        problem = QStringLiteral("No certificate %1 is recorded in %2.").arg(idOrNumber, database_->location().name);
        return std::nullopt;
    }
    if (const QString damaged = damage(*found, database_->location().name); !damaged.isEmpty()) {
        problem = damaged;
        return std::nullopt;
    }
    return found;
}

std::optional<IssuedCertificate> CertificateRecords::currentCertificate(const QString &calibrationId,
                                                                        QString &problem) {
    // Having no current certificate is not an error here: the result is then nullopt with
    // `problem` empty. This is so before the first issue, and also when a correcting calibration's
    // certificate has replaced the last one.
    problem.clear();
    std::optional<IssuedCertificate> found;
    if (!database_->read(
            [&](QSqlQuery &query) {
                return findCertificate(query, QStringLiteral("c.calibration_id = ? AND r.id IS NULL"), {calibrationId},
                                       true, found);
            },
            problem)) {
        return std::nullopt;
    }
    if (found) {
        if (const QString damaged = damage(*found, database_->location().name); !damaged.isEmpty()) {
            problem = damaged;
            return std::nullopt;
        }
    }
    return found;
}

std::vector<IssuedCertificate> CertificateRecords::certificates(const QString &search, QString &problem) {
    std::vector<IssuedCertificate> listed;
    // Selects no document columns, so the certificates listed have empty `pdf` and `dcc` and are
    // not checked for damage. Use certificate() to get one with its bytes.
    QString statement =
        QStringLiteral("SELECT ") + QLatin1String(kCertificateColumns) + QLatin1String(kCertificateJoins);
    QVariantList values;
    // An empty or blank search adds no condition and lists all certificates, replaced ones
    // included.
    if (const QString searched = search.trimmed(); !searched.isEmpty()) {
        // One hit among number, serial number and customer name is enough. The serial number is
        // cast to text so that part of it can match. Number and name are lowered in the database,
        // so the pattern has to be in lower case too.
        statement += QStringLiteral(
            " WHERE LOWER(c.number) LIKE ? ESCAPE '\\' OR CAST(k.serial_number AS TEXT) LIKE ? ESCAPE '\\'"
            " OR LOWER(c.customer_name) LIKE ? ESCAPE '\\'");
        const QString pattern = likePattern(searched);
        values << pattern << pattern << pattern;
    }
    statement += QStringLiteral(" ORDER BY c.issued DESC, c.id");
    const bool read = database_->read(
        [&](QSqlQuery &query) {
            if (!runStatement(query, statement, values)) {
                return false;
            }
            while (query.next()) {
                listed.push_back(certificateOf(query));
            }
            return true;
        },
        problem);
    return read ? listed : std::vector<IssuedCertificate>{};
}

// Adds a row for each setting and leaves the earlier ones in place; dueDatesWhere() uses the one
// with the latest `set_at`.
bool CertificateRecords::setCalibrationInterval(int deviceType, std::int32_t serialNumber, int months,
                                                const QString &user, QString &problem) {
    // 0 passes and is stored like any other value: as the newest row it outweighs the earlier
    // interval, and the gauge no longer gets a due date.
    if (months < 0 || months > 120) {
        problem = QStringLiteral("A calibration interval is 1 to 120 months, or 0 to clear it; %1 months is not one.")
                      .arg(months);
        return false;
    }
    const QString name = database_->location().name;
    return writeAttempts(
        *database_,
        [&](QSqlQuery &query, Attempt &attempt) {
            // Fetches the gauge and the time of its newest interval together. No row means an
            // unknown gauge; a NULL time means that no interval was set yet.
            if (!runStatement(query,
                              QStringLiteral("SELECT g.id, (SELECT MAX(i.set_at) FROM calibration_intervals i"
                                             " WHERE i.gauge_id = g.id) FROM gauges g"
                                             " WHERE g.device_type = ? AND g.serial_number = ?"),
                              {deviceType, serialNumber})) {
                return false;
            }
            if (!query.next()) {
                return refuse(attempt, QStringLiteral("No gauge with serial number %1 (device type %2) is recorded in "
                                                      "%3.")
                                           .arg(serialNumber)
                                           .arg(deviceType)
                                           .arg(name));
            }
            const QString gaugeId = query.value(0).toString();
            // After the newest, so that the newest counts however close two are set.
            QDateTime setAt = QDateTime::currentDateTimeUtc();
            if (!query.isNull(1)) {
                // With the newest interval at 10:00:00.500 and the clock at 10:00:00.200, the new
                // one is set at 10:00:00.501. Without this, a clock that was put back would leave
                // the older interval in force.
                setAt = std::max(setAt, recordsTimeOfText(query.value(1).toString()).addMSecs(1));
            }
            // The id and the time have been copied out by now, so the result can be given up
            // before the same query runs the insert.
            query.finish();
            return runStatement(query,
                                QStringLiteral("INSERT INTO calibration_intervals (id, gauge_id, months, set_at,"
                                               " user_name, recorded_by) VALUES (?, ?, ?, ?, ?, ?)"),
                                {newId(), gaugeId, months, recordsTimeText(setAt), text(user), recordsLogin()});
        },
        problem);
}

std::vector<GaugeDue> CertificateRecords::dueDates(const QDate &today, int withinDays, QString &problem) {
    return dueDatesWhere(QString(), {}, today, withinDays, problem);
}

// Selects by serial number alone, so gauges of several device types can come back.
std::vector<GaugeDue> CertificateRecords::dueDatesOf(std::int32_t serialNumber, const QDate &today, int withinDays,
                                                     QString &problem) {
    return dueDatesWhere(QStringLiteral(" WHERE g.serial_number = ?"), {serialNumber}, today, withinDays, problem);
}

// `condition` is appended right after the table name, so it brings its own leading space and
// WHERE. It is fixed text from the two callers above, and what varies is bound through `values`.
std::vector<GaugeDue> CertificateRecords::dueDatesWhere(const QString &condition, const QVariantList &values,
                                                        const QDate &today, int withinDays, QString &problem) {
    std::vector<GaugeDue> gauges;
    const bool read = database_->read(
        [&](QSqlQuery &query) {
            // Of the last closed calibration by a guideline sequence: when it closed, and whether it conforms.
            const auto lastGuideline = [](const char *column) {
                return QStringLiteral(
                           "(SELECT c.%1 FROM calibrations c WHERE c.device_type = g.device_type"
                           "  AND c.serial_number = g.serial_number AND c.state = 'closed'"
                           "  AND c.sequence IN ('%2', '%3', '%4')"
                           "  ORDER BY c.closed DESC, c.started DESC, c.id DESC LIMIT 1)")
                    .arg(QLatin1String(column), sequenceKindName(SequenceKind::A), sequenceKindName(SequenceKind::B),
                         sequenceKindName(SequenceKind::C));
            };
            if (!runStatement(query,
                              QStringLiteral("SELECT g.id, g.device_type, g.serial_number,"
                                             " (SELECT i.months FROM calibration_intervals i WHERE i.gauge_id = g.id"
                                             "  ORDER BY i.set_at DESC, i.id DESC LIMIT 1), ") +
                                  lastGuideline("closed") + QStringLiteral(", ") + lastGuideline("conforms") +
                                  QStringLiteral(" FROM gauges g") + condition,
                              values)) {
                return false;
            }
            while (query.next()) {
                // A gauge that enters neither branch below, for want of an interval or of a
                // calibration, keeps the state that GaugeDue starts with.
                GaugeDue gauge;
                gauge.gaugeId = query.value(0).toString();
                gauge.deviceType = query.value(1).toInt();
                gauge.serialNumber = query.value(2).toInt();
                // NULL reads as 0, so a gauge whose interval was never set is treated like one
                // whose interval was cleared.
                gauge.intervalMonths = query.value(3).toInt();
                // Left invalid when no closed calibration by a guideline sequence exists; both
                // branches below test for that.
                if (!query.isNull(4)) {
                    gauge.lastCalibration = recordsTimeOfText(query.value(4).toString()).toLocalTime().date();
                }
                // A last calibration that does not conform goes before the interval: the gauge
                // gets no due date, however recent the calibration was. The date must be tested as
                // well, because without a calibration column 5 is NULL and also reads as 0.
                if (gauge.lastCalibration.isValid() && query.value(5).toInt() == 0) {
                    gauge.state = GaugeDue::State::NotConforming;
                } else if (gauge.intervalMonths > 0 && gauge.lastCalibration.isValid()) {
                    // addMonths() stays within the target month: 31 January plus one month is the
                    // last day of February.
                    gauge.due = gauge.lastCalibration.addMonths(gauge.intervalMonths);
                    // The due day itself is not yet overdue. With today 10 March and 30 days
                    // ahead, 9 March is Overdue, 10 March to 9 April are Due, and 10 April is
                    // NotDue.
                    gauge.state = gauge.due < today                        ? GaugeDue::State::Overdue
                                  : gauge.due <= today.addDays(withinDays) ? GaugeDue::State::Due
                                                                           : GaugeDue::State::NotDue;
                }
                gauges.push_back(std::move(gauge));
            }
            return true;
        },
        problem);
    if (!read) {
        return {};
    }
    // Those not conforming first, then the soonest due; those without a due date after them.
    std::sort(gauges.begin(), gauges.end(), [](const GaugeDue &a, const GaugeDue &b) {
        // Tuples compare from left to right and false sorts before true, so the first two entries
        // put the gauges not conforming and then the dated ones in front. Gauges without a due
        // date share the day 0 and are ordered by device type and serial number.
        const auto key = [](const GaugeDue &g) {
            return std::make_tuple(g.state != GaugeDue::State::NotConforming, !g.due.isValid(),
                                   g.due.isValid() ? g.due.toJulianDay() : 0, g.deviceType, g.serialNumber);
        };
        return key(a) < key(b);
    });
    return gauges;
}

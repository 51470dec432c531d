#pragma once

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QVariantList>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "records/records_location.h"

class RecordsDatabase;

// What a face asks for when it issues a certificate for a closed calibration.
struct CertificateRequest {
    QString calibrationId;
    QString customerName;
    QString customerAddress;  // lines separated by '\n'
    QString condition;        // of the gauge as received; empty: not stated
    QDate received;           // invalid: the day the calibration started
    QString replaces;         // the id of the certificate this revision replaces; empty for the first issue
    QString reason;           // why it is revised: required with `replaces`
};

// Who approved a calibration's certificate before it was issued.
struct CertificateApproval {
    QString calibrationId;
    QString approvedBy;
    QString host;
    QDateTime approved;  // UTC
};

// A certificate as issued: never changed. The bytes are those written when it was issued; the hashes are their
// SHA-256 in hex.
struct IssuedCertificate {
    QString id;  // a UUID as text
    QString number;
    int revision = 0;  // 0 for the first issue of a calibration, then 1, 2...
    QString replaces;  // the id of the certificate it replaces; empty for the first
    QString replacesNumber;
    QString reason;
    QString calibrationId;
    int deviceType = 0;
    std::int32_t serialNumber = 0;
    CertificateRequest request;
    QDateTime issued;  // UTC
    QString issuedBy;
    QString host;
    QString calibratedBy;
    QString approvedBy;  // empty when issued without approval
    QDateTime approved;
    QByteArray pdf;  // empty in lists
    QByteArray dcc;
    QString pdfSha256;
    QString dccSha256;
    QString replacedBy;  // the id of the revision that replaced it; empty while it is current
};

// What the records give the writer of a certificate at the moment of issue.
struct CertificateNumbering {
    QString number;
    int revision = 0;
    QString replacesNumber;
    QDateTime issued;  // UTC
    std::optional<CertificateApproval> approval;
};
// The certificate's PDF and DCC for that numbering; nullopt with `problem` when they cannot be made (nothing is
// recorded then).
struct CertificateDocuments {
    QByteArray pdf;
    QByteArray dcc;
};
using CertificateWriter =
    std::function<std::optional<CertificateDocuments>(const CertificateNumbering &, QString &problem)>;

// A closed calibration whose certificate is not issued yet.
struct AwaitingCertificate {
    QString calibrationId;
    int deviceType = 0;
    std::int32_t serialNumber = 0;
    QDateTime closed;  // UTC
    QString calibratedBy;
    bool conforms = false;
    QString approvedBy;  // empty until approved
};

// A gauge's calibration interval and when it falls due. Only a calibration by a guideline sequence (A, B, C) counts:
// a quick check neither sets nor resets the due date.
struct GaugeDue {
    QString gaugeId;
    int deviceType = 0;
    std::int32_t serialNumber = 0;
    int intervalMonths = 0;  // 0: no interval set
    // The local day the last closed guideline calibration closed; invalid when never calibrated so.
    QDate lastCalibration;
    QDate due;  // lastCalibration + interval; invalid without both, and when NotConforming
    // NotConforming: the last closed guideline calibration left the gauge not conforming (as left when adjusted,
    // else as found), whatever its interval: it has no due date until it is calibrated again and conforms.
    enum class State { NotDue, Due, Overdue, NotConforming, Unknown } state = State::Unknown;
};

// The certificates of the calibrations, the approvals before them and the gauges' calibration intervals, in the
// gauge records. A certificate is issued once and never changes (the database refuses it, as for the events); a
// correction is a revision, a new certificate with a number of its own that names the one it replaces, which
// stays. Like RecordsDatabase, an object is used only by the thread that made it.
class CertificateRecords {
public:
    explicit CertificateRecords(RecordsLocation location);
    ~CertificateRecords();
    CertificateRecords(const CertificateRecords &) = delete;
    CertificateRecords &operator=(const CertificateRecords &) = delete;

    bool available(QString &problem);

    // Records that `user` approves the certificate of a closed calibration. Refused when the calibration is not
    // closed, when `user` is the one who calibrated it, or when it is approved already. The faces approve through
    // approveCertificate (certificate/certificate_approval.h), which first holds the results against the points.
    bool approve(const QString &calibrationId, const QString &user, const QString &host, QString &problem);
    // Whether approve would record `user`'s approval now; false with its refusal, or why the records cannot be read.
    bool mayApprove(const QString &calibrationId, const QString &user, QString &problem);
    std::optional<CertificateApproval> approval(const QString &calibrationId, QString &problem);

    // Issues a certificate: checks the request against the records and numbers it by `numberPattern`
    // (records/certificate_number.h) on the local day of issue; has `write` make its documents for that numbering,
    // outside any transaction; then, in one short transaction that checks and numbers it again, records them with
    // their hashes. Refused (nothing recorded) when the calibration is not closed; when it has a current certificate
    // and `replaces` is not that one; when `replaces` names a certificate that is not the current one of this
    // calibration or of the calibration it corrects; when a revision gives no reason; when `approvalRequired` and no
    // approval is recorded; when `write` fails. When another issuer took the number meanwhile (or anything else
    // changed the numbering), it is numbered and written again.
    std::optional<IssuedCertificate> issue(const CertificateRequest &request, const QString &numberPattern,
                                           bool approvalRequired, const QString &user, const QString &host,
                                           const CertificateWriter &write, QString &problem);

    // One certificate whole, by id or number; nullopt with the message when there is none.
    std::optional<IssuedCertificate> certificate(const QString &idOrNumber, QString &problem);
    // The current (not replaced) certificate of a calibration, whole; nullopt without `problem` set when it has none.
    std::optional<IssuedCertificate> currentCertificate(const QString &calibrationId, QString &problem);
    // All certificates, newest first, without their bytes; `search` matches the number, the serial number or the
    // customer.
    std::vector<IssuedCertificate> certificates(const QString &search, QString &problem);

    // The closed calibrations without a certificate, newest closed first (certificate_awaiting.cpp).
    std::vector<AwaitingCertificate> awaiting(QString &problem);

    // Sets a gauge's calibration interval in months (1 to 120; 0 clears it). Kept as a history: the newest counts.
    bool setCalibrationInterval(int deviceType, std::int32_t serialNumber, int months, const QString &user,
                                QString &problem);
    // Every known gauge with its interval and due date on the day `today`: NotConforming as its last guideline
    // calibration left it so; else Overdue when due before today, Due when due within `withinDays` from today,
    // NotDue after, Unknown without an interval or a guideline calibration. Those not conforming first, then the
    // soonest due.
    std::vector<GaugeDue> dueDates(const QDate &today, int withinDays, QString &problem);
    // The same of the gauges with this serial number (one per device type).
    std::vector<GaugeDue> dueDatesOf(std::int32_t serialNumber, const QDate &today, int withinDays, QString &problem);

private:
    std::vector<GaugeDue> dueDatesWhere(const QString &condition, const QVariantList &values, const QDate &today,
                                        int withinDays, QString &problem);

    std::unique_ptr<RecordsDatabase> database_;
};

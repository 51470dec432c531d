#pragma once

#include <QDialog>
#include <memory>
#include <optional>

#include "certificate/calibration_results.h"
#include "records/certificate_records.h"
#include "records/records_location.h"

class QDateEdit;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTableWidget;

// What a certificate says of its customer and of the gauge as received, asked before it is issued; a revision
// asks why as well. Issue hands the request on and leaves the dialog open: whoever issues closes it once the
// certificate is issued, so that nothing typed is lost when it is refused.
class CertificateRequestDialog : public QDialog {
    Q_OBJECT

public:
    // `request` fills the fields (its calibration, the certificate it replaces and its date of receipt given);
    // `what` says what is issued: "the calibration ..." or "a revision of certificate ...".
    CertificateRequestDialog(const CertificateRequest &request, const QString &what, QWidget *parent);

    CertificateRequest request() const;

    QLabel *WhatLabel = nullptr;
    QLineEdit *CustomerNameEdit = nullptr;
    QPlainTextEdit *CustomerAddressEdit = nullptr;
    QLineEdit *ConditionEdit = nullptr;
    QDateEdit *ReceivedEdit = nullptr;
    QLineEdit *ReasonEdit = nullptr;  // only for a revision
    QPushButton *IssueButton = nullptr;
    QPushButton *CancelButton = nullptr;

signals:
    void issueRequested(const CertificateRequest &request);

private:
    CertificateRequest base_;
};

// What the person who approves a certificate sees before the approval is recorded: the results the calibration's
// points give, per phase each point's nominal pressure, deviation, U (marked * at the least the sequence allows) and
// whether it conforms, with the verdict; Open draft asks for a draft of the certificate. Approve hands on and leaves
// the dialog open: whoever records the approval closes it once it is recorded, so that a refusal is read beside the
// results.
class CertificateApprovalDialog : public QDialog {
    Q_OBJECT

public:
    // `what` names the calibration: "the calibration ... of the gauge ...".
    CertificateApprovalDialog(const QString &what, const CalibrationResults &results, QWidget *parent);

    QLabel *WhatLabel = nullptr;
    QTableWidget *AsFoundTable = nullptr;
    QLabel *AsFoundVerdictLabel = nullptr;
    QTableWidget *AsLeftTable = nullptr;  // hidden, with its verdict, without an as-left phase
    QLabel *AsLeftVerdictLabel = nullptr;
    QPushButton *DraftButton = nullptr;
    QPushButton *ApproveButton = nullptr;
    QPushButton *CancelButton = nullptr;

signals:
    void draftRequested();
    void approveRequested();
};

// Calibration > Certificates...: the closed calibrations awaiting a certificate, to approve and to issue, and the
// certificates issued (searched by number, serial number or customer), to open, to export exactly as issued and to
// revise. The main window does what the buttons ask; what the records refuse to list is said in the window.
class CertificatesWindow : public QDialog {
    Q_OBJECT

public:
    explicit CertificatesWindow(QWidget *parent);

    // The calibrations and certificates of these records; nullopt: none are kept, for the reason given.
    void showRecords(const std::optional<RecordsLocation> &location, const QString &whyNone);
    const std::optional<RecordsLocation> &location() const { return location_; }
    // Reads the records again.
    void refresh();

    QTableWidget *AwaitingTable = nullptr;  // item data of the first column: the calibration's id
    QPushButton *ApproveButton = nullptr;
    QPushButton *IssueButton = nullptr;
    QLineEdit *SearchEdit = nullptr;
    QTableWidget *CertificatesTable = nullptr;  // item data of the first column: the certificate's id
    QPushButton *OpenButton = nullptr;
    QPushButton *ExportPdfButton = nullptr;
    QPushButton *ExportDccButton = nullptr;
    QPushButton *ReviseButton = nullptr;
    QLabel *MessageLabel = nullptr;  // why the records cannot be listed

signals:
    void approveRequested(const QString &calibrationId);
    void issueRequested(const QString &calibrationId);
    void openRequested(const QString &certificateId);
    void exportPdfRequested(const QString &certificateId);
    void exportDccRequested(const QString &certificateId);
    void reviseRequested(const QString &certificateId);

private:
    void listAwaiting();
    void listCertificates();
    void updateButtons();
    QString selectedCalibration() const;
    QString selectedCertificate() const;

    std::optional<RecordsLocation> location_;
    std::unique_ptr<CertificateRecords> records_;  // of location_
    QString whyNone_;
};

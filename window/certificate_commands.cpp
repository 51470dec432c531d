// Calibration > Lab details... and Calibration > Certificates...: the lab as its certificates name it; the closed
// calibrations approved (their results seen first, and a draft on request) and issued a certificate, from the
// certificates window or from the calibration's results;
// the certificates opened, exported exactly as issued, and revised.
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

#include "certificate/certificate_approval.h"
#include "certificate/certificate_issue.h"
#include "certificate/lab_details.h"
#include "configfile/ini_file.h"
#include "records/calibration_records.h"
#include "records/certificate_records.h"
#include "records/event_recorder.h"
#include "window/calibration_window.h"
#include "window/certificates_window.h"
#include "window/host.h"
#include "window/lab_details_window.h"
#include "window/tform1.h"

namespace {

// A certificate's number as part of a file name: the characters a number may hold that a file name may not, as '_'.
QString fileNameOf(const IssuedCertificate &certificate, const QString &suffix) {
    QString number = certificate.number;
    number.replace(QLatin1Char('/'), QLatin1Char('_')).replace(QLatin1Char(' '), QLatin1Char('_'));
    // The number and suffix go in as two arguments of one arg call, so a percent sign followed by
    // a digit inside a number is not taken for a place to fill. A certificate numbered "K/12 7"
    // with the suffix "pdf" becomes "Certificate K_12_7.pdf".
    return QStringLiteral("Certificate %1.%2").arg(number, suffix);
}

// The copy a viewer is given: apart from any other certificate of the same number (of another records database,
// opened by another window of this user), which writing it must never replace while it is shown.
QString openedFileNameOf(const IssuedCertificate &certificate) {
    // The first eight characters of the id go in front of the extension, as a longer suffix:
    // number 12 with an id that begins 3f9a07c1 is opened as "Certificate 12.3f9a07c1.pdf".
    // Opening the same certificate again writes to the same name, so copies do not pile up.
    return fileNameOf(certificate, QStringLiteral("%1.pdf").arg(certificate.id.left(8)));
}

// Writes the bytes whole or not at all; the reason when it cannot.
QString writeWhole(const QString &path, const QByteArray &bytes) {
    QSaveFile file(path);
    // QSaveFile writes to a temporary file and puts it in place of the target only on commit. If
    // opening fails or fewer bytes are written than given, commit is not reached and a file
    // already at the path keeps its old content.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        return QStringLiteral("The file %1 cannot be written: %2").arg(path, file.errorString());
    }
    return {};
}

// The closed calibration as a certificate names it, and the day it began (the date of receipt unless told).
struct CalibrationOfCertificate {
    QString text;
    QDate started;
};

// Looks the calibration up by its id in the records at this location. On nullopt the caller shows
// `problem`, which both the check of the records and the lookup are given to fill.
std::optional<CalibrationOfCertificate> calibrationOf(const RecordsLocation &location, const QString &calibrationId,
                                                      QString &problem) {
    CalibrationRecords records(location);
    const std::optional<CalibrationRecord> calibration =
        records.available(problem) ? records.calibration(calibrationId, problem) : std::nullopt;
    if (!calibration) {
        return std::nullopt;
    }
    // The start is turned into local time before its day is taken, or a calibration near midnight
    // would get the wrong date: one begun at 23:30 UTC on 3 March counts as 4 March in a zone one
    // hour ahead.
    return CalibrationOfCertificate{QStringLiteral("the calibration %1 of the gauge of type %2, serial number %3")
                                        .arg(calibration->id)
                                        .arg(calibration->start.deviceType)
                                        .arg(calibration->start.serialNumber),
                                    calibration->start.started.toLocalTime().date()};
}

}  // namespace

// The window is made on the first click and used again afterwards, so showDetails has to run on
// every click, before the window appears. Raising and activating matter when it is open already
// but behind another window.
void TForm1::LabDetailsClick() {
    if (LabDetailsDialog == nullptr) {
        LabDetailsDialog = new LabDetailsWindow(*env_.host, env_.settingsFile, this);
    }
    LabDetailsDialog->showDetails();
    LabDetailsDialog->show();
    LabDetailsDialog->raise();
    LabDetailsDialog->activateWindow();
}

// The signals are connected only when the window is made. Connecting them on every click would run
// a command once per earlier click. The records, by contrast, are handed over each time, since
// another port may have been selected since.
void TForm1::CertificatesClick() {
    if (Certificates == nullptr) {
        Certificates = new CertificatesWindow(this);
        connect(Certificates, &CertificatesWindow::approveRequested, this,
                [this](const QString &id) { CertificateApproveClick(id); });
        connect(Certificates, &CertificatesWindow::issueRequested, this,
                [this](const QString &id) { CertificateIssueClick(id); });
        connect(Certificates, &CertificatesWindow::openRequested, this,
                [this](const QString &id) { CertificateOpenClick(id); });
        connect(Certificates, &CertificatesWindow::exportPdfRequested, this,
                [this](const QString &id) { CertificateExportClick(id, false); });
        connect(Certificates, &CertificatesWindow::exportDccRequested, this,
                [this](const QString &id) { CertificateExportClick(id, true); });
        connect(Certificates, &CertificatesWindow::reviseRequested, this,
                [this](const QString &id) { CertificateReviseClick(id); });
    }
    // The records of the selected port: those a calibration on it is recorded in.
    Certificates->showRecords(recordsLocationOf(ComboBoxComPort->currentIndex() + 1), recordsRefused_);
    Certificates->show();
    Certificates->raise();
    Certificates->activateWindow();
}

// Approving takes two steps. This click only gathers the results and shows them in a dialog;
// nothing is recorded until the operator presses Approve there, which runs the handler connected
// below.
void TForm1::CertificateApproveClick(const QString &calibrationId) {
    if (!Certificates->location()) {
        return;
    }
    // A copy, because the dialog does not block the certificates window: that window may be turned
    // to another port's records while the approval is pending, and the approval must still go to
    // the records the results came from.
    const RecordsLocation location = *Certificates->location();
    std::optional<CertifiableCalibration> certifiable;
    QString problem;
    {
        // The two record objects live only in this block. The handler that approves opens its own,
        // so none is held while the operator reads the results.
        CalibrationRecords calibrations(location);
        CertificateRecords records(location);
        if (calibrations.available(problem) && records.available(problem)) {
            certifiable =
                calibrationToApprove(calibrations, records, calibrationId, EventRecorder::userName(), problem);
        }
    }
    if (!certifiable) {
        env_.host->showMessage(problem);
        return;
    }
    if (ApprovalDialog) {
        ApprovalDialog->close();  // one approval at a time
    }
    const CalibrationRecord &calibration = certifiable->calibration;
    ApprovalDialog = new CertificateApprovalDialog(
        QStringLiteral("the calibration %1 of the gauge of type %2, serial number %3, calibrated by %4")
            .arg(calibration.id)
            .arg(calibration.start.deviceType)
            .arg(calibration.start.serialNumber)
            .arg(calibration.start.user),
        certifiable->results, Certificates);
    // The draft handler gets its own copy of the calibration and its results, since the local
    // variable is gone by the time the button is pressed.
    connect(ApprovalDialog, &CertificateApprovalDialog::draftRequested, this,
            [this, certifiable = *certifiable] { openDraftCertificate(certifiable); });
    connect(ApprovalDialog, &CertificateApprovalDialog::approveRequested, this, [this, location, calibrationId] {
        CalibrationRecords calibrations(location);
        CertificateRecords records(location);
        QString refused;
        // The three steps stop at the first that fails, and that one's reason is shown. The dialog
        // then stays open, so the operator can try again or cancel. Approval is asked for by the
        // calibration's id, not with the figures on the screen.
        if (!calibrations.available(refused) || !records.available(refused) ||
            !approveCertificate(calibrations, records, calibrationId, EventRecorder::userName(),
                                EventRecorder::hostName(), refused)) {
            env_.host->showMessage(refused);
            return;
        }
        // The dialog deletes itself on close, but Qt puts that deletion off until control is back
        // in the event loop, so closing it from a handler of its own signal does not pull it away
        // under the call.
        if (ApprovalDialog) {
            ApprovalDialog->close();
        }
        // Reads the lists again, so that the "Approved by" column shows the approval just
        // recorded.
        if (Certificates != nullptr) {
            Certificates->refresh();
        }
    });
    ApprovalDialog->show();
    ApprovalDialog->raise();
    ApprovalDialog->activateWindow();
}

// Makes the draft from the results the approval dialog already shows and opens it like an issued
// certificate. Only the calibration is filled in the request: the customer, the condition and the
// date of receipt are asked for later, when the certificate is issued.
void TForm1::openDraftCertificate(const CertifiableCalibration &certifiable) {
    // Settings that cannot be loaded do not stop a draft: an empty set stands in for them. Issuing
    // is stricter and refuses in that case, see issueCertificateFrom.
    const std::optional<IniFile> ini = IniFile::load(env_.settingsFile);
    CertificateRequest request;
    request.calibrationId = certifiable.calibration.id;
    QString problem;
    const std::optional<QByteArray> pdf =
        draftCertificatePdf(certifiable.calibration, certifiable.results, labDetailsOf(ini ? *ini : IniFile()), request,
                            EventRecorder::userName(), problem);
    if (!pdf) {
        env_.host->showMessage(problem);
        return;
    }
    openPdfCopy(QStringLiteral("Draft of calibration %1.pdf").arg(certifiable.calibration.id.left(8)), *pdf,
                QStringLiteral("the draft of the certificate of calibration %1").arg(certifiable.calibration.id));
}

// Issues from the certificates window. Nothing is issued here: the calibration is looked up to
// name it in the dialog and to propose the day it began as the date of receipt, then
// askCertificateRequest takes over.
void TForm1::CertificateIssueClick(const QString &calibrationId) {
    if (!Certificates->location()) {
        return;
    }
    QString problem;
    const std::optional<CalibrationOfCertificate> calibration =
        calibrationOf(*Certificates->location(), calibrationId, problem);
    if (!calibration) {
        env_.host->showMessage(problem);
        return;
    }
    CertificateRequest request;
    request.calibrationId = calibrationId;
    request.received = calibration->started;
    askCertificateRequest(Certificates, *Certificates->location(), request, calibration->text);
}

void TForm1::CalibrationIssueClick(const QString &calibrationId) {
    // The dialog is modal to this window while it shows the results: the port is the one calibrated on.
    const std::optional<RecordsLocation> location = recordsLocationOf(PortNumber);
    QString problem;
    // A missing location and a calibration not found both end as nullopt here, so one test below
    // covers both; the message then tells them apart by whether there was a location.
    const std::optional<CalibrationOfCertificate> calibration =
        location ? calibrationOf(*location, calibrationId, problem) : std::nullopt;
    if (!calibration) {
        env_.host->showMessage(location ? problem
                                        : QStringLiteral("No gauge records are kept: %1").arg(recordsRefused_));
        return;
    }
    CertificateRequest request;
    request.calibrationId = calibrationId;
    request.received = calibration->started;
    askCertificateRequest(Calibration, *location, request, calibration->text);
}

// Asks for a new certificate that replaces this one. The dialog starts from the request the old
// certificate was issued with, so the operator changes only what was wrong.
void TForm1::CertificateReviseClick(const QString &certificateId) {
    const std::optional<IssuedCertificate> certificate = shownCertificate(certificateId);
    // shownCertificate has told the operator the reason already where it has one, so a second
    // message here would only repeat it.
    if (!certificate) {
        return;
    }
    if (!certificate->replacedBy.isEmpty()) {
        env_.host->showMessage(
            QStringLiteral("The certificate %1 is replaced by a revision already: revise the current one.")
                .arg(certificate->number));
        return;
    }
    QString problem;
    // The window and its location can be used unchecked here: shownCertificate gives a certificate
    // only when both are there.
    const std::optional<CalibrationOfCertificate> calibration =
        calibrationOf(*Certificates->location(), certificate->calibrationId, problem);
    if (!calibration) {
        env_.host->showMessage(problem);
        return;
    }
    CertificateRequest request = certificate->request;
    request.calibrationId = certificate->calibrationId;
    // A request that names a certificate to replace is what makes this a revision: the dialog
    // takes its title from it and shows the field for the reason.
    request.replaces = certificate->id;
    // The old reason explained an earlier revision. It is cleared so that it cannot be carried
    // over unnoticed into this one.
    request.reason.clear();
    // The dialog's date field cannot show "no date", so a request without a valid one gets the day
    // the calibration began.
    if (!request.received.isValid()) {
        request.received = calibration->started;
    }
    askCertificateRequest(
        Certificates, *Certificates->location(), request,
        QStringLiteral("a revision of the certificate %1, of %2").arg(certificate->number, calibration->text));
}

// The common end of issuing from the certificates window, issuing from the results and revising.
// `request` fills the fields beforehand, `what` names the subject in the dialog, and `parent` is
// the window it belongs to.
void TForm1::askCertificateRequest(QWidget *parent, const RecordsLocation &location, const CertificateRequest &request,
                                   const QString &what) {
    if (IssueDialog) {
        IssueDialog->close();  // one certificate asked for at a time
    }
    IssueDialog = new CertificateRequestDialog(request, what, parent);
    connect(IssueDialog, &CertificateRequestDialog::issueRequested, this,
            [this, location](const CertificateRequest &asked) {
                // Closes the dialog only when a certificate was issued. After a refusal it stays
                // with what the operator typed, ready to be corrected and sent again.
                if (issueCertificateFrom(location, asked) && IssueDialog) {
                    IssueDialog->close();
                }
            });
    IssueDialog->show();
    IssueDialog->raise();
    IssueDialog->activateWindow();
}

// True means that a certificate was issued, not that it could be shown. The caller closes the
// dialog on true; a false after a successful issue would leave it open and invite a second
// certificate for the same request.
bool TForm1::issueCertificateFrom(const RecordsLocation &location, const CertificateRequest &request) {
    const QString settings = QString::fromStdString(env_.settingsFile.string());
    const std::optional<IniFile> ini = IniFile::loadForUpdate(env_.settingsFile);
    if (!ini) {
        env_.host->showMessage(
            QStringLiteral("Cannot read the settings file %1: no certificate was issued without the lab details.")
                .arg(settings));
        return false;
    }
    CalibrationRecords calibrations(location);
    CertificateRecords certificates(location);
    QString problem;
    std::optional<IssuedCertificate> issued;
    // Both sets of records must be available, since issuing reads the calibration and records the
    // certificate. The check that fails leaves its reason in `problem`, and `issued` stays empty.
    if (calibrations.available(problem) && certificates.available(problem)) {
        issued = issueCertificate(calibrations, certificates, labDetailsOf(*ini), request, EventRecorder::userName(),
                                  EventRecorder::hostName(), problem);
    }
    if (!issued) {
        env_.host->showMessage(problem);
        return false;
    }
    // A hidden window need not be refreshed: CertificatesClick reads the records again before it
    // shows it.
    if (Certificates != nullptr && Certificates->isVisible()) {
        Certificates->refresh();
    }
    // The certificate may come back without its PDF; it is then read from the records by its id,
    // so that the viewer gets the bytes kept there.
    if (issued->pdf.isEmpty()) {
        issued = certificates.certificate(issued->id, problem);
        if (!issued) {
            env_.host->showMessage(problem);
            return true;  // issued all the same
        }
    }
    openCertificatePdf(*issued);
    return true;
}

// Fetches the certificate afresh from the records the window shows, for opening, exporting and
// revising. Without a window or a location it returns nullopt silently; when the lookup fails it
// shows the reason itself, so callers just return.
std::optional<IssuedCertificate> TForm1::shownCertificate(const QString &certificateId) {
    if (Certificates == nullptr || !Certificates->location()) {
        return std::nullopt;
    }
    CertificateRecords records(*Certificates->location());
    QString problem;
    std::optional<IssuedCertificate> certificate =
        records.available(problem) ? records.certificate(certificateId, problem) : std::nullopt;
    if (!certificate) {
        env_.host->showMessage(problem);
    }
    return certificate;
}

void TForm1::CertificateOpenClick(const QString &certificateId) {
    if (const std::optional<IssuedCertificate> certificate = shownCertificate(certificateId)) {
        openCertificatePdf(*certificate);
    }
}

void TForm1::openCertificatePdf(const IssuedCertificate &certificate) {
    openPdfCopy(openedFileNameOf(certificate), certificate.pdf,
                QStringLiteral("the certificate %1").arg(certificate.number));
}

// Writes the PDF to a file of its own and asks the desktop to open that. Each step that fails
// shows a message and ends the matter; `what` names the document in the message about the folder.
void TForm1::openPdfCopy(const QString &fileName, const QByteArray &pdf, const QString &what) {
    // The user's own runtime folder: no other account reads or replaces what the viewer is given.
    const QString folder =
        QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation) + QStringLiteral("/presvik-certificates");
    // mkpath also succeeds when the folder exists already, so only a folder that cannot be made
    // ends here.
    if (!QDir().mkpath(folder)) {
        env_.host->showMessage(QStringLiteral("The folder %1 cannot be made: %2 was not opened.").arg(folder, what));
        return;
    }
    const QString path = folder + QLatin1Char('/') + fileName;
    if (const QString problem = writeWhole(path, pdf); !problem.isEmpty()) {
        env_.host->showMessage(problem);
        return;
    }
    if (!env_.host->openDocument(path)) {
        env_.host->showMessage(QStringLiteral("No program of this desktop opens %1.").arg(path));
    }
}

void TForm1::CertificateExportClick(const QString &certificateId, bool dcc) {
    const std::optional<IssuedCertificate> certificate = shownCertificate(certificateId);
    if (!certificate) {
        return;
    }
    const QFileInfo start(dialogStartPath());
    // The start path may name a folder or a file. A folder is used as it is; for a file, or a path
    // that does not exist, its parent is taken: /data/lab/run.csv proposes /data/lab.
    const QString folder = start.isDir() ? start.absoluteFilePath() : start.absolutePath();
    FileDialogSetup setup;
    if (dcc) {
        setup = {QStringLiteral("Export the certificate %1 as a DCC").arg(certificate->number),
                 QStringLiteral("Digital Calibration Certificate (*.xml)"), QStringLiteral("xml"),
                 folder + QLatin1Char('/') + fileNameOf(*certificate, QStringLiteral("xml"))};
    } else {
        setup = {QStringLiteral("Export the certificate %1 as PDF").arg(certificate->number),
                 QStringLiteral("PDF (*.pdf)"), QStringLiteral("pdf"),
                 folder + QLatin1Char('/') + fileNameOf(*certificate, QStringLiteral("pdf"))};
    }
    const std::optional<QString> fileName = env_.host->askSaveFileName(setup);
    // No name means that the operator cancelled, which needs no message.
    if (!fileName) {
        return;
    }
    // Exactly the bytes issued, whose hashes the records keep.
    if (const QString problem = writeWhole(*fileName, dcc ? certificate->dcc : certificate->pdf); !problem.isEmpty()) {
        env_.host->showMessage(problem);
    }
}

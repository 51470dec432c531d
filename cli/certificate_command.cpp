// certificate: a calibration's certificate from a shell.
#include "cli/certificate_command.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <memory>
#include <vector>

#include "certificate/certificate_approval.h"
#include "certificate/certificate_issue.h"
#include "cli/calibration_report.h"
#include "cli/command_failure.h"
#include "cli/exit_status.h"
#include "configfile/ini_file.h"
#include "records/event_recorder.h"

namespace {

// A line break typed on a command line: "\n" in the text.
QString withLineBreaks(const QString &text) {
    // The parameter is const and replace() changes a string in place, so a copy is edited. "Main
    // Street 1\nTown", typed with a backslash and an n, comes back as two lines; text without that
    // pair comes back as it was.
    QString lines = text;
    return lines.replace(QStringLiteral("\\n"), QStringLiteral("\n"));
}

// Asked when a certificate already exists and no revision is wanted: values that could not go into
// it are then refused instead of being dropped silently. The four fields tested are the ones
// requestOf takes from the command line, so a field added there has to be added here too.
bool requestGiven(const CliOptions &o) {
    return !o.customerName.isEmpty() || !o.customerAddress.isEmpty() || !o.condition.isEmpty() || o.received.isValid();
}

// The request of a first issue, or of a revision: what the command line gives, else what the replaced one stated.
CertificateRequest requestOf(const CliOptions &o, const std::optional<IssuedCertificate> &replaced) {
    // A revision starts from a copy of the replaced request, so an option left out keeps its
    // earlier value. An empty option counts as left out, which means a revision can change a field
    // but not blank it.
    CertificateRequest request = replaced ? replaced->request : CertificateRequest{};
    request.calibrationId = o.arguments.front();
    if (!o.customerName.isEmpty()) {
        request.customerName = o.customerName;
    }
    if (!o.customerAddress.isEmpty()) {
        // Only the address goes through withLineBreaks; the name and the condition are taken
        // exactly as typed.
        request.customerAddress = withLineBreaks(o.customerAddress);
    }
    if (!o.condition.isEmpty()) {
        request.condition = o.condition;
    }
    if (o.received.isValid()) {
        request.received = o.received;
    }
    // Both fields are set outright, because the copied request still carries those of the replaced
    // certificate. A second revision copies the request of the first, whose replaces names the
    // original; here it comes to name the first revision. On a first issue or a draft both are
    // empty.
    request.replaces = replaced ? replaced->id : QString();
    request.reason = replaced ? o.reviseReason : QString();
    return request;
}

// The files to export to, opened before anything is issued, so that a folder that cannot be written refuses the
// command while nothing is recorded yet. Each is written whole or not at all: a file that was there stays as it was
// when writing fails.
class ExportFiles {
public:
    // Call it once per object, before write(): each call appends to files_. When it fails, the
    // files opened so far are discarded with the object, since QSaveFile puts nothing in place
    // without commit().
    bool open(const CliOptions &options, QString &problem) {
        for (const QString &path : {options.outputFile, options.dccFile}) {
            // A path that was not given still takes its place, as a null pointer, because write()
            // tells the PDF from the DCC by index. With --dcc alone, files_ holds null at 0 and
            // the DCC file at 1.
            files_.push_back(path.isEmpty() ? nullptr : std::make_unique<QSaveFile>(path));
            if (files_.back() && !files_.back()->open(QIODevice::WriteOnly)) {
                problem = QStringLiteral("%1 cannot be written: %2").arg(path, files_.back()->errorString());
                return false;
            }
        }
        return true;
    }
    // The PDF and the DCC as issued; what could not be written, one sentence each.
    QStringList write(const IssuedCertificate &certificate) {
        QStringList problems;
        for (std::size_t i = 0; i < files_.size(); ++i) {
            QSaveFile *file = files_[i].get();
            const QByteArray &bytes = i == 0 ? certificate.pdf : certificate.dcc;
            // A short write counts as a failure and skips commit(), so the target keeps its old
            // content. The loop goes on after a failure: the DCC can be in place although the PDF
            // could not be written, and each failure gets its own sentence.
            if (file && (file->write(bytes) != bytes.size() || !file->commit())) {
                problems << QStringLiteral("%1 cannot be written: %2").arg(file->fileName(), file->errorString());
            }
        }
        return problems;
    }

private:
    std::vector<std::unique_ptr<QSaveFile>> files_;
};

// What the results of a calibration are, as calibrate printed them: the gauge, then each phase point by point with
// its verdict.
QStringList resultLines(const CertifiableCalibration &certifiable) {
    const CalibrationRecord &c = certifiable.calibration;
    QStringList lines{QStringLiteral("Calibration %1 of the gauge of type %2, serial number %3: sequence %4, "
                                     "calibrated by %5; the results of its recorded points")
                          .arg(c.id)
                          .arg(c.start.deviceType)
                          .arg(c.start.serialNumber)
                          .arg(c.start.setup.sequence.version, c.start.user)};
    lines << evaluationTable(CalibrationPhase::AsFound, certifiable.results.asFound);
    // The as-left table appears only when the evaluation holds that phase; the as-found table is
    // always printed.
    if (const std::optional<PhaseEvaluation> &asLeft = certifiable.results.asLeft) {
        lines << evaluationTable(CalibrationPhase::AsLeft, *asLeft);
    }
    return lines;
}

// --approve and --draft: the results the calibration's points give, printed before anything is recorded; a draft
// of its certificate written when asked; then the approval recorded when asked.
int approveOrDraft(const CliOptions &options, CalibrationRecords &calibrations, CertificateRecords &certificates,
                   const std::filesystem::path &settingsFile, CliOutput &out) {
    const QString calibrationId = options.arguments.front();
    const QString user = EventRecorder::userName();
    QString problem;
    // Approving takes the stricter path, which also gets the certificates and the user; a draft
    // alone asks only whether the calibration can be certified. Either way an empty result carries
    // its reason in problem.
    const std::optional<CertifiableCalibration> certifiable =
        options.approve ? calibrationToApprove(calibrations, certificates, calibrationId, user, problem)
                        : certifiableCalibration(calibrations, calibrationId, problem);
    if (!certifiable) {
        return inputRefused(out, problem);
    }
    for (const QString &line : resultLines(*certifiable)) {
        out.line(QString(), line);
    }
    if (!options.draftFile.isEmpty()) {
        // Settings that cannot be loaded are replaced by an empty IniFile, so labDetailsOf still
        // has something to read and it is left to the draft to accept or refuse the details.
        const std::optional<IniFile> ini = IniFile::load(settingsFile);
        const std::optional<QByteArray> pdf =
            draftCertificatePdf(certifiable->calibration, certifiable->results, labDetailsOf(ini ? *ini : IniFile()),
                                requestOf(options, std::nullopt), user, problem);
        if (!pdf) {
            return inputRefused(out, problem);
        }
        QSaveFile file(options.draftFile);
        if (!file.open(QIODevice::WriteOnly) || file.write(*pdf) != pdf->size() || !file.commit()) {
            return inputRefused(out,
                                QStringLiteral("%1 cannot be written: %2").arg(options.draftFile, file.errorString()));
        }
        out.line(
            QString(),
            QStringLiteral("A draft of the certificate is in %1: not issued, nothing recorded").arg(options.draftFile));
    }
    // Approval comes last, so a draft that cannot be made or written ends the command before
    // anything is recorded. With both options the approver has the results and the draft file
    // before the approval exists.
    if (options.approve) {
        if (!approveCertificate(calibrations, certificates, calibrationId, user, EventRecorder::hostName(), problem)) {
            return inputRefused(out, problem);
        }
        out.line(QString(),
                 QStringLiteral("The certificate of calibration %1 is approved by %2").arg(calibrationId, user));
    }
    return ExitStatus::Done;
}

// An empty replaces or approved_by becomes JSON null while its key stays, so a reader finds the
// same keys in every certificate. The two documents are represented by their SHA-256 values, not
// by their bytes.
QJsonObject certificateJson(const IssuedCertificate &c) {
    return QJsonObject{{"id", c.id},
                       {"number", c.number},
                       {"revision", c.revision},
                       {"replaces", c.replacesNumber.isEmpty() ? QJsonValue() : QJsonValue(c.replacesNumber)},
                       {"calibration", c.calibrationId},
                       {"issued", c.issued.toString(Qt::ISODateWithMs)},
                       {"issued_by", c.issuedBy},
                       {"approved_by", c.approvedBy.isEmpty() ? QJsonValue() : QJsonValue(c.approvedBy)},
                       {"pdf_sha256", c.pdfSha256},
                       {"dcc_sha256", c.dccSha256}};
}

}  // namespace

// Approving and drafting branch off first. Otherwise the export files are opened, the current
// certificate is looked up, one is issued if there is none or a revision is asked for, and the
// result is exported and reported. options.arguments must hold the calibration id, as front() on
// an empty list is undefined.
int certificateCommand(const CliOptions &options, const RecordsLocation &location,
                       const std::filesystem::path &settingsFile, CliOutput &out) {
    const QString calibrationId = options.arguments.front();
    CalibrationRecords calibrations(location);
    CertificateRecords certificates(location);
    QString problem;
    if (!calibrations.available(problem) || !certificates.available(problem)) {
        return recordsUnavailable(out, problem);
    }
    const QString user = EventRecorder::userName();
    if (options.approve || !options.draftFile.isEmpty()) {
        return approveOrDraft(options, calibrations, certificates, settingsFile, out);
    }
    ExportFiles exports;
    if (!exports.open(options, problem)) {
        return inputRefused(out, problem);
    }
    std::optional<IssuedCertificate> current = certificates.currentCertificate(calibrationId, problem);
    // An empty result alone does not mean failure: with problem empty too, the calibration simply
    // has no certificate yet. Only a text in problem means that the records could not be read.
    if (!problem.isEmpty()) {
        return recordsUnavailable(out, problem);
    }
    bool issuedNow = false;
    // No certificate and no reason gives a first issue; a certificate and a reason give a
    // revision; a reason without a certificate is refused just below. A certificate without a
    // reason falls past this block and is exported as it stands.
    if (!current || !options.reviseReason.isEmpty()) {
        if (!current && !options.reviseReason.isEmpty()) {
            return inputRefused(out,
                                QStringLiteral("The calibration %1 has no certificate to revise").arg(calibrationId));
        }
        const CertificateRequest request = requestOf(options, current);
        // Tested on the merged request, so a revision passes with the name it inherits. A name of
        // blanks alone counts as missing.
        if (request.customerName.trimmed().isEmpty()) {
            return inputRefused(out, QStringLiteral("Name the customer with --customer NAME: a certificate states it"));
        }
        std::optional<IniFile> ini = IniFile::load(settingsFile);
        const LabDetails lab = labDetailsOf(ini ? *ini : IniFile());
        // From here on current is the new certificate, so the export and the report below serve a
        // fresh issue and an old certificate alike.
        current = issueCertificate(calibrations, certificates, lab, request, user, EventRecorder::hostName(), problem);
        if (!current) {
            return inputRefused(out, problem);
        }
        issuedNow = true;
    } else if (requestGiven(options)) {
        return inputRefused(out,
                            QStringLiteral("The calibration %1 has its certificate %2 already, and a certificate is "
                                           "issued once: --revise REASON issues a revision")
                                .arg(calibrationId, current->number));
    }
    if (const QStringList problems = exports.write(*current); !problems.isEmpty()) {
        // Issued is issued: said with its number, so that it is exported again rather than sought.
        out.message(QStringLiteral("presvik-cli: ") + problems.join(QStringLiteral("; ")) +
                    (issuedNow ? QStringLiteral(". The certificate %1 is issued and recorded: export it again with "
                                                "presvik-cli certificate %2 -o FILE.pdf --dcc FILE.xml")
                                     .arg(current->number, calibrationId)
                               : QString()));
        return ExitStatus::InputRefused;
    }
    if (options.json) {
        QJsonObject json = certificateJson(*current);
        json.insert(QStringLiteral("issued_now"), issuedNow);
        out.document(QJsonDocument(QJsonObject{{"certificate", json}}).toJson());
        return ExitStatus::Done;
    }
    // The issue time is shown in local time to the minute here, while the JSON form keeps
    // milliseconds. Revision 0 is the first issue and gets no revision note.
    out.line(
        QString(),
        QStringLiteral("Certificate %1%2 of calibration %3, issued %4 by %5%6")
            .arg(current->number,
                 current->revision > 0
                     ? QStringLiteral(" (revision %1, replaces %2)").arg(current->revision).arg(current->replacesNumber)
                     : QString(),
                 calibrationId, current->issued.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm")),
                 current->issuedBy,
                 current->approvedBy.isEmpty() ? QString()
                                               : QStringLiteral(", approved by %1").arg(current->approvedBy)));
    out.line(QString(), QStringLiteral("PDF SHA-256 %1").arg(current->pdfSha256));
    out.line(QString(), QStringLiteral("DCC SHA-256 %1").arg(current->dccSha256));
    return ExitStatus::Done;
}

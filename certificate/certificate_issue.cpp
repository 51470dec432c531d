/*
 * Turns a recorded calibration into certificate documents. issueCertificate runs its checks in
 * order, evaluates the points and settles the due date, then hands the records a callback that
 * renders PDF and XML once a number is known. Both it and the draft go through
 * certificateContentOf, so a draft and an issued certificate state the results in the same way.
 * Failures travel back as an empty result with the reason in the problem string.
 */
#include "certificate/certificate_issue.h"

#include <QTimeZone>

#include "certificate/calibration_results.h"
#include "certificate/certificate_content.h"
#include "certificate/certificate_dcc.h"
#include "certificate/certificate_pdf.h"

namespace {

// Certificates state local days: a calibration closed at 23:30 UTC counts for the following day
// where local time is an hour ahead.
QDate localDay(const QDateTime &time) {
    return time.toLocalTime().date();
}

CertificatePhase phaseOf(CalibrationPhase which, const PhaseEvaluation &evaluation) {
    CertificatePhase phase;
    phase.phase = which;
    phase.conforms = evaluation.conforms;
    for (const EvaluatedPoint &p : evaluation.points) {
        // The values are matched to the fields by position, and most are plain doubles, so two
        // swapped ones would still compile. Keep this order in step with the declaration of
        // CertificatePoint.
        phase.points.push_back({p.nominal, p.referenceMean, p.mean, p.deviation, p.hysteresis, p.repeatability,
                                p.expanded, p.k, p.floorApplied, p.permissibleError, p.conforms});
    }
    return phase;
}

QString channelName(std::uint8_t channel) {
    // Any value other than P2 is stated as P1.
    return channel == Channel::P2 ? QStringLiteral("P2") : QStringLiteral("P1");
}

QString firmwareText(const std::array<std::uint8_t, 4> &identity) {
    // Uses the third and fourth bytes of the identity. The first number is padded to two digits
    // and the second is not: 5 and 20 give "05.20", 5 and 7 give "05.7".
    return QStringLiteral("%1.%2").arg(identity[2], 2, 10, QLatin1Char('0')).arg(identity[3]);
}

// The gauge's calibration interval in the records; nullopt when none is set.
std::optional<int> intervalMonths(CertificateRecords &certificates, const CalibrationRecord &calibration,
                                  QString &problem) {
    for (const GaugeDue &gauge :
         certificates.dueDatesOf(calibration.start.serialNumber, QDate::currentDate(), 0, problem)) {
        // The records are asked by serial number alone, so the device type has to match as well.
        // The first match with an interval above zero wins; zero counts as none set.
        if (gauge.deviceType == calibration.start.deviceType && gauge.intervalMonths > 0) {
            return gauge.intervalMonths;
        }
    }
    return std::nullopt;
}

// The due date a certificate states, in `dueDate`: only when the customer asked for one, and only after a guideline
// calibration that left the gauge conforming, as the gauge history counts it (a quick check or a gauge that does not
// conform states none). False with the reason when it is to state one and the gauge has no calibration interval.
bool dueDateOf(CertificateRecords &certificates, const LabDetails &lab, const CalibrationRecord &calibration,
               const CalibrationResults &results, std::optional<QDate> &dueDate, QString &problem) {
    // An empty date together with true means that the certificate states none, so a value left
    // from before must not survive.
    dueDate.reset();
    if (!lab.statesDueDate || calibration.start.setup.sequence.kind == SequenceKind::Quick ||
        !results.last().conforms) {
        return true;
    }
    // After an empty result, the text tells a failed read from a missing interval. An old text
    // left in it would be taken for a read error and hide the advice to set an interval.
    problem.clear();
    const std::optional<int> months = intervalMonths(certificates, calibration, problem);
    if (!months) {
        if (problem.isEmpty()) {
            problem = QStringLiteral(
                          "The certificate is to state a due date, but the gauge %1 has no "
                          "calibration interval: set one first.")
                          .arg(calibration.start.serialNumber);
        }
        return false;
    }
    // Counted from the local day of closing. addMonths falls back to the last day of a shorter
    // month: 31 August plus six months gives the end of February.
    dueDate = localDay(calibration.closed).addMonths(*months);
    return true;
}

}  // namespace

// A plain mapping that reads nothing from the records and cannot fail. The same arguments give the
// same content, so it can be called again with another number.
CertificateContent certificateContentOf(const CalibrationRecord &calibration, const CalibrationResults &results,
                                        const LabDetails &lab, const CertificateRequest &request,
                                        const CertificateNumbering &numbering, const QString &issuedBy,
                                        std::optional<QDate> dueDate) {
    const CalibrationStart &start = calibration.start;
    const CalibrationSetup &setup = start.setup;
    CertificateContent c;
    c.number = numbering.number;
    c.revision = numbering.revision;
    c.replacesNumber = numbering.replacesNumber;
    c.revisionReason = request.reason;
    c.calibrationId = calibration.id;
    c.lab = lab;
    c.customerName = request.customerName;
    c.customerAddress = request.customerAddress;
    c.calibrationBegin = localDay(start.started);
    c.calibrationEnd = localDay(calibration.closed);
    // Without a date of receipt, the day the calibration began stands in for it.
    c.received = request.received.isValid() ? request.received : c.calibrationBegin;
    c.issued = localDay(numbering.issued);
    c.methodTitle = setup.sequence.title;
    c.methodVersion = setup.sequence.version;
    c.gauge.description = QStringLiteral("Digital manometer, device type %1").arg(start.deviceType);
    c.gauge.deviceType = start.deviceType;
    c.gauge.serialNumber = QString::number(start.serialNumber);
    c.gauge.firmware = firmwareText(start.identity);
    c.gauge.channel = channelName(setup.channel);
    c.gauge.rangeMin = setup.rangeMin;
    c.gauge.rangeMax = setup.rangeMax;
    c.gauge.resolution = setup.evaluation.resolution;
    c.gauge.condition = request.condition;
    c.ambient = {start.ambient.temperature, start.ambient.humidity, start.ambient.pressure};
    for (const UsedStandard &used : calibration.standards) {
        const ReferenceStandard &s = used.standard;
        // Filled by position like the points. The reason for an override is passed on only if the
        // standard was in fact overridden; otherwise it stays empty.
        c.standards.push_back({s.maker, s.model, s.serialNumber, s.certificateNumber, s.dueDate, s.rangeMin, s.rangeMax,
                               s.expandedUncertainty, s.k, used.overridden ? used.overrideReason : QString(),
                               s.deviceType});
    }
    if (const std::optional<ReferenceInstrument> &read = start.referenceRead) {
        // An instrument that gave no identity keeps an empty firmware text.
        c.referenceRead = CertificateInstrumentRead{read->deviceType, QString::number(read->serialNumber),
                                                    read->identity ? firmwareText(*read->identity) : QString()};
    }
    c.asFound = phaseOf(CalibrationPhase::AsFound, results.asFound);
    if (results.asLeft) {
        c.asLeft = phaseOf(CalibrationPhase::AsLeft, *results.asLeft);
    }
    const std::optional<AdjustRecord> &adjust = calibration.progress.adjust;
    // An adjustment is stated only together with as-left results and with the coefficients from
    // both before and after it. If one of these is missing, the certificate leaves it out.
    if (c.asLeft && adjust && adjust->before && adjust->after) {
        c.adjust =
            CertificateAdjust{adjust->before->zero, adjust->before->gain, adjust->after->zero, adjust->after->gain};
    }
    c.permissibleError = setup.evaluation.permissibleError;
    c.rule = setup.evaluation.rule;
    // Uses the same last() as dueDateOf, so the verdict and the decision on a due date rest on the
    // same evaluation.
    c.conforms = results.last().conforms;
    c.calibratedBy = start.user;
    // With an approval the approver also authorises, and the issuing user is not named. Without
    // one the issuer authorises and approvedBy stays empty, which leaves that person out of the
    // XML.
    if (numbering.approval) {
        c.approvedBy = numbering.approval->approvedBy;
        c.authorisedBy = c.approvedBy;
    } else {
        c.authorisedBy = issuedBy;
    }
    c.dueDate = dueDate;
    return c;
}

std::optional<IssuedCertificate> issueCertificate(CalibrationRecords &calibrations, CertificateRecords &certificates,
                                                  const LabDetails &lab, const CertificateRequest &request,
                                                  const QString &user, const QString &host, QString &problem) {
    if (const QStringList problems = labDetailsProblems(lab); !problems.isEmpty()) {
        problem = problems.join(QLatin1Char(' ')) + QStringLiteral(" Set them in Calibration > Lab details.");
        return std::nullopt;
    }
    const std::optional<CalibrationRecord> recorded = calibrations.calibration(request.calibrationId, problem);
    if (!recorded) {
        return std::nullopt;
    }
    // Receipt on the day the calibration began is accepted, a day later is refused. A date that
    // was not given is invalid and compares as earlier than any valid one, so it passes here and
    // is filled in by certificateContentOf.
    if (const QDate began = localDay(recorded->start.started); request.received > began) {
        problem = QStringLiteral("The date of receipt %1 is after the calibration began on %2.")
                      .arg(request.received.toString(Qt::ISODate), began.toString(Qt::ISODate));
        return std::nullopt;
    }
    const std::optional<CalibrationResults> results = resultsFromPoints(*recorded, problem);
    if (!results) {
        return std::nullopt;
    }
    std::optional<QDate> dueDate;
    // Settled before the records are asked to issue, so a missing interval ends the attempt
    // without a number being requested.
    if (!dueDateOf(certificates, lab, *recorded, *results, dueDate, problem)) {
        return std::nullopt;
    }
    // Made outside the records' transaction, once the records have numbered the certificate; again if another issuer
    // took the number meanwhile.
    const CertificateWriter write = [&](const CertificateNumbering &numbering,
                                        QString &writeProblem) -> std::optional<CertificateDocuments> {
        // Built anew in each call, since the number and the date of issue belong to the content.
        // The callback captures this function's locals by reference and must not be kept beyond
        // the call to issue().
        const CertificateContent content =
            certificateContentOf(*recorded, *results, lab, request, numbering, user, dueDate);
        std::optional<QByteArray> pdf = certificatePdf(content, writeProblem);
        if (!pdf) {
            return std::nullopt;
        }
        // Both documents come from the same content, so they carry the same number and results.
        // The PDF is made first because it is the one that can fail.
        return CertificateDocuments{std::move(*pdf), certificateDcc(content)};
    };
    return certificates.issue(request, lab.numberPattern, lab.approvalRequired, user, host, write, problem);
}

std::optional<QByteArray> draftCertificatePdf(const CalibrationRecord &calibration, const CalibrationResults &results,
                                              const LabDetails &lab, const CertificateRequest &request,
                                              const QString &user, QString &problem) {
    // Filled by hand instead of by the records, so a draft takes no number. There is no approval
    // in it, so the given user appears as the one who authorises, and no due date is stated.
    CertificateNumbering numbering;
    numbering.number = QStringLiteral("Draft");
    numbering.issued = QDateTime::currentDateTimeUtc();
    CertificateContent content =
        certificateContentOf(calibration, results, lab, request, numbering, user, std::nullopt);
    // Set before rendering, since the PDF is made from this content alone.
    content.draft = true;
    return certificatePdf(content, problem);
}

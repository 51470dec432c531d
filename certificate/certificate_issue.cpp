#include "certificate/certificate_issue.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTimeZone>

#include "certificate/certificate_content.h"
#include "certificate/certificate_dcc.h"
#include "certificate/certificate_pdf.h"
#include "records/records_database.h"

namespace {

QDate localDay(const QDateTime &time) {
    return time.toLocalTime().date();
}

std::optional<double> optionalNumber(const QJsonValue &value) {
    return value.isDouble() ? std::optional<double>(value.toDouble()) : std::nullopt;
}

std::optional<CertificatePhase> phaseOf(const QJsonObject &json, QString &problem) {
    CertificatePhase phase;
    const QString name = json.value(QStringLiteral("phase")).toString();
    if (name == calibrationPhaseName(CalibrationPhase::AsFound)) {
        phase.phase = CalibrationPhase::AsFound;
    } else if (name == calibrationPhaseName(CalibrationPhase::AsLeft)) {
        phase.phase = CalibrationPhase::AsLeft;
    } else {
        problem = QStringLiteral("The recorded evaluation names a phase \"%1\" this program does not know.").arg(name);
        return std::nullopt;
    }
    phase.conforms = json.value(QStringLiteral("conforms")).toBool();
    for (const QJsonValue &value : json.value(QStringLiteral("points")).toArray()) {
        const QJsonObject p = value.toObject();
        CertificatePoint point;
        point.nominal = p.value(QStringLiteral("nominal")).toDouble();
        point.reference = p.value(QStringLiteral("reference")).toDouble();
        point.indication = p.value(QStringLiteral("mean")).toDouble();
        point.deviation = p.value(QStringLiteral("deviation")).toDouble();
        point.hysteresis = optionalNumber(p.value(QStringLiteral("hysteresis")));
        point.repeatability = optionalNumber(p.value(QStringLiteral("repeatability")));
        point.expanded = p.value(QStringLiteral("U")).toDouble();
        point.k = p.value(QStringLiteral("k")).toDouble();
        point.floorApplied = p.value(QStringLiteral("floor_applied")).toBool();  // absent in older records: no floor
        point.permissibleError = p.value(QStringLiteral("permissible_error")).toDouble();
        point.conforms = p.value(QStringLiteral("conforms")).toBool();
        phase.points.push_back(point);
    }
    if (phase.points.empty()) {
        problem = QStringLiteral("The recorded evaluation of the phase %1 holds no points.").arg(name);
        return std::nullopt;
    }
    return phase;
}

QString channelName(std::uint8_t channel) {
    return channel == Channel::P2 ? QStringLiteral("P2") : QStringLiteral("P1");
}

QString firmwareText(const std::array<std::uint8_t, 4> &identity) {
    return QStringLiteral("%1.%2").arg(identity[2], 2, 10, QLatin1Char('0')).arg(identity[3]);
}

// The gauge's calibration interval in the records; nullopt when none is set.
std::optional<int> intervalMonths(CertificateRecords &certificates, const CalibrationRecord &calibration,
                                  QString &problem) {
    for (const GaugeDue &gauge :
         certificates.dueDatesOf(calibration.start.serialNumber, QDate::currentDate(), 0, problem)) {
        if (gauge.deviceType == calibration.start.deviceType && gauge.intervalMonths > 0) {
            return gauge.intervalMonths;
        }
    }
    return std::nullopt;
}

}  // namespace

std::optional<CertificateContent> certificateContentOf(const CalibrationRecord &calibration, const LabDetails &lab,
                                                       const CertificateRequest &request,
                                                       const CertificateNumbering &numbering, const QString &issuedBy,
                                                       std::optional<QDate> dueDate, QString &problem) {
    if (calibration.state != CalibrationState::Closed) {
        problem = QStringLiteral(
                      "The calibration %1 is not closed: a certificate is issued only for a closed "
                      "calibration.")
                      .arg(calibration.id);
        return std::nullopt;
    }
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
        c.standards.push_back({s.maker, s.model, s.serialNumber, s.certificateNumber, s.dueDate, s.rangeMin, s.rangeMax,
                               s.expandedUncertainty, s.k, used.overridden ? used.overrideReason : QString(),
                               s.deviceType});
    }
    if (const std::optional<ReferenceInstrument> &read = start.referenceRead) {
        c.referenceRead = CertificateInstrumentRead{read->deviceType, QString::number(read->serialNumber),
                                                    read->identity ? firmwareText(*read->identity) : QString()};
    }
    for (const QJsonValue &value : calibration.evaluation) {
        std::optional<CertificatePhase> phase = phaseOf(value.toObject(), problem);
        if (!phase) {
            return std::nullopt;
        }
        (phase->phase == CalibrationPhase::AsFound ? c.asFound : c.asLeft) = std::move(*phase);
    }
    if (!c.asFound) {
        problem = QStringLiteral("The calibration %1 has no evaluation as found recorded.").arg(calibration.id);
        return std::nullopt;
    }
    const std::optional<AdjustRecord> &adjust = calibration.progress.adjust;
    if (c.asLeft && adjust && adjust->before && adjust->after) {
        c.adjust =
            CertificateAdjust{adjust->before->zero, adjust->before->gain, adjust->after->zero, adjust->after->gain};
    }
    c.permissibleError = setup.evaluation.permissibleError;
    c.rule = setup.evaluation.rule;
    c.conforms = finalPhase(c)->conforms;
    c.calibratedBy = start.user;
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
    const std::optional<CalibrationRecord> calibration = calibrations.calibration(request.calibrationId, problem);
    if (!calibration) {
        return std::nullopt;
    }
    if (const QDate began = localDay(calibration->start.started); request.received > began) {
        problem = QStringLiteral("The date of receipt %1 is after the calibration began on %2.")
                      .arg(request.received.toString(Qt::ISODate), began.toString(Qt::ISODate));
        return std::nullopt;
    }
    // The gauge falls due only from a guideline calibration that left it conforming, as the gauge history counts:
    // a quick check or a gauge that does not conform states no due date.
    std::optional<QDate> dueDate;
    if (lab.statesDueDate && calibration->state == CalibrationState::Closed &&
        calibration->start.setup.sequence.kind != SequenceKind::Quick && calibration->conforms.value_or(false)) {
        problem.clear();
        const std::optional<int> months = intervalMonths(certificates, *calibration, problem);
        if (!months) {
            if (problem.isEmpty()) {
                problem = QStringLiteral(
                              "The certificate is to state a due date, but the gauge %1 has no "
                              "calibration interval: set one first.")
                              .arg(calibration->start.serialNumber);
            }
            return std::nullopt;
        }
        dueDate = localDay(calibration->closed).addMonths(*months);
    }
    const CertificateWriter write = [&](const CertificateNumbering &numbering,
                                        QString &writeProblem) -> std::optional<CertificateDocuments> {
        const std::optional<CertificateContent> content =
            certificateContentOf(*calibration, lab, request, numbering, user, dueDate, writeProblem);
        if (!content) {
            return std::nullopt;
        }
        std::optional<QByteArray> pdf = certificatePdf(*content, writeProblem);
        if (!pdf) {
            return std::nullopt;
        }
        return CertificateDocuments{std::move(*pdf), certificateDcc(*content)};
    };
    return certificates.issue(request, lab.numberPattern, lab.approvalRequired, user, host, write, problem);
}

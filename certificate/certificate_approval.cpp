#include "certificate/certificate_approval.h"

std::optional<CertifiableCalibration> calibrationToApprove(CalibrationRecords &calibrations,
                                                           CertificateRecords &certificates,
                                                           const QString &calibrationId, const QString &user,
                                                           QString &problem) {
    // The records' own refusals first: a calibration that cannot be approved anyway needs no results.
    if (!certificates.mayApprove(calibrationId, user, problem)) {
        return std::nullopt;
    }
    return certifiableCalibration(calibrations, calibrationId, problem);
}

bool approveCertificate(CalibrationRecords &calibrations, CertificateRecords &certificates,
                        const QString &calibrationId, const QString &user, const QString &host, QString &problem) {
    return calibrationToApprove(calibrations, certificates, calibrationId, user, problem) &&
           certificates.approve(calibrationId, user, host, problem);
}

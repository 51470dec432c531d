#pragma once

#include <QString>
#include <optional>

#include "certificate/calibration_results.h"
#include "records/calibration_records.h"
#include "records/certificate_records.h"

// The approval of a calibration's certificate, by another person than the one who calibrated: the approver is shown
// the results its points give (and may look at a draft, certificate_issue.h) before the approval is recorded.

// The calibration `calibrationId` as `user` would approve it, with its results: nullopt with the refusal approving
// would give (not recorded, not closed, calibrated by `user`, approved already), or when what was stored when it
// closed does not follow from its points (calibration_results.h).
std::optional<CertifiableCalibration> calibrationToApprove(CalibrationRecords &calibrations,
                                                           CertificateRecords &certificates,
                                                           const QString &calibrationId, const QString &user,
                                                           QString &problem);

// Checks as calibrationToApprove does, then records the approval; false with the refusal.
bool approveCertificate(CalibrationRecords &calibrations, CertificateRecords &certificates,
                        const QString &calibrationId, const QString &user, const QString &host, QString &problem);

#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

#include "certificate/lab_details.h"
#include "records/calibration_records.h"
#include "records/certificate_records.h"

struct CalibrationResults;
struct CertificateContent;

// What a certificate states of a closed calibration and the results its points give (calibration_results.h),
// numbered as the records number it at issue.
CertificateContent certificateContentOf(const CalibrationRecord &calibration, const CalibrationResults &results,
                                        const LabDetails &lab, const CertificateRequest &request,
                                        const CertificateNumbering &numbering, const QString &issuedBy,
                                        std::optional<QDate> dueDate);

// Issues the certificate of a closed calibration: the lab details checked, the results computed again from its
// points and held against what was stored (nothing is issued when they differ), its PDF and DCC made from those
// results and recorded with their hashes (certificate_records.h). The due date is stated only when the lab details
// say the customer asked for one, and only after a guideline sequence that left the gauge conforming; the gauge must
// then have a calibration interval. Needs a QGuiApplication.
std::optional<IssuedCertificate> issueCertificate(CalibrationRecords &calibrations, CertificateRecords &certificates,
                                                  const LabDetails &lab, const CertificateRequest &request,
                                                  const QString &user, const QString &host, QString &problem);

// The PDF of the certificate the calibration would get, for a person to see before approving or issuing it: marked
// "Draft" on every page and in place of the number, stating `request` as far as it is known, never recorded. No
// certificate number is taken. Needs a QGuiApplication.
std::optional<QByteArray> draftCertificatePdf(const CalibrationRecord &calibration, const CalibrationResults &results,
                                              const LabDetails &lab, const CertificateRequest &request,
                                              const QString &user, QString &problem);

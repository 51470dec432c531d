#pragma once

#include <QString>
#include <optional>

#include "certificate/lab_details.h"
#include "records/calibration_records.h"
#include "records/certificate_records.h"

struct CertificateContent;

// What a certificate states of a recorded calibration, numbered as the records number it at issue. nullopt with the
// reason when the calibration is not closed or its evaluation cannot be read.
std::optional<CertificateContent> certificateContentOf(const CalibrationRecord &calibration, const LabDetails &lab,
                                                       const CertificateRequest &request,
                                                       const CertificateNumbering &numbering, const QString &issuedBy,
                                                       std::optional<QDate> dueDate, QString &problem);

// Issues the certificate of a closed calibration: the lab details checked, its PDF and DCC written and recorded
// with their hashes, in one transaction (certificate_records.h). The due date is stated only when the lab details
// say the customer asked for one, and only after a guideline sequence that left the gauge conforming; the gauge must
// then have a calibration interval. Needs a QGuiApplication.
std::optional<IssuedCertificate> issueCertificate(CalibrationRecords &calibrations, CertificateRecords &certificates,
                                                  const LabDetails &lab, const CertificateRequest &request,
                                                  const QString &user, const QString &host, QString &problem);

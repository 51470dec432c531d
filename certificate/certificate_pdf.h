#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

#include "certificate/certificate_content.h"

// The certificate as a PDF/A-1b document on A4, for people: the lab's logo and name and the certificate number with
// "Page n of m" on every page, the items of ISO/IEC 17025 7.8, the results of each phase as tables, the error
// diagram as vector graphics, and "End of certificate" after the last item; a draft is marked "Draft" across every
// page. Needs a QGuiApplication (fonts).
// nullopt with the reason when it cannot be made (the lab's logo cannot be read).
std::optional<QByteArray> certificatePdf(const CertificateContent &content, QString &problem);

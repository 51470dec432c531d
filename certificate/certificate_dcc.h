#pragma once

#include <QByteArray>

#include "certificate/certificate_content.h"

// The certificate as a Digital Calibration Certificate for machines: XML of DCC 3.1.2 with quantities in D-SI 2.1.0,
// UTF-8, holding the numbers of the PDF as the certificate states them (certificate_content.h).
QByteArray certificateDcc(const CertificateContent &content);

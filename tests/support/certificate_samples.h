#pragma once

#include <QString>
#include <vector>

#include "certificate/certificate_content.h"

// Certificates as the tests issue them: as found only, adjusted (as found, adjust, as left), two standards, approved
// by a second person, a revision that replaces another, one whose reference gauge was read on its port, and one
// stating U at its sequence's floor.
struct CertificateSample {
    const char *name;
    CertificateContent content;
};
std::vector<CertificateSample> certificateSamples();

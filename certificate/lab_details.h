#pragma once

#include <QString>
#include <QStringList>
#include <filesystem>
#include <optional>

class IniFile;

// The calibration lab as its certificates name it, and how it issues them: [Lab] of the settings file, UTF-8.
struct LabDetails {
    QString name;
    QString address;        // lines separated by '\n'
    QString countryCode;    // ISO 3166-1 alpha-2, "DE"
    QString place;          // the place of calibration; empty: the lab's address
    QString accreditation;  // an accreditation line; empty: none
    QString logoPath;       // a PNG or JPEG file; empty: none
    QString numberPattern = QStringLiteral("{year}-{seq:4}");
    bool approvalRequired = false;  // a second person approves each certificate before it is issued
    bool statesDueDate = false;     // the customer asked for a due date on the certificate
};

// What is missing before a certificate can be issued (a name, an address, a country code, a logo that is no file,
// a number pattern that does not make unique numbers); one sentence each, empty when none.
QStringList labDetailsProblems(const LabDetails &lab);

LabDetails labDetailsOf(const IniFile &ini);
void writeLabDetails(IniFile &ini, const LabDetails &lab);

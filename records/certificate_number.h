#pragma once

#include <QString>
#include <optional>

// Certificate numbers from the lab's pattern: "{year}" is the year of issue (four digits), "{seq}" the certificate's
// sequence number, "{seq:W}" the same with at least W digits (1 to 9). The sequence counts within the year when the
// pattern holds "{year}", else over all years. "{year}-{seq:4}" gives "2026-0007".
struct NumberPattern {
    QString pattern;
    bool perYear = false;
};

// nullopt with the reason for a pattern without "{seq}", with another placeholder, with an unclosed brace, or
// whose text outside the placeholders holds anything but letters, digits and "-_/. ".
std::optional<NumberPattern> parseNumberPattern(const QString &pattern, QString &problem);

QString certificateNumber(const NumberPattern &pattern, int year, int sequence);

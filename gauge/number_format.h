#pragma once

#include <QChar>
#include <QString>
#include <optional>

// The decimal separator of the user's locale; tests can set it to '.' or ','.
QChar decimalSeparator();
void setDecimalSeparator(QChar separator);

// Fixed(n): exactly n decimals after the value has been limited to 10 significant digits, with the locale's
// decimal separator; values with more than 10 integer digits come out in exponent notation.
QString formatFixed(double value, int decimals);

// General notation with up to 15 significant digits, trailing zeros dropped, exponent notation below 0.00001
// and above 15 integer digits ("1E-6", "1.5E20"), with the locale's decimal separator.
QString formatGeneral15(double value);

// A decimal number as a person types it with the locale's separator: optional sign, digits, one separator,
// optional exponent; blanks around it are ignored. nullopt for anything else or a number out of range.
std::optional<double> parseLocaleReal(const QString &text);
// The same, rounded to the nearest 32-bit real; nullopt when it does not fit a finite one.
std::optional<float> parseLocaleSingle(const QString &text);

// A real kept in a file (Windows-1252 text): written as formatGeneral15, with a point where the locale's
// separator is no single byte; read with the locale's separator, or with "." or "," as the only separator,
// so that a file written under either kind of locale reads under the other.
QString formatStoredGeneral15(double value);
std::optional<float> parseStoredSingle(const QString &text);

// The short format of the adjust page: four decimals, always a point, right-aligned to 8 characters.
QString formatShort(double value);

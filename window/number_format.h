#pragma once

#include <QChar>
#include <QString>

// The decimal separator of the user's locale; tests can set it to '.' or ','.
QChar decimalSeparator();
void setDecimalSeparator(QChar separator);

// Fixed(n): exactly n decimals after the value has been limited to 10 significant digits, with the locale's
// decimal separator; values with more than 10 integer digits come out in exponent notation.
QString formatFixed(double value, int decimals);

/*
 * Converts reals to text and back without the C library's locale. For output, the digits come from
 * to_chars and are laid out as strings, so no further binary rounding takes place; for input, the
 * text is first checked and rewritten with a point and then given to from_chars. Both directions
 * ask decimalSeparator, where a separator set by setDecimalSeparator goes before the system's and
 * holds for the whole process. formatShort alone takes no part in this and keeps the point.
 */
#include "gauge/number_format.h"

#include <QLocale>
#include <charconv>
#include <cmath>
#include <optional>
#include <string>
#include <string_view>

namespace {

constexpr int kSignificantDigits = 10;

// Handed out by reference so that the getter and the setter share one value; it is empty until the
// first setDecimalSeparator.
std::optional<QChar> &separatorOverride() {
    static std::optional<QChar> value;
    return value;
}

// Adds one unit at the last position of a string of decimal digits; answers whether a carry ran out of it.
bool incrementDigits(std::string &digits) {
    // "129" becomes "130" and answers false; "999" becomes "000" and answers true, and the caller
    // then has to put a 1 in front. An empty string also answers true.
    for (std::size_t i = digits.size(); i-- > 0;) {
        if (digits[i] != '9') {
            ++digits[i];
            return false;
        }
        digits[i] = '0';
    }
    return true;
}

// A finite value as its first n significant digits, correctly rounded: value = d.ddd x 10^exponent.
struct DecimalDigits {
    // Also true for a negative zero, so the callers decide whether a sign is shown.
    bool negative;
    std::string digits;
    int exponent;
};

// std::to_chars, unlike printf, ignores the C library's locale, which Qt sets from the environment.
DecimalDigits decimalDigits(double value, int n) {
    char text[64];
    // The precision counts the digits after the point, hence n - 1 for n digits in all. The buffer
    // is ample for the 10 or 15 digits asked for here.
    const auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::scientific, n - 1);
    const std::string_view written(text, static_cast<std::size_t>(result.ptr - text));  // "-d.ddde+xx"
    const bool negative = written.front() == '-';
    const std::string_view mantissa = written.substr(negative ? 1 : 0, written.find('e') - (negative ? 1 : 0));
    std::string digits;
    for (const char c : mantissa) {
        if (c != '.') {
            digits += c;
        }
    }
    std::string_view exponentText = written.substr(written.find('e') + 1);
    // from_chars accepts a minus sign but no plus sign.
    if (exponentText.front() == '+') {
        exponentText.remove_prefix(1);
    }
    int exponent = 0;
    std::from_chars(exponentText.data(), exponentText.data() + exponentText.size(), exponent);
    return {negative, digits, value == 0.0 ? 0 : exponent};
}

QString nonFiniteText(double value) {
    return std::isnan(value) ? QStringLiteral("NAN") : (value > 0 ? QStringLiteral("INF") : QStringLiteral("-INF"));
}

}  // namespace

QChar decimalSeparator() {
    if (separatorOverride()) {
        return *separatorOverride();
    }
    const QString point = QLocale::system().decimalPoint();
    return point.isEmpty() ? QChar('.') : point.front();
}

void setDecimalSeparator(QChar separator) {
    separatorOverride() = separator;
}

QString formatFixed(double value, int decimals) {
    if (!std::isfinite(value)) {
        return nonFiniteText(value);
    }
    // Rounding happens twice, first to 10 digits and then to the decimals: 0.14999999999 becomes
    // 0.1500000000 here and so 0.2 with one decimal.
    auto [negative, digits, exponent] = decimalDigits(value, kSignificantDigits);
    // The position of the point relative to the digits: 3 for 123.4, and -1 for 0.05, where one
    // zero stands between the point and the first digit.
    const int integerDigits = exponent + 1;
    // The decimals asked for do not count in this form: 12345678901 comes out as 1.23456789E+10,
    // with the zeros at the end of the mantissa removed.
    if (integerDigits > kSignificantDigits) {
        std::string mantissa = digits.substr(0, 1) + "." + digits.substr(1);
        while (mantissa.back() == '0') {
            mantissa.pop_back();
        }
        if (mantissa.back() == '.') {
            mantissa.pop_back();
        }
        QString out = QString::fromStdString((negative ? "-" : "") + mantissa + "E+" + std::to_string(exponent));
        return out.replace('.', decimalSeparator());
    }
    // Value = 0.digits x 10^integerDigits. Keep integerDigits + decimals of them, rounding half away from zero.
    const int keep = integerDigits + decimals;
    std::string kept;
    int intPart = integerDigits;
    // The value is less than a tenth of the last decimal and cannot round up to it: 0.0004 with
    // two decimals gives keep -1 and ends as 0.00.
    if (keep < 0) {
        kept = "";
    } else if (keep >= static_cast<int>(digits.size())) {
        kept = digits + std::string(static_cast<std::size_t>(keep) - digits.size(), '0');
    } else {
        kept = digits.substr(0, static_cast<std::size_t>(keep));
        if (digits[static_cast<std::size_t>(keep)] >= '5') {
            // A carry out of the front makes the number one digit longer: 9.996 with two decimals
            // keeps "999", which turns into "1000" with two integer digits, so 10.00. With keep 0
            // nothing is kept and the first digit alone decides: 0.007 with two decimals becomes
            // "1" and ends as 0.01.
            if (kept.empty() || incrementDigits(kept)) {
                kept.insert(kept.begin(), '1');
                ++intPart;
            }
        }
    }
    // Lay out the integer part and the decimals.
    std::string integerText;
    std::string fraction;
    if (intPart > 0) {
        integerText = kept.substr(0, static_cast<std::size_t>(std::min<int>(intPart, static_cast<int>(kept.size()))));
        fraction =
            kept.size() > static_cast<std::size_t>(intPart) ? kept.substr(static_cast<std::size_t>(intPart)) : "";
    } else {
        integerText = "0";
        // Limited to the decimals, since a very small value would otherwise bring more zeros than
        // there are places.
        fraction = std::string(static_cast<std::size_t>(std::min(-intPart, decimals)), '0') + kept;
    }
    fraction.resize(static_cast<std::size_t>(decimals), '0');
    // A value that rounds to nothing loses its sign: -0.001 with two decimals is 0.00.
    const bool allZero =
        integerText.find_first_not_of('0') == std::string::npos && fraction.find_first_not_of('0') == std::string::npos;
    QString out = QString::fromStdString((negative && !allZero ? "-" : "") + integerText);
    if (decimals > 0) {
        out += decimalSeparator();
        out += QString::fromStdString(fraction);
    }
    return out;
}

QString formatGeneral15(double value) {
    constexpr int kDigits = 15;
    if (!std::isfinite(value)) {
        return nonFiniteText(value);
    }
    if (value == 0.0) {
        return QStringLiteral("0");
    }
    auto [negative, digits, exponent] = decimalDigits(value, kDigits);
    while (digits.size() > 1 && digits.back() == '0') {
        digits.pop_back();
    }
    std::string out = negative ? "-" : "";
    // Tests the value and not the exponent; 0.00001 itself is not below the limit and is written
    // out in full.
    const bool small = std::fabs(value) < 0.00001;
    if (small || exponent >= kDigits) {
        out += digits.substr(0, 1);
        if (digits.size() > 1) {
            out += '.';
            out += digits.substr(1);
        }
        // A negative exponent brings its own sign, and a positive one gets no plus here, unlike in
        // formatFixed.
        out += "E" + std::to_string(exponent);
    } else if (exponent < 0) {
        // 0.00123 has exponent -3: two zeros after the point, then the digits 123.
        out += "0." + std::string(static_cast<std::size_t>(-exponent - 1), '0') + digits;
    } else {
        const auto integerDigits = static_cast<std::size_t>(exponent + 1);
        // The zeros dropped above are put back where they belong to the integer part: 1200 has the
        // digits "12" and needs four.
        if (digits.size() <= integerDigits) {
            out += digits + std::string(integerDigits - digits.size(), '0');
        } else {
            out += digits.substr(0, integerDigits) + "." + digits.substr(integerDigits);
        }
    }
    return QString::fromStdString(out).replace(QChar('.'), decimalSeparator());
}

namespace {

// The text in C form ('.' as separator) when it is a well-formed number with the given separator.
std::optional<std::string> canonicalNumber(const QString &text, QChar separator) {
    const QString trimmed = text.trimmed();
    std::string out;
    std::size_t i = 0;
    const auto size = static_cast<std::size_t>(trimmed.size());
    auto at = [&](std::size_t k) { return trimmed.at(static_cast<qsizetype>(k)); };
    if (i < size && (at(i) == QChar('+') || at(i) == QChar('-'))) {
        out += at(i++).toLatin1();
    }
    // Counts the digits on both sides of the separator, so that "5," and ",5" both pass with a
    // comma as separator but a lone separator does not.
    std::size_t mantissaDigits = 0;
    // isDigit also accepts the digits of other scripts; the limit of 128 leaves 0 to 9.
    while (i < size && at(i).isDigit() && at(i).unicode() < 128) {
        out += at(i++).toLatin1();
        ++mantissaDigits;
    }
    if (i < size && at(i) == separator) {
        out += '.';
        ++i;
        while (i < size && at(i).isDigit() && at(i).unicode() < 128) {
            out += at(i++).toLatin1();
            ++mantissaDigits;
        }
    }
    if (mantissaDigits == 0) {
        return std::nullopt;
    }
    if (i < size && (at(i) == QChar('e') || at(i) == QChar('E'))) {
        out += 'e';
        ++i;
        if (i < size && (at(i) == QChar('+') || at(i) == QChar('-'))) {
            out += at(i++).toLatin1();
        }
        std::size_t exponentDigits = 0;
        while (i < size && at(i).isDigit() && at(i).unicode() < 128) {
            out += at(i++).toLatin1();
            ++exponentDigits;
        }
        // An "e" without digits makes the whole text invalid; from_chars alone would stop before
        // it and return the mantissa.
        if (exponentDigits == 0) {
            return std::nullopt;
        }
    }
    // Whatever is left over refuses the text, such as a second separator, a grouping mark or a
    // unit.
    if (i != size) {
        return std::nullopt;
    }
    if (out.front() == '+') {
        out.erase(0, 1);  // from_chars takes no plus sign
    }
    return out;
}

// Reads straight into the type wanted: a float taken by way of a double would be rounded twice. A
// number outside the range, such as 1e39 for a float, gives nullopt.
template <class Real>
std::optional<Real> parseAs(const QString &text, QChar separator) {
    const std::optional<std::string> c = canonicalNumber(text, separator);
    if (!c) {
        return std::nullopt;
    }
    Real value{};
    const auto [end, ec] = std::from_chars(c->data(), c->data() + c->size(), value);
    if (ec != std::errc{} || end != c->data() + c->size() || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

}  // namespace

std::optional<double> parseLocaleReal(const QString &text) {
    return parseAs<double>(text, decimalSeparator());
}

std::optional<float> parseLocaleSingle(const QString &text) {
    return parseAs<float>(text, decimalSeparator());
}

std::optional<float> parseStoredSingle(const QString &text) {
    // Each attempt accepts one separator and refuses the other, so the order cannot change a
    // value: "1.5" fails with a comma and is then read with the point, and "1,234" is 1.234 under
    // either locale.
    for (const QChar separator : {decimalSeparator(), QChar('.'), QChar(',')}) {
        if (const std::optional<float> value = parseAs<float>(text, separator)) {
            return value;
        }
    }
    return std::nullopt;
}

QString formatStoredGeneral15(double value) {
    const QChar separator = decimalSeparator();
    QString text = formatGeneral15(value);
    // A separator such as U+066B has no place in a single-byte text and becomes a point.
    return separator.unicode() <= 0xFF ? text : text.replace(separator, QChar('.'));
}

QString formatShort(double value) {
    char text[400];  // the widest double in fixed notation with four decimals fits
    const auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 4);
    // 1.5 gets two blanks in front; a text longer than 8 characters is not cut.
    return QString::fromLatin1(text, static_cast<qsizetype>(result.ptr - text)).rightJustified(8);
}

/*
 * Checks a lab's certificate number pattern and writes numbers from it. Both functions walk the
 * same placeholder matches from left to right and take the text between two matches as literal:
 * parsing checks each piece, writing copies it. Writing makes no checks of its own, so it relies
 * on a pattern that passed the parser.
 */
#include "records/certificate_number.h"

#include <QRegularExpression>

namespace {

// Capture 1 is the name, capture 2 the optional width: "{seq:4}" gives "seq" and "4", "{seq}"
// gives "seq" and empty text.
const QRegularExpression &placeholder() {
    static const QRegularExpression expression(QStringLiteral(R"(\{([a-z]+)(?::([0-9]+))?\})"));
    return expression;
}

// The limit below 128 keeps out accented letters and other scripts, for which isLetterOrNumber()
// is true as well. Braces are not in the list, so an unclosed one fails as literal text.
bool allowedLiteral(QChar c) {
    return (c.unicode() < 128 && c.isLetterOrNumber()) || QStringLiteral("-_/. ").contains(c);
}

}  // namespace

std::optional<NumberPattern> parseNumberPattern(const QString &pattern, QString &problem) {
    NumberPattern parsed{pattern, false};
    bool hasSequence = false;
    qsizetype literalFrom = 0;
    const auto literalProblem = [&](qsizetype from, qsizetype to) {
        for (qsizetype i = from; i < to; ++i) {
            if (!allowedLiteral(pattern[i])) {
                problem = QStringLiteral(
                              "The certificate number pattern \"%1\" holds \"%2\": only letters, digits, "
                              "\"-_/. \" and the placeholders {year} and {seq} may stand in it.")
                              .arg(pattern, pattern[i]);
                return true;
            }
        }
        return false;
    };
    QRegularExpressionMatchIterator matches = placeholder().globalMatch(pattern);
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        if (literalProblem(literalFrom, match.capturedStart())) {
            return std::nullopt;
        }
        literalFrom = match.capturedEnd();
        const QString name = match.captured(1);
        const QString width = match.captured(2);
        if (name == QLatin1String("year") && width.isEmpty()) {
            parsed.perYear = true;
        } else if (name == QLatin1String("seq") && (width.isEmpty() || (width.size() == 1 && width != "0"))) {
            hasSequence = true;
        } else {
            problem = QStringLiteral(
                          "The certificate number pattern \"%1\" holds \"%2\", which it does not know: "
                          "{year}, {seq} and {seq:1} to {seq:9} are known.")
                          .arg(pattern, match.captured(0));
            return std::nullopt;
        }
    }
    // The loop checks only the text before a match; this covers the rest, or the whole pattern
    // when nothing matched.
    if (literalProblem(literalFrom, pattern.size())) {
        return std::nullopt;
    }
    if (!hasSequence) {
        problem = QStringLiteral(
                      "The certificate number pattern \"%1\" holds no {seq}, so it would not number every "
                      "certificate apart.")
                      .arg(pattern);
        return std::nullopt;
    }
    return parsed;
}

QString certificateNumber(const NumberPattern &pattern, int year, int sequence) {
    QString number;
    qsizetype literalFrom = 0;
    QRegularExpressionMatchIterator matches = placeholder().globalMatch(pattern.pattern);
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        number += pattern.pattern.mid(literalFrom, match.capturedStart() - literalFrom);
        literalFrom = match.capturedEnd();
        if (match.captured(1) == QLatin1String("year")) {
            number += QStringLiteral("%1").arg(year, 4, 10, QLatin1Char('0'));
        } else {
            // The width is a minimum: with {seq:2}, 7 gives "07" and 123 stays "123".
            const int width = match.captured(2).isEmpty() ? 1 : match.captured(2).toInt();
            number += QStringLiteral("%1").arg(sequence, width, 10, QLatin1Char('0'));
        }
    }
    return number + pattern.pattern.mid(literalFrom);
}

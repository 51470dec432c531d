#include "cli/terminal_lines.h"

#include <unistd.h>

#include <cerrno>
#include <cmath>

std::optional<QString> TerminalLines::next() {
    QByteArray line;
    while (!stop_.requested()) {
        char c = 0;
        const ssize_t n = ::read(STDIN_FILENO, &c, 1);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            ended_ = line.isEmpty();
            return line.isEmpty() ? std::nullopt : std::optional<QString>(QString::fromLocal8Bit(line));
        }
        if (c == '\n') {
            return QString::fromLocal8Bit(line);
        }
        line += c;
    }
    return std::nullopt;
}

std::optional<double> typedBar(const QString &text) {
    bool ok = false;
    const double value = QString(text.trimmed()).replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok);
    return ok && std::isfinite(value) ? std::optional<double>(value) : std::nullopt;
}

#include "cli/cli_output.h"

void CliOutput::line(const QString &label, const QString &text) {
    const QString shown = labelled_ && !label.isEmpty() ? label + QStringLiteral(": ") + text : text;
    const std::lock_guard lock(mutex_);
    out_(shown.toUtf8() + '\n');
}

void CliOutput::error(const QString &label, const QString &text) {
    const std::lock_guard lock(mutex_);
    err_((label + QStringLiteral(": ") + text).toUtf8() + '\n');
}

void CliOutput::message(const QString &text) {
    const std::lock_guard lock(mutex_);
    err_(text.toUtf8() + '\n');
}

void CliOutput::document(const QByteArray &bytes) {
    const std::lock_guard lock(mutex_);
    out_(bytes);
}

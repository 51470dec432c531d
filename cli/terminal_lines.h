#pragma once

#include <QString>
#include <optional>

#include "buslink/stop_signal.h"

// The operator's answers from standard input, a line at a time; nullopt at its end or once the command is asked to
// stop. Ctrl+C interrupts the wait: its handler is installed without restarting the read.
class TerminalLines {
public:
    explicit TerminalLines(const StopSignal &stop) : stop_(stop) {}

    // Whether standard input ended at a prompt (not Ctrl+C).
    bool ended() const { return ended_; }

    std::optional<QString> next();

private:
    const StopSignal &stop_;
    bool ended_ = false;
};

// A pressure typed by the operator, with a point or a comma; nullopt for no number.
std::optional<double> typedBar(const QString &text);

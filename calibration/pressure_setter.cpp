#include "calibration/pressure_setter.h"

#include "buslink/clock.h"

QString setPressurePrompt(double bar) {
    return QStringLiteral("Set %1 bar").arg(bar, 0, 'f', 3);
}

OperatorPressureSetter::OperatorPressureSetter(const Clock &clock, std::function<bool(double bar)> confirm)
    : clock_(clock), confirm_(std::move(confirm)) {}

std::optional<std::int64_t> OperatorPressureSetter::bringTo(double bar) {
    if (!confirm_(bar)) {
        return std::nullopt;
    }
    return clock_.nowMs();
}

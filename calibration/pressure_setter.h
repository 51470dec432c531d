#pragma once

#include <QString>
#include <cstdint>
#include <functional>
#include <optional>

class Clock;

// Brings the pressure on the gauge under test to a value and says from when it is there. The readings then wait
// for the hold and for stability, so a setter need not wait for the pressure to settle.
class PressureSetter {
public:
    virtual ~PressureSetter() = default;
    // The time (of the gauge's clock) from which the pressure is set; nullopt when the operator cancelled.
    virtual std::optional<std::int64_t> bringTo(double bar) = 0;
};

// "Set 4.000 bar": what the operator is asked to do.
QString setPressurePrompt(double bar);

// The operator sets the pressure. `confirm` asks them (a face shows setPressurePrompt and the live reading) and
// returns true once they confirm it is set, false when they cancel.
class OperatorPressureSetter : public PressureSetter {
public:
    OperatorPressureSetter(const Clock &clock, std::function<bool(double bar)> confirm);
    std::optional<std::int64_t> bringTo(double bar) override;

private:
    const Clock &clock_;
    std::function<bool(double)> confirm_;
};

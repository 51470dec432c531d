#pragma once

#include "calibration/pressure_setter.h"

class LocalBench;

// The simulated bench sets its own pressure: the set-point moves at once (ending any motion of its own), and the
// lag of the bench is what the stability of the readings waits out.
class BenchPressureSetter : public PressureSetter {
public:
    BenchPressureSetter(LocalBench &bench, const Clock &clock) : bench_(bench), clock_(clock) {}
    std::optional<std::int64_t> bringTo(double bar) override;

private:
    LocalBench &bench_;
    const Clock &clock_;
};

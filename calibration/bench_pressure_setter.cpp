#include "calibration/bench_pressure_setter.h"

#include "buslink/clock.h"
#include "sim/local_bench.h"

std::optional<std::int64_t> BenchPressureSetter::bringTo(double bar) {
    const std::int64_t now = clock_.nowMs();
    bench_.setSetPoint(now, bar);
    return now;
}

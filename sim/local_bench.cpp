#include "sim/local_bench.h"

#include <cmath>
#include <numbers>

namespace {

bool usable(const BenchMotion &m) {
    return std::isfinite(m.lowBar) && std::isfinite(m.highBar) && std::isfinite(m.periodS) && m.periodS > 0.0;
}

}  // namespace

LocalBench::LocalBench(PressureBenchSettings settings, std::int64_t startMs) : source_(settings, startMs) {}

LocalBench::LocalBench(PressureBenchSettings settings, const PressureBenchState &state) : source_(settings, state) {}

BenchReading LocalBench::readAt(std::int64_t ms) {
    const std::lock_guard lock(mutex_);
    if (motion_) {
        // The set-point moves only at the times the bench is read; the lag of the source smooths the steps.
        const double seconds = static_cast<double>(ms - motionStartMs_) / 1000.0;
        const double middle = (motion_->lowBar + motion_->highBar) / 2.0;
        const double amplitude = (motion_->highBar - motion_->lowBar) / 2.0;
        source_.setSetPoint(middle - amplitude * std::cos(2.0 * std::numbers::pi * seconds / motion_->periodS));
    }
    source_.advanceTo(ms);
    return source_.reading();
}

void LocalBench::setSetPoint(std::int64_t ms, double bar) {
    if (!std::isfinite(bar)) {
        return;
    }
    const std::lock_guard lock(mutex_);
    source_.advanceTo(ms);
    motion_.reset();
    source_.setSetPoint(bar);
}

void LocalBench::closeWithLeak(std::int64_t ms, double barPerMinute) {
    if (!std::isfinite(barPerMinute) || barPerMinute < 0.0) {
        return;
    }
    const std::lock_guard lock(mutex_);
    source_.advanceTo(ms);
    motion_.reset();
    source_.setLeak(barPerMinute);
    source_.close();
}

void LocalBench::setMotion(std::int64_t ms, std::optional<BenchMotion> motion) {
    if (motion && !usable(*motion)) {
        return;
    }
    const std::lock_guard lock(mutex_);
    source_.advanceTo(ms);
    motion_ = motion;
    motionStartMs_ = ms;
}

std::optional<BenchMotion> LocalBench::motion() const {
    const std::lock_guard lock(mutex_);
    return motion_;
}

double LocalBench::setPoint() const {
    const std::lock_guard lock(mutex_);
    return source_.setPoint();
}

bool LocalBench::sourceOpen() const {
    const std::lock_guard lock(mutex_);
    return source_.open();
}

double LocalBench::leak() const {
    const std::lock_guard lock(mutex_);
    return source_.settings().leakBarPerMin;
}

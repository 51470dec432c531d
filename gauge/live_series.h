#pragma once

#include <QPointF>
#include <array>
#include <deque>
#include <optional>
#include <vector>

// The curves of live monitoring, one per shown channel, x in milliseconds since the epoch. Every tick of the
// last hour is kept; older ticks are thinned to the first of every ten seconds, so that a day of monitoring
// stays small.
class LiveSeries {
public:
    static constexpr double kFullRateMs = 3600.0 * 1000.0;
    static constexpr double kThinnedStepMs = 10.0 * 1000.0;

    // One tick: a value for every channel that gave one.
    void add(double ms, const std::array<std::optional<float>, 5> &values);
    void clear();

    // The points of a channel from fromMs on; evenly picked when there are more than maxPoints.
    std::vector<QPointF> points(std::size_t channel, double fromMs, std::size_t maxPoints) const;
    // The point of a channel nearest to ms.
    std::optional<QPointF> nearest(std::size_t channel, double ms) const;
    std::size_t size(std::size_t channel) const;
    std::optional<double> firstMs() const;
    std::optional<double> lastMs() const { return lastMs_; }

private:
    struct Curve {
        std::vector<QPointF> thinned;  // older than an hour
        std::deque<QPointF> recent;
    };
    std::array<Curve, 5> curves_;
    std::optional<double> lastMs_;
};

/*
 * Holds each channel's points in two stores that together form one sequence in time: a new point
 * enters the deque, and once it falls out of the full-rate window it moves to the thinned vector
 * or is dropped. The reading methods find their place in both stores by binary search and go
 * through the thinned one first, so ticks have to be added in order of time. The last tick time is
 * shared by all channels and is set even by a tick that brings no values.
 */
#include "gauge/live_series.h"

#include <algorithm>
#include <cmath>

void LiveSeries::add(double ms, const std::array<std::optional<float>, 5> &values) {
    lastMs_ = ms;
    for (std::size_t i = 0; i < curves_.size(); ++i) {
        Curve &c = curves_[i];
        if (values[i]) {
            c.recent.emplace_back(ms, static_cast<double>(*values[i]));
        }
        // Ageing is measured against the new tick and also runs for a channel without a value, so
        // a silent channel still hands over its old points.
        while (!c.recent.empty() && c.recent.front().x() < ms - kFullRateMs) {
            const QPointF p = c.recent.front();
            c.recent.pop_front();
            // Steps are counted from the epoch, not from the last point kept: with 10000 stored,
            // 19999 is in the same step 1 and is dropped, while 20000 opens step 2 and is kept.
            const bool sameStep = !c.thinned.empty() && std::floor(c.thinned.back().x() / kThinnedStepMs) ==
                                                            std::floor(p.x() / kThinnedStepMs);
            if (!sameStep) {
                c.thinned.push_back(p);
            }
        }
    }
}

void LiveSeries::clear() {
    curves_ = {};
    lastMs_.reset();
}

std::vector<QPointF> LiveSeries::points(std::size_t channel, double fromMs, std::size_t maxPoints) const {
    const Curve &c = curves_[channel];
    const auto before = [](const QPointF &p, double x) { return p.x() < x; };
    const auto thinnedFrom = std::lower_bound(c.thinned.begin(), c.thinned.end(), fromMs, before);
    const auto recentFrom = std::lower_bound(c.recent.begin(), c.recent.end(), fromMs, before);
    const std::size_t count = static_cast<std::size_t>(std::distance(thinnedFrom, c.thinned.end()) +
                                                       std::distance(recentFrom, c.recent.end()));
    // Rounded up, so that 2500 points with a limit of 1000 give stride 3 and 834 points; rounded
    // down, stride 2 would give 1250. A limit of 0 means no thinning. The newest point added below
    // can bring the result to one more than maxPoints.
    const std::size_t stride = maxPoints == 0 ? 1 : std::max<std::size_t>(1, (count + maxPoints - 1) / maxPoints);
    std::vector<QPointF> out;
    out.reserve(count / stride + 2);
    // Counts on across both stores, so the stride does not start afresh where they meet.
    std::size_t k = 0;
    const auto take = [&](const QPointF &p) {
        if (k++ % stride == 0) {
            out.push_back(p);
        }
    };
    std::for_each(thinnedFrom, c.thinned.end(), take);
    std::for_each(recentFrom, c.recent.end(), take);
    if (count > 0 && (k - 1) % stride != 0) {
        out.push_back(c.recent.empty() ? c.thinned.back() : c.recent.back());  // the newest point always shows
    }
    return out;
}

std::optional<QPointF> LiveSeries::nearest(std::size_t channel, double ms) const {
    const Curve &c = curves_[channel];
    std::optional<QPointF> best;
    const auto consider = [&](auto begin, auto end) {
        const auto it = std::lower_bound(begin, end, ms, [](const QPointF &p, double x) { return p.x() < x; });
        // The nearest point is either the first one at or after ms or the one before it. At the
        // beginning the same point is tried twice, which does no harm.
        for (auto candidate : {it, it == begin ? it : std::prev(it)}) {
            if (candidate != end && (!best || std::fabs(candidate->x() - ms) < std::fabs(best->x() - ms))) {
                best = *candidate;
            }
        }
    };
    consider(c.thinned.begin(), c.thinned.end());
    consider(c.recent.begin(), c.recent.end());
    return best;
}

std::size_t LiveSeries::size(std::size_t channel) const {
    return curves_[channel].thinned.size() + curves_[channel].recent.size();
}

std::optional<double> LiveSeries::firstMs() const {
    std::optional<double> first;
    for (const Curve &c : curves_) {
        // Thinned points are older than recent ones, so the recent store counts only when nothing
        // has been thinned yet.
        const std::optional<double> x = !c.thinned.empty()  ? std::optional<double>(c.thinned.front().x())
                                        : !c.recent.empty() ? std::optional<double>(c.recent.front().x())
                                                            : std::nullopt;
        if (x && (!first || *x < *first)) {
            first = x;
        }
    }
    return first;
}

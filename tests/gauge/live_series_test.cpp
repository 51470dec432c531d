#include <gtest/gtest.h>

#include "gauge/live_series.h"

namespace {

constexpr double kTickMs = 250;

// A day at four ticks a second: the last hour stays whole, the rest keeps one point per ten seconds.
TEST(LiveSeries, KeepsTheLastHourWholeAndThinsTheRest) {
    LiveSeries series;
    const int ticks = 24 * 3600 * 4;
    for (int i = 0; i < ticks; ++i) {
        series.add(i * kTickMs, {static_cast<float>(i), std::nullopt, 21.5F, std::nullopt, std::nullopt});
    }
    const double last = (ticks - 1) * kTickMs;
    EXPECT_EQ(series.lastMs(), last);
    EXPECT_EQ(series.firstMs(), 0.0);
    const std::size_t fullRate = 3600 * 4 + 1;  // the hour up to and including the newest tick
    const std::size_t thinned = 23 * 360;
    EXPECT_NEAR(static_cast<double>(series.size(0)), static_cast<double>(fullRate + thinned), 2.0);
    EXPECT_EQ(series.size(1), 0U);
    const std::vector<QPointF> hour = series.points(0, last - LiveSeries::kFullRateMs, 0);
    ASSERT_EQ(hour.size(), fullRate);
    for (std::size_t k = 1; k < hour.size(); ++k) {
        EXPECT_EQ(hour[k].x() - hour[k - 1].x(), kTickMs);
    }
    const std::vector<QPointF> older = series.points(0, 0, 0);
    EXPECT_EQ(older[1].x() - older[0].x(), LiveSeries::kThinnedStepMs);

    const std::vector<QPointF> shown = series.points(0, 0, 2000);
    EXPECT_LE(shown.size(), 2001U);
    EXPECT_EQ(shown.front().x(), 0.0);
    EXPECT_EQ(shown.back().x(), last);  // the newest point always shows
    EXPECT_EQ(series.nearest(0, last - 100)->x(), last);
    EXPECT_EQ(series.nearest(0, 14'000)->x(), 10'000.0);
}

TEST(LiveSeries, ClearForgetsEverything) {
    LiveSeries series;
    series.add(1000, {1.0F, 2.0F, 3.0F, 4.0F, 5.0F});
    series.clear();
    EXPECT_EQ(series.size(4), 0U);
    EXPECT_FALSE(series.lastMs());
    EXPECT_FALSE(series.nearest(0, 1000));
}

}  // namespace

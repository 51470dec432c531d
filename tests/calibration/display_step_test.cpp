// The display step a calibration counts with.
#include "calibration/display_step.h"

#include <gtest/gtest.h>

#include <limits>

#include "buslink/device_data_map.h"

namespace {

// Classes 10 and 11 tell their step by coefficient 92; any other class, or a coefficient that is no step, shows
// three decimals.
TEST(DisplayStepTest, CoefficientOnClassesTenAndElevenElseThreeDecimals) {
    struct Case {
        std::uint8_t deviceClass;
        std::optional<float> coefficient;
        double step;
    };
    const Case cases[] = {
        {DeviceClassCode::Sikt, 0.01F, 0.01F},
        {DeviceClassCode::Drov, 0.0001F, 0.0001F},
        {DeviceClassCode::Sikt, std::nullopt, 0.001},
        {DeviceClassCode::Drov, 0.0F, 0.001},
        {DeviceClassCode::Sikt, std::numeric_limits<float>::quiet_NaN(), 0.001},
        {DeviceClassCode::Tarn, 0.01F, 0.001},
        {DeviceClassCode::Tarn5, std::nullopt, 0.001},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.deviceClass) << " " << c.coefficient.value_or(-1.0F));
        EXPECT_EQ(displayStepOf(c.deviceClass, c.coefficient), c.step);
    }
}

}  // namespace

/*
 * Checks the lookup that turns a gauge's class, group, year and week into a device type and label.
 * A table covers single identifications and the edges between types, and a sweep over all year and
 * week bytes checks the class-30 limit against real arithmetic.
 */
#include <gtest/gtest.h>

#include "gauge/device_type_table.h"

namespace {

struct TypeRow {
    int deviceClass, group, year, week;
    int type;  // 0: unknown class
    const char *label;
};

class DeviceTypeTableTest : public ::testing::TestWithParam<TypeRow> {};

TEST_P(DeviceTypeTableTest, MapsTheIdentificationToADeviceType) {
    const TypeRow &r = GetParam();
    const auto kind = lookupDeviceType(r.deviceClass, r.group, r.year, r.week);
    if (r.type == 0) {
        EXPECT_FALSE(kind);
        return;
    }
    ASSERT_TRUE(kind);
    EXPECT_EQ(kind->deviceType, r.type);
    EXPECT_EQ(kind->label, r.label);
}

// Neighbouring rows pin the edges: in class 10, group 49 is still type 4 and group 50 is type 5
// under another label, while group 2 changes from type 12 to 11 between years 6 and 7. In class 7,
// groups 0 and 200 share a type, so a group without its own entry falls back to it.
INSTANTIATE_TEST_SUITE_P(
    Table, DeviceTypeTableTest,
    ::testing::Values(TypeRow{7, 2, 0, 0, 7, "BRIX 1"}, TypeRow{7, 1, 9, 5, 2, "Tarn2MC / Tarn3"},
                      TypeRow{7, 0, 0, 0, 1, "Tarn1 / Tarn2"}, TypeRow{7, 200, 0, 0, 1, "Tarn1 / Tarn2"},
                      TypeRow{11, 10, 0, 0, 6, "Drov-PS"}, TypeRow{11, 0, 0, 0, 3, "Drov"},
                      TypeRow{10, 2, 6, 0, 12, "TARN-Record"}, TypeRow{10, 2, 7, 0, 11, "TARN-Record"},
                      TypeRow{10, 6, 0, 0, 8, "SIKT (Leak)"}, TypeRow{10, 5, 0, 0, 4, "SIKT"},
                      TypeRow{10, 7, 0, 0, 4, "SIKT"}, TypeRow{10, 3, 0, 0, 5, "Tarn2x / BRIX2"},
                      TypeRow{10, 0, 0, 0, 5, "Tarn2x / BRIX2"}, TypeRow{10, 8, 0, 0, 4, "SIKT"},
                      TypeRow{10, 49, 0, 0, 4, "SIKT"}, TypeRow{10, 50, 0, 0, 5, "Tarn1-2/BRIX2 (EM)"},
                      TypeRow{30, 0, 14, 20, 9, "TARN5"}, TypeRow{30, 0, 14, 21, 10, "TARN5"},
                      TypeRow{30, 3, 15, 1, 10, "TARN5"}, TypeRow{5, 0, 0, 0, 0, ""}, TypeRow{0, 0, 0, 0, 0, ""}));

// The newer class-30 type follows from the firmware version compared as a 32-bit real with 14.21.
TEST(DeviceTypeTable, ClassThirtyAgreesWithTheRealComparisonForEveryByte) {
    const long double threshold = 14.21L;
    for (int year = 0; year < 256; ++year) {
        for (int week = 0; week < 256; ++week) {
            // Rounding to 32 bits decides the edge: 14.21 becomes about 14.21000004, which is
            // above the long double threshold, so week 21 of year 14 already gives type 10. Weeks
            // above 99 carry into the year: year 12 with week 222 counts as 14.22 and is type 10
            // too.
            const float version = static_cast<float>(year + week / 100.0L);
            const int expected = static_cast<long double>(version) > threshold ? 10 : 9;
            ASSERT_EQ(lookupDeviceType(30, 0, year, week)->deviceType, expected) << year << " " << week;
        }
    }
}

}  // namespace

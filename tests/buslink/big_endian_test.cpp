#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>

#include "buslink/big_endian.h"

namespace {

struct SingleCase {
    float value;
    std::array<std::uint8_t, 4> bytes;
};

class SingleConversionTest : public ::testing::TestWithParam<SingleCase> {};

TEST_P(SingleConversionTest, PutsAndGetsMostSignificantByteFirst) {
    const SingleCase &c = GetParam();
    std::array<std::uint8_t, 4> out{};
    PutBigEndian32(out.data(), c.value);
    EXPECT_EQ(out, c.bytes);
    EXPECT_EQ(SingleBits(GetBigEndianSingle(c.bytes.data())), SingleBits(c.value));
}

INSTANTIATE_TEST_SUITE_P(
    Table, SingleConversionTest,
    ::testing::Values(SingleCase{1.0F, {0x3F, 0x80, 0x00, 0x00}}, SingleCase{-2.5F, {0xC0, 0x20, 0x00, 0x00}},
                      SingleCase{0.1F, {0x3D, 0xCC, 0xCC, 0xCD}}, SingleCase{0.0F, {0x00, 0x00, 0x00, 0x00}},
                      SingleCase{-0.0F, {0x80, 0x00, 0x00, 0x00}},
                      SingleCase{std::numeric_limits<float>::infinity(), {0x7F, 0x80, 0x00, 0x00}}));

TEST(BigEndianInt32, ReadsTwosComplement) {
    const std::array<std::uint8_t, 4> serial{0x00, 0x01, 0xE2, 0x40};
    EXPECT_EQ(GetBigEndianInt32(serial.data()), 123456);
    const std::array<std::uint8_t, 4> high{0x80, 0x00, 0x00, 0x01};
    EXPECT_EQ(GetBigEndianInt32(high.data()), -2147483647);
    const std::array<std::uint8_t, 4> minusOne{0xFF, 0xFF, 0xFF, 0xFF};
    EXPECT_EQ(GetBigEndianInt32(minusOne.data()), -1);
}

TEST(BigEndianInt32, KeepsEveryBitOfAnyPattern) {
    // The "not in use" factor patterns are NaNs: they must pass through unchanged.
    for (std::uint32_t bits : {0xFFFFFFFFU, 0xFEFFFFFFU, 0x7FC00001U}) {
        std::array<std::uint8_t, 4> b{};
        PutBigEndian32(b.data(), bits);
        EXPECT_EQ(SingleBits(GetBigEndianSingle(b.data())), bits);
        EXPECT_EQ(static_cast<std::uint32_t>(GetBigEndianInt32(b.data())), bits);
    }
}

}  // namespace

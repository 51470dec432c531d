#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "buslink/bus_crc.h"

namespace {

struct CrcCase {
    std::vector<std::uint8_t> bytes;
    int start;
    int count;
    std::uint16_t crc;
};

class BusCrc16Test : public ::testing::TestWithParam<CrcCase> {};

TEST_P(BusCrc16Test, MatchesKnownValues) {
    const CrcCase &c = GetParam();
    EXPECT_EQ(BusCrc16(c.bytes, c.start, c.count), c.crc);
}

std::vector<std::uint8_t> ascii(const std::string &s) {
    return {s.begin(), s.end()};
}

INSTANTIATE_TEST_SUITE_P(Table, BusCrc16Test,
                         ::testing::Values(CrcCase{ascii("123456789"), 0, 9, 0x4B37},  // the standard check value
                                           CrcCase{{0xFA, 0x30}, 0, 2, 0x0443},        // identification request
                                           CrcCase{{0xFA, 0x1E, 0x50}, 0, 3, 0x6D58},  // F30 coefficient 80
                                           CrcCase{
                                               {0x00, 0xFA, 0x30, 0x00}, 1, 2, 0x0443},  // a window inside the buffer
                                           CrcCase{{0xFA, 0xB0, 0x02}, 0, 3, 0xF0A5},    // exception answer, code 2
                                           CrcCase{{0x12}, 0, 0, 0xFFFF},                // nothing covered
                                           CrcCase{{0x12}, 0, -3, 0xFFFF}));             // negative count

}  // namespace

#include <gtest/gtest.h>

#include "window/number_format.h"

namespace {

struct FixedCase {
    float value;  // a 32-bit real widened, as the readouts show them
    int decimals;
    const char *text;
};

class FormatFixedTest : public ::testing::TestWithParam<FixedCase> {
protected:
    void SetUp() override { setDecimalSeparator(QChar('.')); }
};

TEST_P(FormatFixedTest, ShowsExactlyNDecimals) {
    EXPECT_EQ(formatFixed(GetParam().value, GetParam().decimals), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Table, FormatFixedTest,
    ::testing::Values(FixedCase{0.0F, 5, "0.00000"}, FixedCase{1.0F, 5, "1.00000"}, FixedCase{10.0F, 1, "10.0"},
                      FixedCase{-20.0F, 1, "-20.0"}, FixedCase{0.1F, 5, "0.10000"}, FixedCase{0.000004F, 5, "0.00000"},
                      FixedCase{1.5F, 5, "1.50000"}, FixedCase{1.2345F, 3, "1.235"}, FixedCase{22.25F, 1, "22.3"},
                      FixedCase{-22.25F, 1, "-22.3"}, FixedCase{0.0012F, 4, "0.0012"}, FixedCase{9.9999F, 3, "10.000"},
                      FixedCase{0.0996F, 2, "0.10"}, FixedCase{0.006F, 2, "0.01"}, FixedCase{-0.0004F, 2, "0.00"},
                      FixedCase{750.062F, 5, "750.06201"}, FixedCase{100000.0F, 5, "100000.00000"},
                      // Ten significant digits first: the eleventh digit no longer counts.
                      FixedCase{123456.789F, 5, "123456.78910"}, FixedCase{3725.0F, 0, "3725"},
                      // More than ten integer digits: exponent notation.
                      FixedCase{1099511627776.0F, 2, "1.099511628E+12"}, FixedCase{-2.0e10F, 1, "-2E+10"}));

TEST(FormatFixed, UsesTheLocalesSeparator) {
    setDecimalSeparator(QChar(','));
    EXPECT_EQ(formatFixed(-20.5, 1), "-20,5");
    EXPECT_EQ(formatFixed(1.0e12, 2), "1E+12");
    EXPECT_EQ(formatFixed(1.5e12, 2), "1,5E+12");
    setDecimalSeparator(QChar('.'));
}

}  // namespace

namespace {

struct GeneralCase {
    double value;
    const char *text;
};

class FormatGeneralTest : public ::testing::TestWithParam<GeneralCase> {
protected:
    void SetUp() override { setDecimalSeparator(QChar('.')); }
};

TEST_P(FormatGeneralTest, ShowsUpToFifteenSignificantDigits) {
    EXPECT_EQ(formatGeneral15(GetParam().value), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(Table, FormatGeneralTest,
                         ::testing::Values(GeneralCase{0.1F, "0.100000001490116"}, GeneralCase{100000.0, "100000"},
                                           GeneralCase{1.5, "1.5"}, GeneralCase{-2.5, "-2.5"}, GeneralCase{0.0, "0"},
                                           GeneralCase{0.00001, "0.00001"}, GeneralCase{0.000001, "1E-6"},
                                           GeneralCase{0.0000015, "1.5E-6"},
                                           GeneralCase{123456789012345.0, "123456789012345"}, GeneralCase{1e15, "1E15"},
                                           GeneralCase{750.062F, "750.06201171875"},
                                           GeneralCase{1.0 / 3.0, "0.333333333333333"}));

struct ParseCase {
    QChar separator;
    const char *text;
    std::optional<double> value;
};

class ParseLocaleRealTest : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseLocaleRealTest, ReadsNumbersAsTyped) {
    setDecimalSeparator(GetParam().separator);
    EXPECT_EQ(parseLocaleReal(GetParam().text), GetParam().value);
    setDecimalSeparator(QChar('.'));
}

INSTANTIATE_TEST_SUITE_P(Table, ParseLocaleRealTest,
                         ::testing::Values(ParseCase{'.', "2.5", 2.5}, ParseCase{',', "2,5", 2.5},
                                           ParseCase{'.', "2,5", std::nullopt}, ParseCase{',', "2.5", std::nullopt},
                                           ParseCase{'.', " -1E-3 ", -0.001}, ParseCase{'.', "+4", 4.0},
                                           ParseCase{'.', ".5", 0.5}, ParseCase{'.', "5.", 5.0},
                                           ParseCase{'.', "", std::nullopt}, ParseCase{'.', "-", std::nullopt},
                                           ParseCase{'.', "E", std::nullopt}, ParseCase{'.', "1E", std::nullopt},
                                           ParseCase{'.', "1.2.3", std::nullopt}, ParseCase{'.', "1e999", std::nullopt},
                                           ParseCase{'.', "inf", std::nullopt}, ParseCase{'.', "0x10", std::nullopt}));

TEST(ParseLocaleSingle, RefusesWhatNoFiniteSingleHolds) {
    setDecimalSeparator(QChar('.'));
    EXPECT_EQ(parseLocaleSingle("3.4E38"), 3.4E38F);
    EXPECT_EQ(parseLocaleSingle("1E39"), std::nullopt);
    EXPECT_EQ(parseLocaleSingle("0.1"), 0.1F);
}

}  // namespace

/*
 * Checks how real numbers are turned into text and back: with a fixed number of decimals, with up
 * to fifteen significant digits, as typed by the user and as stored in a file. The decimal
 * separator is state shared by the whole process, so the tests set the one they need and put the
 * point back after using another. The C library's locale is shared in the same way and is restored
 * after each test that changes it.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <string>

#include "gauge/number_format.h"

namespace {

// The float keeps its rounding error when widened: 750.062F is really 750.06201171875 and shows as
// 750.06201 with five decimals.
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

// Fifteen integer digits still print in full, but 1e15 has sixteen and becomes 1E15; at the small
// end 0.00001 stays plain and 0.000001 becomes 1E-6. The exponent has no plus sign here, unlike
// the E+12 of formatFixed(). Leading zeros are not significant, so 0.1F shows fifteen digits after
// the point.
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

// Only the separator in force is accepted, so 2,5 is refused under a point. Blanks around the
// number, a sign and a missing digit on one side of the separator are allowed. Overflow, inf and
// hexadecimal text are refused, although strtod() would take the last two.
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
    // 1E39 fits a double but exceeds the largest float, about 3.4028E38, so the result is empty
    // and not infinity.
    EXPECT_EQ(parseLocaleSingle("1E39"), std::nullopt);
    EXPECT_EQ(parseLocaleSingle("0.1"), 0.1F);
}

// Qt sets the C library's locale from the environment; the formats must not follow it. A comma locale and one
// whose decimal point is two bytes in UTF-8 (U+066B).
class CLibraryLocaleTest : public ::testing::TestWithParam<const char *> {
protected:
    void SetUp() override {
        // Copied into a string at once, because the next setlocale() call may overwrite the text
        // behind the returned pointer.
        previous_ = std::setlocale(LC_ALL, nullptr);
        if (std::setlocale(LC_ALL, GetParam()) == nullptr) {
            // The skip leaves SetUp() and the test body does not run, but TearDown() does;
            // previous_ must therefore already be filled.
            GTEST_SKIP() << GetParam() << " is not installed (scripts/setup generates it)";
        }
        setDecimalSeparator(QChar('.'));
    }
    void TearDown() override { std::setlocale(LC_ALL, previous_.c_str()); }

private:
    std::string previous_;
};

TEST_P(CLibraryLocaleTest, FormatsIgnoreIt) {
    // The text is padded on the left to eight characters, and a longer number such as 12345.5000
    // is not cut. Under the German locale, printf() would write a comma here.
    EXPECT_EQ(formatShort(1.5), "  1.5000");
    EXPECT_EQ(formatShort(-0.0123), " -0.0123");
    EXPECT_EQ(formatShort(12345.5), "12345.5000");
    EXPECT_EQ(formatFixed(750.062F, 5), "750.06201");
    EXPECT_EQ(formatFixed(1099511627776.0F, 2), "1.099511628E+12");
    EXPECT_EQ(formatGeneral15(0.1F), "0.100000001490116");
    EXPECT_EQ(formatGeneral15(0.0000015), "1.5E-6");
    EXPECT_EQ(parseLocaleReal("2.5"), 2.5);
}

INSTANTIATE_TEST_SUITE_P(Locales, CLibraryLocaleTest, ::testing::Values("de_DE.UTF-8", "ps_AF.UTF-8"));

TEST(StoredReals, ReadUnderEitherSeparatorAndWriteOneByte) {
    for (const QChar separator : {QChar('.'), QChar(','), QChar(0x066B)}) {
        setDecimalSeparator(separator);
        EXPECT_EQ(parseStoredSingle("2,5"), 2.5F);
        EXPECT_EQ(parseStoredSingle("0.100000001490116"), 0.1F);
        // One separator of either kind is read, but a number with grouping has two and is refused.
        EXPECT_EQ(parseStoredSingle("1.234,5"), std::nullopt);
        EXPECT_EQ(parseStoredSingle("abc"), std::nullopt);
    }
    // The loop ends with U+066B in force, and this line and the next depend on that; another order
    // of the list would change what they test.
    EXPECT_EQ(parseStoredSingle(QString::fromUtf8("2\u066B5")), 2.5F);
    EXPECT_EQ(formatStoredGeneral15(2.5), "2.5");  // the Arabic separator is no byte of Windows-1252
    setDecimalSeparator(QChar(','));
    EXPECT_EQ(formatStoredGeneral15(2.5), "2,5");
    setDecimalSeparator(QChar('.'));
}

}  // namespace

// The command line of presvik-cli: what it accepts, what it refuses with status 1, and the port lists.
#include <gtest/gtest.h>

#include "cli/cli_options.h"

namespace {

struct PortListCase {
    const char *text;
    std::vector<int> ports;  // empty: refused
};

class PortListTest : public ::testing::TestWithParam<PortListCase> {};

TEST_P(PortListTest, ReadsNumbersAndRanges) {
    const std::optional<std::vector<int>> ports = parsePortList(QString::fromLatin1(GetParam().text));
    if (GetParam().ports.empty()) {
        EXPECT_FALSE(ports) << GetParam().text;
    } else {
        ASSERT_TRUE(ports) << GetParam().text;
        EXPECT_EQ(*ports, GetParam().ports);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, PortListTest,
                         ::testing::Values(PortListCase{"3", {3}}, PortListCase{"3,4,7-9", {3, 4, 7, 8, 9}},
                                           PortListCase{"9,7-9,3", {9, 7, 8, 3}}, PortListCase{"99", {99}},
                                           PortListCase{"1-1", {1}}, PortListCase{"0", {}}, PortListCase{"100", {}},
                                           PortListCase{"9-7", {}}, PortListCase{"3,", {}}, PortListCase{"-3", {}},
                                           PortListCase{"+3", {}}, PortListCase{"3 ,4", {}}, PortListCase{"COM3", {}},
                                           PortListCase{"", {}}));

QStringList words(const char *line) {
    return QString::fromLatin1(line).split(QChar(' '), Qt::SkipEmptyParts);
}

class UsageErrorTest : public ::testing::TestWithParam<const char *> {};

TEST_P(UsageErrorTest, IsRefused) {
    const ParsedCommandLine parsed = parseCommandLine(words(GetParam()));
    EXPECT_TRUE(std::holds_alternative<UsageError>(parsed)) << GetParam();
}

INSTANTIATE_TEST_SUITE_P(Table, UsageErrorTest,
                         ::testing::Values("", "frobnicate --sim 4", "--sim 4", "info", "info --sim 4 --port 3",
                                           "info --sim 13", "info --port 3-", "info --sim 4 --count 3", "ports --sim 4",
                                           "read-config --sim 4", "read-config --sim 4 -o", "write-config --sim 4",
                                           "write-config --sim 4 a.Tarn b.Tarn", "write-config --sim 4 a.Tarn --json",
                                           "leak-stop --sim 8", "monitor --sim 4 --count 0",
                                           "monitor --sim 4 --count 2 --duration 1", "monitor --sim 4 --duration -1",
                                           "adjust --sim 4", "adjust --sim 4 --factory --zero-actual 1",
                                           "adjust --sim 4 --zero-actual 0 --fs-actual 10 --zero-target 0",
                                           "info --sim 4 extra", "info --sim 4 --dry-run"));

TEST(CommandLine, TakesTheOptionsOfEachCommand) {
    const ParsedCommandLine parsed = parseCommandLine(
        words("monitor --port 3,5-6 --bluetooth --trace --json --duration 2.5 --csv m{port}.csv --settings s.ini"));
    ASSERT_TRUE(std::holds_alternative<CliOptions>(parsed));
    const CliOptions &o = std::get<CliOptions>(parsed);
    EXPECT_EQ(o.command, QStringLiteral("monitor"));
    EXPECT_EQ(o.ports, (std::vector<int>{3, 5, 6}));
    EXPECT_TRUE(o.bluetooth && o.trace && o.json);
    EXPECT_EQ(o.duration, 2.5);
    EXPECT_EQ(o.csvFile, QStringLiteral("m{port}.csv"));
    EXPECT_EQ(o.settings, QStringLiteral("s.ini"));

    const ParsedCommandLine optionsFirst = parseCommandLine(words("--sim 4 info --json"));
    ASSERT_TRUE(std::holds_alternative<CliOptions>(optionsFirst));
    EXPECT_EQ(std::get<CliOptions>(optionsFirst).command, QStringLiteral("info"));
    EXPECT_EQ(std::get<CliOptions>(optionsFirst).simType, 4);

    const ParsedCommandLine write =
        parseCommandLine(words("write-config --device /dev/ttyUSB0 a.Tarn --dry-run --json"));
    ASSERT_TRUE(std::holds_alternative<CliOptions>(write));
    EXPECT_TRUE(std::get<CliOptions>(write).dryRun);
    EXPECT_EQ(std::get<CliOptions>(write).arguments, QStringList{QStringLiteral("a.Tarn")});
}

TEST(CommandLine, HelpOfEveryCommandNamesTheExitStatuses) {
    for (const char *command :
         {"", "ports", "info", "read-config", "write-config", "monitor", "leak-stop", "adjust", "check"}) {
        const QString help = helpText(QString::fromLatin1(command));
        EXPECT_TRUE(help.startsWith(QStringLiteral("usage: presvik-cli"))) << command;
        EXPECT_TRUE(help.contains(QStringLiteral("5  reading back after a write found other values"))) << command;
    }
    const ParsedCommandLine parsed = parseCommandLine(words("write-config --help"));
    ASSERT_TRUE(std::holds_alternative<HelpRequest>(parsed));
    EXPECT_EQ(std::get<HelpRequest>(parsed).command, QStringLiteral("write-config"));
}

}  // namespace

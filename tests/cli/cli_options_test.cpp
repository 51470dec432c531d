// The command line of presvik-cli: what it accepts, what it refuses with status 1 and says, the port lists, and
// the help.
#include <gtest/gtest.h>

#include <QRegularExpression>

#include "cli/cli_options.h"

namespace {

struct PortListCase {
    const char *text;
    // An empty list can stand for refusal because no accepted text in the table yields zero ports.
    std::vector<int> ports;  // empty: refused
};

class PortListTest : public ::testing::TestWithParam<PortListCase> {};

TEST_P(PortListTest, ReadsNumbersAndRanges) {
    // parsePortList returns an optional, so refusal is a missing value and not an empty vector.
    const std::optional<std::vector<int>> ports = parsePortList(QString::fromLatin1(GetParam().text));
    if (GetParam().ports.empty()) {
        EXPECT_FALSE(ports) << GetParam().text;
    } else {
        // ASSERT stops the test here on a refusal; going on would dereference an empty optional.
        ASSERT_TRUE(ports) << GetParam().text;
        EXPECT_EQ(*ports, GetParam().ports);
    }
}

// The accepted numbers run up to 99, with 0 and 100 refused on either side. Order is kept and a
// repeated port stays at its first place: "9,7-9,3" gives 9, then 7 and 8 from the range, then 3.
// A range may hold one port (1-1) but may not run backwards. Signs, spaces, a trailing comma and a
// COM prefix are all refused.
INSTANTIATE_TEST_SUITE_P(Table, PortListTest,
                         ::testing::Values(PortListCase{"3", {3}}, PortListCase{"3,4,7-9", {3, 4, 7, 8, 9}},
                                           PortListCase{"9,7-9,3", {9, 7, 8, 3}}, PortListCase{"99", {99}},
                                           PortListCase{"1-1", {1}}, PortListCase{"0", {}}, PortListCase{"100", {}},
                                           PortListCase{"9-7", {}}, PortListCase{"3,", {}}, PortListCase{"-3", {}},
                                           PortListCase{"+3", {}}, PortListCase{"3 ,4", {}}, PortListCase{"COM3", {}},
                                           PortListCase{"", {}}));

// Splits at spaces only, with no quoting, so no argument in these tables can contain a space.
// Skipping empty parts turns "" into an empty list, which is a command line with no arguments at
// all.
QStringList words(const char *line) {
    return QString::fromLatin1(line).split(QChar(' '), Qt::SkipEmptyParts);
}

class UsageErrorTest : public ::testing::TestWithParam<const char *> {};

// Checks only that the line is refused, not why; the wording is pinned down by UsageMessageTest. A
// line that is wrong in two ways would still pass if one of the checks were lost, so a new case
// should break one rule.
TEST_P(UsageErrorTest, IsRefused) {
    const ParsedCommandLine parsed = parseCommandLine(words(GetParam()));
    EXPECT_TRUE(std::holds_alternative<UsageError>(parsed)) << GetParam();
}

// Among the rules here: a gauge command needs exactly one gauge, while ports and read-only
// listings such as history take none. An option of another command is refused, as --count is for
// info. For monitor, --count and --duration exclude each other, and adjust refuses three of its
// four point values as well as --factory mixed with one of them.
INSTANTIATE_TEST_SUITE_P(Table, UsageErrorTest,
                         ::testing::Values("", "frobnicate --sim 4", "--sim 4", "info", "info --sim 4 --port 3",
                                           "info --sim 13", "info --port 3-", "info --sim 4 --count 3", "ports --sim 4",
                                           "read-config --sim 4", "read-config --sim 4 -o", "write-config --sim 4",
                                           "write-config --sim 4 a.Tarn b.Tarn", "write-config --sim 4 a.Tarn --json",
                                           "leak-stop --sim 8", "monitor --sim 4 --count 0",
                                           "monitor --sim 4 --count 2 --duration 1", "monitor --sim 4 --duration -1",
                                           "adjust --sim 4", "adjust --sim 4 --factory --zero-actual 1",
                                           "adjust --sim 4 --zero-actual 0 --fs-actual 10 --zero-target 0",
                                           "info --sim 4 extra", "info --sim 4 --dry-run", "history", "history x12",
                                           "history 12 13", "records", "records frob", "records sync extra",
                                           "gauges a b", "gauges --port 3", "gauges --sim 4 --no-records",
                                           "info --sim 4 --records r.sqlite --no-records", "backups --no-records"));

TEST(CommandLine, TakesTheOptionsOfEachCommand) {
    // The port list is already expanded when parsing ends, 3,5-6 becoming 3, 5 and 6, but {port}
    // in the CSV name is kept as written.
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

    // Options may come before the command. The parser has to take 4 as the value of --sim here, or
    // it would read 4 as the command.
    const ParsedCommandLine optionsFirst = parseCommandLine(words("--sim 4 info --json"));
    ASSERT_TRUE(std::holds_alternative<CliOptions>(optionsFirst));
    EXPECT_EQ(std::get<CliOptions>(optionsFirst).command, QStringLiteral("info"));
    EXPECT_EQ(std::get<CliOptions>(optionsFirst).simType, 4);

    // The file name stands between options and still lands in arguments, which holds neither the
    // command nor any option value.
    const ParsedCommandLine write =
        parseCommandLine(words("write-config --device /dev/ttyUSB0 a.Tarn --dry-run --json"));
    ASSERT_TRUE(std::holds_alternative<CliOptions>(write));
    EXPECT_TRUE(std::get<CliOptions>(write).dryRun);
    EXPECT_EQ(std::get<CliOptions>(write).arguments, QStringList{QStringLiteral("a.Tarn")});
}

// Every option that takes a value takes it joined by '=' as well, the GNU way.
struct JoinedValueCase {
    const char *joined;
    const char *spaced;
};

class JoinedValueTest : public ::testing::TestWithParam<JoinedValueCase> {};

// Comparing the two parsed results with each other, not with listed values, makes any field that
// operator== covers count, so a case needs no expected fields of its own.
TEST_P(JoinedValueTest, ReadsAsTheSpacedForm) {
    const ParsedCommandLine joined = parseCommandLine(words(GetParam().joined));
    const ParsedCommandLine spaced = parseCommandLine(words(GetParam().spaced));
    // The streamed message is evaluated only when the assertion fails, so std::get<UsageError> is
    // not reached for a line that parsed.
    ASSERT_TRUE(std::holds_alternative<CliOptions>(joined)) << std::get<UsageError>(joined).message.toStdString();
    ASSERT_TRUE(std::holds_alternative<CliOptions>(spaced));
    EXPECT_EQ(std::get<CliOptions>(joined), std::get<CliOptions>(spaced)) << GetParam().joined;
}

// Only the first '=' separates name from value: --csv=a=b.csv gives a=b.csv. Negative numbers such
// as -0.1 must be read as values in both forms, not as options. The read-config case also shows
// that -o and --output set the same field.
INSTANTIATE_TEST_SUITE_P(
    Table, JoinedValueTest,
    ::testing::Values(
        JoinedValueCase{"monitor --port=3,5-6 --count=2 --csv=m{port}.csv --settings=s.ini",
                        "monitor --port 3,5-6 --count 2 --csv m{port}.csv --settings s.ini"},
        JoinedValueCase{"monitor --sim=4 --duration=2.5 --csv=a=b.csv", "monitor --sim 4 --duration 2.5 --csv a=b.csv"},
        JoinedValueCase{"read-config --device=/dev/ttyUSB0 --output=a.Tarn",
                        "read-config --device /dev/ttyUSB0 -o a.Tarn"},
        JoinedValueCase{"--sim=4 write-config a.Tarn --backups=dir", "write-config --sim 4 a.Tarn --backups dir"},
        JoinedValueCase{"adjust --sim=4 --zero-actual=-0.1 --fs-actual=10.2 --zero-target=0 --fs-target=10",
                        "adjust --sim 4 --zero-actual -0.1 --fs-actual 10.2 --zero-target 0 --fs-target 10"}));

// What a wrong command line is told, word for word.
struct UsageMessageCase {
    const char *line;
    const char *message;
};

class UsageMessageTest : public ::testing::TestWithParam<UsageMessageCase> {};

// The whole message is compared, so any change of wording, quotes or punctuation in the parser
// must be repeated in the table.
TEST_P(UsageMessageTest, SaysWhatIsWrong) {
    const ParsedCommandLine parsed = parseCommandLine(words(GetParam().line));
    ASSERT_TRUE(std::holds_alternative<UsageError>(parsed)) << GetParam().line;
    EXPECT_EQ(std::get<UsageError>(parsed).message.toStdString(), GetParam().message);
}

// Lists the commands in the order the parser prints them; adding, removing or reordering one
// changes this text.
constexpr const char *kMissingCommand =
    "a command is missing; the commands are ports, check, info, read-config, write-config, monitor, leak-stop, "
    "adjust, calibrate, backups, gauges, history, records, standards, certificate and lab";

// Several cases fix which complaint comes first. "--port 99" alone reports the missing command,
// and "info --port 99 --sim 4" reports two gauges, though 99 is no valid port in either. A
// suggestion appears only for a near miss: inf leads to info, but frobnicate and --verbose get
// none. For --ouput=x the name is matched without its value.
INSTANTIATE_TEST_SUITE_P(
    Table, UsageMessageTest,
    ::testing::Values(
        UsageMessageCase{"", kMissingCommand}, UsageMessageCase{"--port 99", kMissingCommand},
        UsageMessageCase{"inf --sim 4", "unknown command \"inf\"; did you mean \"info\"?"},
        UsageMessageCase{"--sim 4 moniter", "unknown command \"moniter\"; did you mean \"monitor\"?"},
        UsageMessageCase{"frobnicate --sim 4", "unknown command \"frobnicate\""},
        UsageMessageCase{"info --sim 4 --jsno", "info has no option --jsno; did you mean --json?"},
        UsageMessageCase{"info --prot 3", "info has no option --prot; did you mean --port?"},
        UsageMessageCase{"read-config --sim 4 --ouput=x", "read-config has no option --ouput; did you mean --output?"},
        UsageMessageCase{"write-config --sim 4 a.Tarn --dryrun",
                         "write-config has no option --dryrun; did you mean --dry-run?"},
        UsageMessageCase{"info --sim 4 --verbose", "info has no option --verbose"},
        UsageMessageCase{"info --sim 4 --count 3", "info has no option --count"},
        UsageMessageCase{"info --port 99 --sim 4",
                         "two gauges were given (--port and --sim): name one with --port, --device or --sim"},
        UsageMessageCase{"info --port 3 --device /dev/ttyS0 --sim 4",
                         "three gauges were given (--port, --device and --sim): name one with --port, --device or "
                         "--sim"},
        UsageMessageCase{"info --sim=4 --json=yes", "--json takes no value"},
        UsageMessageCase{"monitor --sim 4 --count", "--count needs a value"},
        UsageMessageCase{"monitor --sim 4 --count=0", "--count takes a whole number above 0, not \"0\""}));

// A command's help: its usage, its own options, then the common ones and the exit statuses in brief. The
// program's help tells the common options and the exit statuses in full.
TEST(CommandLine, HelpOfACommandTellsItsOwnOptionsFirst) {
    // Matches long options only and stops at a space, an '=' or a bracket, so the captured text is
    // the bare name. Short forms such as -o are not checked.
    static const QRegularExpression kOption(QStringLiteral("--[a-z-]+"));
    for (const char *command : {"ports", "check", "info", "read-config", "write-config", "monitor", "leak-stop",
                                "adjust", "calibrate", "backups", "gauges", "history", "records"}) {
        const QString help = helpText(QString::fromLatin1(command));
        EXPECT_TRUE(help.startsWith(QStringLiteral("usage: presvik-cli %1").arg(command))) << command;
        // A command's help carries the brief status line, and the next check makes sure the full
        // list has not slipped in.
        const qsizetype exitStatus = help.indexOf(QStringLiteral("Exit status: 0 done, 1 usage"));
        EXPECT_GT(exitStatus, 0) << command;
        EXPECT_FALSE(help.contains(QStringLiteral("5  reading back after a write found other values"))) << command;
        // Every option of the usage lines is explained under "Options:", before the common part.
        const QString usage = help.section(QChar('\n'), 0, 1);
        // indexOf gives -1 when the heading is absent. The loop below accepts that for the common
        // part, but a usage line that names an option must have an "Options:" section.
        const qsizetype own = help.indexOf(QStringLiteral("\nOptions:\n"));
        const qsizetype common = help.indexOf(QStringLiteral("\nGAUGE (one of)"));
        for (const QRegularExpressionMatch &m : kOption.globalMatch(usage)) {
            // The line break and two spaces demand that the option opens its own entry; a mention
            // in the middle of another explanation does not count.
            const qsizetype explained = help.indexOf(QStringLiteral("\n  ") + m.captured(), own);
            EXPECT_TRUE(own > 0 && explained > own && (common < 0 || explained < common))
                << command << " " << m.captured().toStdString();
        }
    }
    // An empty command name asks for the help of the whole program.
    const QString program = helpText(QString());
    EXPECT_TRUE(program.contains(QStringLiteral("5  reading back after a write found other values")));
    EXPECT_TRUE(program.contains(QStringLiteral("--port 3 or --port=3")));
    // Asking for help wins over missing arguments: write-config has neither a gauge nor a file
    // here, yet the result is a HelpRequest that remembers the command.
    const ParsedCommandLine parsed = parseCommandLine(words("write-config --help"));
    ASSERT_TRUE(std::holds_alternative<HelpRequest>(parsed));
    EXPECT_EQ(std::get<HelpRequest>(parsed).command, QStringLiteral("write-config"));
}

}  // namespace

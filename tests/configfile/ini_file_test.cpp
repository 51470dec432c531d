/*
 * Checks IniFile first in memory and then on disk. The in-memory tests parse bytes with fromBytes,
 * look values up or change them with writeString, and compare toBytes with the exact expected
 * text. They pin down that names are matched without regard to case or outer blanks, that the
 * first of several duplicates counts, and that lines which are not understood survive a rewrite.
 * The tests on disk give each case a folder of its own and look at the target's bytes, its mode
 * and the folder's entries after a save. A failed save has to leave the old content in place and
 * no temporary file beside it.
 */
#include "configfile/ini_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <optional>
#include <random>
#include <string>
#include <system_error>
#include <vector>

#if defined(__unix__)
#include <sys/wait.h>
#include <unistd.h>

#include "tests/support/unprivileged_scope.h"
#endif

using namespace std::string_literals;
namespace fs = std::filesystem;

namespace {

// The degree sign in Windows-1252; kept apart because "\xB0C" would be read as one hex escape.
const std::string kDegree = "\xB0";

// One line ending of each kind, a final line without ending, duplicates, a comment holding '=', a nameless key
// and bytes above 0x7F.
const std::string kSample =
    "top=before any section\r\n"
    "[Gauge]\n"
    "Unit = mbar \r\n"
    "unit=psi\n"
    "\tAddress\t=\t 7\t\r"
    "Quoted=\"  padded  \"\n"
    "Single=' x '\n"
    "Mixed=\"abc'\n"
    "Lone=\"\n"
    "Empty=\"\"\n"
    "Blank=\n"
    "Eq=a=b\n"
    "; Hidden=comment\n"
    "Degree=20\xB0 C\n"
    "=nameless\n"
    "  [ Serial ] trailing text\r\n"
    "Port=COM1\n"
    "[gauge]\n"
    "Unit=bar\n"
    "Later=only in the duplicate\n"
    "[Open\n"
    "k=v";

TEST(IniFileTest, ReadsValues) {
    struct Case {
        std::string section;
        std::string key;
        std::optional<std::string> expected;
    };
    // One matching pair of outer quotes is taken off, and the blanks inside it are kept. Unlike
    // quotes, as in Mixed, or a single one, as in Lone, stay part of the value.
    const Case cases[] = {
        {"Gauge", "Unit", "mbar"},  // trimmed, first of the duplicates
        {"GAUGE", "uNiT", "mbar"},
        {" gauge\t", "\tunit ", "mbar"},  // lookup names are trimmed like the file's
        {"Gauge", "Address", "7"},        // tabs trimmed; the line ends in a lone CR
        {"Gauge", "Quoted", "  padded  "},
        {"Gauge", "Single", " x "},
        {"Gauge", "Mixed", "\"abc'"},
        {"Gauge", "Lone", "\""},
        {"Gauge", "Empty", ""},
        {"Gauge", "Blank", ""},
        {"Gauge", "Eq", "a=b"},
        {"Gauge", "Degree", "20\xB0 C"},
        {"Gauge", "Hidden", std::nullopt},
        {"Gauge", "; Hidden", std::nullopt},
        {"Gauge", "", std::nullopt},
        {"Gauge", "top", std::nullopt},
        {"", "top", std::nullopt},
        {"Serial", "Port", "COM1"},
        {"Gauge", "Later", std::nullopt},  // only the first of duplicated sections counts
        {"Open", "k", "v"},                // header without ']', last line without ending
        {"Gauge", "Missing", std::nullopt},
        {"Missing", "Unit", std::nullopt},
    };
    const IniFile ini = IniFile::fromBytes(kSample);
    for (const Case &c : cases) {
        SCOPED_TRACE("[" + c.section + "] " + c.key);
        EXPECT_EQ(ini.value(c.section, c.key), c.expected);
        // Only an absent key gives the fallback. Blank= is present with an empty value, so
        // readString returns the empty string for it.
        EXPECT_EQ(ini.readString(c.section, c.key, "fallback"), c.expected.value_or("fallback"));
    }
}

TEST(IniFileTest, CutsValuesTo2047Bytes) {
    struct Case {
        std::string raw;
        std::string expected;
    };
    // The limit applies after blanks and quotes are taken off: 2047 bytes within quotes are 2049
    // in the file and still come back whole.
    const Case cases[] = {
        {std::string(2047, 'a'), std::string(2047, 'a')},
        {std::string(2048, 'b'), std::string(2047, 'b')},
        {" \t" + std::string(5000, 'c') + "\t ", std::string(2047, 'c')},
        {"\"" + std::string(2047, 'd') + "\"", std::string(2047, 'd')},
        {"'" + std::string(3000, 'e') + "'", std::string(2047, 'e')},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.raw.size());
        const IniFile ini = IniFile::fromBytes("[s]\nk=" + c.raw + "\n");
        EXPECT_EQ(ini.value("s", "k"), c.expected);
    }
}

TEST(IniFileTest, ListsKeysInFileOrder) {
    const IniFile ini = IniFile::fromBytes(
        "k0=before\n"
        "[S]\n"
        "b=1\n"
        ";c=2\n"
        "A=3\n"
        "B=4\n"
        "=5\n"
        "not a key\n"
        " a\t=6\n"
        "Z\xB0=7\n"
        "[Empty]\n"
        "; nothing\n"
        "[s]\n"
        "later=8\n");
    // B=4 repeats b and the indented a repeats A, so each is listed once, in the spelling and at
    // the place of its first line. Lines without a name or without '=' are no keys, and the second
    // [s] adds nothing.
    EXPECT_EQ(ini.keys("s"), (std::vector<std::string>{"b", "A", "Z\xB0"}));
    EXPECT_TRUE(ini.keys("Empty").empty());
    // An empty section and a missing one give the same empty list, so keys() cannot tell them
    // apart.
    EXPECT_TRUE(ini.keys("Missing").empty());
}

TEST(IniFileTest, WritesValues) {
    struct Case {
        const char *name;
        std::string before;
        std::string section;
        std::string key;
        std::string value;
        std::string after;
        // Not always the value written: quotes are stored as given but come off when read, and
        // line breaks have become blanks. It is nullopt where nothing was written.
        std::optional<std::string> readBack;
    };
    // A new key goes behind the last line that holds a key, so comments and blank lines at the end
    // of a section stay after it: New lands after y=2 and before the empty line. A new section
    // gets an empty line in front unless the document is empty or already ends with one.
    const Case cases[] = {
        {"replaces in place, keeping every other line and the key's spelling",
         "; header comment\n"
         "junk without equals\r\n"
         "[Gauge]\n"
         "  ; indented comment = with equals\n"
         "\tUNIT = mbar ; old\r"
         "odd \xB0 line\n"
         "Rate=2",
         "gauge", "unit", "psi",
         "; header comment\r\n"
         "junk without equals\r\n"
         "[Gauge]\r\n"
         "  ; indented comment = with equals\r\n"
         "UNIT=psi\r\n"
         "odd \xB0 line\r\n"
         "Rate=2\r\n",
         "psi"},
        {"replaces only the first duplicate", "[A]\nk=1\nK=2\n[a]\nk=3\n", "a", "k", "9",
         "[A]\r\nk=9\r\nK=2\r\n[a]\r\nk=3\r\n", "9"},
        {"adds a key after the section's last key line", "[A]\nx=1\n; note\ny=2\n\n; trailing\n[B]\nz=3\n", "A", "New",
         "v", "[A]\r\nx=1\r\n; note\r\ny=2\r\nNew=v\r\n\r\n; trailing\r\n[B]\r\nz=3\r\n", "v"},
        {"adds a key right after a header without key lines", "[A]\n; only a comment\n\n[B]\n", "a", "k", "v",
         "[A]\r\nk=v\r\n; only a comment\r\n\r\n[B]\r\n", "v"},
        {"adds a key to the first of duplicated sections", "[A]\nx=1\n[B]\n[a]\ny=2\n", "a", "y", "3",
         "[A]\r\nx=1\r\ny=3\r\n[B]\r\n[a]\r\ny=2\r\n", "3"},
        {"leaves keys before any section alone", "k=1\n", "A", "k", "2", "k=1\r\n\r\n[A]\r\nk=2\r\n", "2"},
        {"appends a section to an empty document", "", "New Section", "Key", "v", "[New Section]\r\nKey=v\r\n", "v"},
        {"appends a section after a final empty line", "[A]\nx=1\n\n", "B", "k", "v",
         "[A]\r\nx=1\r\n\r\n[B]\r\nk=v\r\n", "v"},
        {"appends a section after a line without ending", "[A]\nx=1", "B", "k", "v", "[A]\r\nx=1\r\n\r\n[B]\r\nk=v\r\n",
         "v"},
        {"keeps bytes above 0x7F", "[A]\nT=1" + kDegree + "\n", "A", "U", "-5" + kDegree + "C",
         "[A]\r\nT=1" + kDegree + "\r\nU=-5" + kDegree + "C\r\n", "-5" + kDegree + "C"},
        {"turns line breaks in a value into blanks", "[A]\nk=1\n", "A", "k", "x\r\n[Evil]\rk=2\ny",
         "[A]\r\nk=x  [Evil] k=2 y\r\n", "x  [Evil] k=2 y"},
        {"turns line breaks in names into blanks and trims them", "", " New\r\nSec ", " k\n ", "v",
         "[New  Sec]\r\nk=v\r\n", "v"},
        {"ignores an empty key name", "[A]\n", "A", " ", "v", "[A]\r\n", std::nullopt},
        {"writes quotes as given", "[A]\n", "A", "q", "\"two words\"", "[A]\r\nq=\"two words\"\r\n", "two words"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        IniFile ini = IniFile::fromBytes(c.before);
        ini.writeString(c.section, c.key, c.value);
        EXPECT_EQ(ini.toBytes(), c.after);
        // Looked up with the names exactly as they were passed to writeString, so the lookup has
        // to clean them in the same way: a name with outer blanks or a line break still finds its
        // line.
        EXPECT_EQ(ini.value(c.section, c.key), c.readBack);
        // Parsing the result and writing it again must change nothing, so repeated saves do not
        // let blank lines or endings pile up.
        EXPECT_EQ(IniFile::fromBytes(ini.toBytes()).toBytes(), c.after);
    }
}

TEST(IniFileTest, WritesEveryLineWithCrLf) {
    struct Case {
        std::string bytes;
        std::string expected;
    };
    // Each ending comes out as CR LF, and a last line without one receives it. In x CR CR LF the
    // first CR ends the x line and the CR LF ends an empty one, which makes two lines.
    const Case cases[] = {
        {"", ""},
        {"a", "a\r\n"},
        {"a\nb\r\nc\rd", "a\r\nb\r\nc\r\nd\r\n"},
        {"\r\n\n\r", "\r\n\r\n\r\n"},  // CR LF is one ending
        {"\n\r", "\r\n\r\n"},          // LF CR is two
        {"x\r\r\n", "x\r\n\r\n"},
        {"[A]\nk=\xB0\0z\n "s, "[A]\r\nk=\xB0\0z\r\n \r\n"s},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.bytes));
        EXPECT_EQ(IniFile::fromBytes(c.bytes).toBytes(), c.expected);
    }
    EXPECT_EQ(IniFile().toBytes(), "");
}

TEST(IniFileTest, KeepsArbitraryBytes) {
    std::string bytes;
    // The fixed seed gives the same bytes in every run, so a failure can be repeated.
    std::mt19937 random(1234);
    for (int i = 0; i < 200000; ++i)
        bytes += static_cast<char>(random() % 256);
    // The leading line break ends whatever line the random bytes stopped in, so that [s] starts a
    // line of its own and is read as a header.
    bytes += "\n[s]\nk=\0\xFF\xB0\n"s;

    const IniFile ini = IniFile::fromBytes(bytes);
    const std::string out = ini.toBytes();
    const auto withoutBreaks = [](std::string text) {
        text.erase(std::remove_if(text.begin(), text.end(), [](char c) { return c == '\r' || c == '\n'; }), text.end());
        return text;
    };
    // Line endings are rewritten as CR LF, so they are left out on both sides; every other byte
    // must come through in its order.
    EXPECT_EQ(withoutBreaks(out), withoutBreaks(bytes));
    EXPECT_EQ(IniFile::fromBytes(out).toBytes(), out);
    EXPECT_EQ(ini.value("s", "k"), "\0\xFF\xB0"s);
}

TEST(IniFileTest, ReadsAndKeepsAUtf8ByteOrderMark) {
    // As an editor that saves UTF-8 writes the file: the mark is no part of the first section's header.
    IniFile ini = IniFile::fromBytes("\xEF\xBB\xBF[Configuration]\r\nPort=3\r\n");
    EXPECT_EQ(ini.value("Configuration", "Port"), "3");
    ini.writeString("Configuration", "Speicherpfad", "/home/a");
    EXPECT_EQ(ini.toBytes(), "\xEF\xBB\xBF[Configuration]\r\nPort=3\r\nSpeicherpfad=/home/a\r\n");

    // Only a leading mark counts; elsewhere the bytes are data.
    const IniFile inside = IniFile::fromBytes("[a]\r\nk=\xEF\xBB\xBFv\r\n");
    EXPECT_EQ(inside.value("a", "k"), "\xEF\xBB\xBFv");
    EXPECT_EQ(inside.toBytes(), "[a]\r\nk=\xEF\xBB\xBFv\r\n");
}

TEST(IniFileTest, HandlesLargeInputsInLinearTime) {
    // A quadratic parse, lookup or key listing would not finish these in any reasonable time.
    const std::string hugeLine(8 << 20, '[');
    // The input is a single line without an ending, so the output is longer by exactly the two
    // bytes of the CR LF added to it.
    EXPECT_EQ(IniFile::fromBytes(hugeLine).toBytes().size(), hugeLine.size() + 2);
    EXPECT_EQ(IniFile::fromBytes("[s]\nk=" + std::string(8 << 20, 'v')).value("s", "k"), std::string(2047, 'v'));

    constexpr int count = 200000;
    std::string manyKeys = "[s]\n";
    for (int i = 0; i < count; ++i)
        manyKeys += "k" + std::to_string(i) + "=" + std::to_string(i) + "\n";
    IniFile ini = IniFile::fromBytes(manyKeys + "; end\n");
    EXPECT_EQ(ini.keys("S").size(), static_cast<std::size_t>(count));
    // Asks for the last key, and in the other case, so the lookup has to pass all 200000 lines and
    // fold case on the way.
    EXPECT_EQ(ini.value("s", "K" + std::to_string(count - 1)), std::to_string(count - 1));
    ini.writeString("s", "new", "1");
    const std::string bytes = ini.toBytes();
    // The new key belongs between the last key line and the closing comment, so this tail checks
    // the place of insertion without comparing the whole output.
    const std::string tail = "k199999=199999\r\nnew=1\r\n; end\r\n";
    ASSERT_GE(bytes.size(), tail.size());
    EXPECT_EQ(bytes.substr(bytes.size() - tail.size()), tail);

    std::string manySections;
    for (int i = 0; i < count; ++i)
        manySections += "[s]\n";
    IniFile sections = IniFile::fromBytes(manySections);
    sections.writeString("S", "x", "1");
    // The first 15 bytes are three lines of five bytes each: the first header, the new key and the
    // second header. The key thus went into the first of the 200000 equal sections.
    EXPECT_EQ(sections.toBytes().substr(0, 15), "[s]\r\nx=1\r\n[s]\r\n");
}

class IniFileSaveTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The test's name and a random number keep runs at the same time apart. create_directory
        // returns false for a folder that already exists, so a leftover is never reused.
        dir_ = fs::temp_directory_path() /
               ("presvik_ini_test_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) +
                "_" + std::to_string(std::random_device()()));
        ASSERT_TRUE(fs::create_directory(dir_));
    }

    void TearDown() override {
        std::error_code ec;
        // One test takes away the right to write in this folder, and without that right its
        // entries could not be deleted. The error code keeps a failed clean-up from throwing.
        fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(dir_, ec);
    }

    // Sorted, because a directory iterator promises no order and the tests compare whole lists. A
    // forgotten temporary file shows up here as an extra name.
    std::vector<std::string> entries() const {
        std::vector<std::string> names;
        for (const fs::directory_entry &entry : fs::directory_iterator(dir_))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    // Binary mode keeps the line endings as they are on disk. A file that cannot be opened gives
    // an empty string, the same as an empty file.
    static std::string readAll(const fs::path &path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    static void writeAll(const fs::path &path, const std::string &bytes) {
        // The stream is a temporary object, so the file is flushed and closed at the end of this
        // statement, before the test goes on to use it.
        std::ofstream(path, std::ios::binary) << bytes;
    }

    fs::path dir_;
};

TEST_F(IniFileSaveTest, SavesAndLoadsBack) {
    const fs::path target = dir_ / "settings.ini";
    writeAll(target, "old content\n");

    IniFile ini = IniFile::fromBytes("; settings\n[Port]\nName=COM3\n");
    ini.writeString("Display", "Unit", kDegree + "C");
    ASSERT_TRUE(ini.save(target));

    EXPECT_EQ(readAll(target), "; settings\r\n[Port]\r\nName=COM3\r\n\r\n[Display]\r\nUnit=" + kDegree + "C\r\n");
    const std::optional<IniFile> loaded = IniFile::load(target);
    ASSERT_TRUE(loaded.has_value());
    EXPECT_EQ(loaded->toBytes(), ini.toBytes());
    // The target alone remains, so a successful save cleans up any file it wrote on the way.
    EXPECT_EQ(entries(), std::vector<std::string>{"settings.ini"});
}

TEST_F(IniFileSaveTest, KeepsTheTargetsPermissions) {
    const fs::path target = dir_ / "settings.ini";
    writeAll(target, "old\n");
    // Not what any usual umask produces for a new file.
    const fs::perms perms = fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read;
    fs::permissions(target, perms, fs::perm_options::replace);

    ASSERT_TRUE(IniFile::fromBytes("[a]\nb=c\n").save(target));
    // The mode set above is 0604. A save that puts a newly created file in the target's place has
    // to carry this mode over, or the file would get what the umask allows.
    EXPECT_EQ(fs::status(target).permissions(), perms);
    EXPECT_EQ(readAll(target), "[a]\r\nb=c\r\n");
}

TEST_F(IniFileSaveTest, FailsIntoAMissingFolder) {
    // save() does not create missing folders. It reports failure, and the empty listing shows that
    // nothing was left in the parent folder either.
    EXPECT_FALSE(IniFile::fromBytes("[a]\nb=c\n").save(dir_ / "missing" / "settings.ini"));
    EXPECT_TRUE(entries().empty());
}

TEST_F(IniFileSaveTest, FailsOverAFolderAndRemovesTheTemporaryFile) {
    const fs::path target = dir_ / "settings.ini";
    ASSERT_TRUE(fs::create_directory(target));
    // Gives the folder content, so the checks below would notice if the save had emptied or
    // replaced it.
    writeAll(target / "inside.txt", "kept");

    EXPECT_FALSE(IniFile::fromBytes("[a]\nb=c\n").save(target));
    EXPECT_TRUE(fs::is_directory(target));
    EXPECT_EQ(readAll(target / "inside.txt"), "kept");
    EXPECT_EQ(entries(), std::vector<std::string>{"settings.ini"});
}

TEST_F(IniFileSaveTest, FailsInAReadOnlyFolderAndKeepsTheOldFile) {
    const fs::path target = dir_ / "settings.ini";
    writeAll(target, "[old]\nk=1\n");
    // Mode 0555: the folder can still be listed and entered, but no file can be created, renamed
    // or removed in it.
    fs::permissions(dir_,
                    fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read | fs::perms::group_exec |
                        fs::perms::others_read | fs::perms::others_exec,
                    fs::perm_options::replace);

    bool saved = false;
    {
#if defined(__unix__)
        UnprivilegedScope unprivileged;
#endif
        const fs::path probe = dir_ / "probe";
        // Tries whether the mode really holds, since some users or file systems can write all the
        // same. Opening the stream creates the file, so it is removed before the test is skipped.
        if (std::ofstream(probe).is_open()) {
            std::error_code ec;
            fs::remove(probe, ec);
            GTEST_SKIP() << "the read-only folder is still writable for this user";
        }
        saved = IniFile::fromBytes("[new]\nk=2\n").save(target);
    }
    EXPECT_FALSE(saved);
    EXPECT_EQ(readAll(target), "[old]\nk=1\n");
    EXPECT_EQ(entries(), std::vector<std::string>{"settings.ini"});
}

TEST_F(IniFileSaveTest, LoadGivesNulloptForWhatCannotBeRead) {
    EXPECT_FALSE(IniFile::load(dir_ / "missing.ini").has_value());
    // A folder exists but is no readable document, so load() gives nullopt for it as it does for a
    // missing file.
    EXPECT_FALSE(IniFile::load(dir_).has_value());

    writeAll(dir_ / "empty.ini", "");
    const std::optional<IniFile> empty = IniFile::load(dir_ / "empty.ini");
    // An empty file is a valid document without lines and must not be taken for a failed load.
    ASSERT_TRUE(empty.has_value());
    EXPECT_EQ(empty->toBytes(), "");
}

#if defined(__unix__)
// A missing file gives an empty document to start from, while one that exists but cannot be read
// gives nullopt. A caller can thus avoid replacing settings that it never saw.
TEST_F(IniFileSaveTest, LoadForUpdateTellsAMissingFileFromOneThatCannotBeRead) {
    const std::optional<IniFile> missing = IniFile::loadForUpdate(dir_ / "missing.ini");
    ASSERT_TRUE(missing.has_value());
    EXPECT_EQ(missing->toBytes(), "");
    EXPECT_FALSE(IniFile::loadForUpdate(dir_).has_value());

    // A file nobody but root may read, in a folder everyone may write.
    const fs::path target = dir_ / "settings.ini";
    writeAll(target, "[Ports]\nCOM7=/dev/ttyUSB0\n");
    fs::permissions(target, fs::perms::none, fs::perm_options::replace);
    fs::permissions(dir_, fs::perms::all, fs::perm_options::replace);
    // Needed because root can read a file even with mode 0. It lasts to the end of the test, so
    // both checks below run without root's rights.
    UnprivilegedScope unprivileged;
    EXPECT_FALSE(IniFile::loadForUpdate(target).has_value());
    // The folder and the rights are the same as for the refused file; only the absence of the file
    // makes the difference.
    EXPECT_TRUE(IniFile::loadForUpdate(dir_ / "other.ini").has_value());
}

TEST_F(IniFileSaveTest, WriteProtectedFileIsNotReplaced) {
    const fs::path target = dir_ / "a.Tarn";
    writeAll(target, "[Configuration]\nFaktor1=2\n");
    fs::permissions(target, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read,
                    fs::perm_options::replace);
    fs::permissions(dir_, fs::perms::all, fs::perm_options::replace);  // the rename alone would succeed
    // Starts as the wrong answer, so the check below can pass only through what save() returned.
    bool saved = true;
    {
        UnprivilegedScope unprivileged;
        saved = IniFile::fromBytes("[Configuration]\nFaktor1=3\n").save(target);
    }
    EXPECT_FALSE(saved);
    // The bare line feeds matter as well: a rewritten file would have CR LF, so the bytes show
    // that the file was not touched at all.
    EXPECT_EQ(readAll(target), "[Configuration]\nFaktor1=2\n");
    EXPECT_EQ(entries(), std::vector<std::string>{"a.Tarn"});
}

TEST_F(IniFileSaveTest, SavesThroughASymbolicLinkAndKeepsTheMode) {
    fs::create_directory(dir_ / "real");
    const fs::path real = dir_ / "real" / "settings.ini";
    writeAll(real, "[a]\nb=old\n");
    const fs::perms perms = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read;
    fs::permissions(real, perms, fs::perm_options::replace);
    const fs::path link = dir_ / "settings.ini";
    // The link's target is relative and is resolved from the folder that holds the link, not from
    // the working directory. save() has to follow it in that way.
    fs::create_symlink(fs::path("real") / "settings.ini", link);

    ASSERT_TRUE(IniFile::fromBytes("[a]\nb=new\n").save(link));
    EXPECT_TRUE(fs::is_symlink(link));
    // The link must still hold the same relative path: the new bytes go to the file it names, and
    // the link itself is not replaced or rewritten.
    EXPECT_EQ(fs::read_symlink(link), fs::path("real") / "settings.ini");
    EXPECT_EQ(readAll(real), "[a]\r\nb=new\r\n");
    EXPECT_EQ(fs::status(real).permissions(), perms);
    // No temporary file may remain beside the link. The two names are the folder and the link
    // itself.
    EXPECT_EQ(entries(), (std::vector<std::string>{"real", "settings.ini"}));

    // A link to a file that does not exist yet creates the file, not a file in the link's place.
    const fs::path dangling = dir_ / "new.ini";
    fs::create_symlink(fs::path("real") / "new.ini", dangling);
    ASSERT_TRUE(IniFile::fromBytes("[n]\nk=1\n").save(dangling));
    EXPECT_TRUE(fs::is_symlink(dangling));
    EXPECT_EQ(readAll(dir_ / "real" / "new.ini"), "[n]\r\nk=1\r\n");
}

TEST_F(IniFileSaveTest, RemovesTemporariesOfSavesThatDidNotFinish) {
    // A process id that runs no more: a child that has ended.
    const pid_t child = ::fork();
    // The child leaves through _exit, which skips the exit handlers and stream buffers it
    // inherited from the test program.
    if (child == 0) {
        ::_exit(0);
    }
    ASSERT_GT(child, 0);
    ::waitpid(child, nullptr, 0);
    // A temporary file's name is the target's name, .tmp, a process id, a dash and a number. With
    // the id of an ended process, it belongs to a save that can no longer finish.
    const std::string dead = "settings.ini.tmp" + std::to_string(child) + "-4";
    // The parent of the test program serves as a process that is still running while the save
    // looks for leftovers.
    const std::string alive = "settings.ini.tmp" + std::to_string(::getppid()) + "-0";  // a save in progress
    // The last two must stay for other reasons: tmpnotes holds no process id, and x.ini.tmp1-1
    // belongs to another target.
    for (const std::string &name : {dead, alive, std::string("settings.ini.tmpnotes"), std::string("x.ini.tmp1-1")}) {
        writeAll(dir_ / name, "[half");
    }
    ASSERT_TRUE(IniFile::fromBytes("[a]\nb=c\n").save(dir_ / "settings.ini"));
    // Only the file of the ended process is gone. The expected names are in sorted order, as
    // entries() gives them: digits sort before letters, so the running process's file comes before
    // tmpnotes.
    EXPECT_EQ(entries(), (std::vector<std::string>{"settings.ini", alive, "settings.ini.tmpnotes", "x.ini.tmp1-1"}));
}
#endif

}  // namespace

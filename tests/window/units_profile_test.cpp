/*
 * Checks how the units page follows the device type, in three layers. ApplyUnitsProfile is called
 * directly and its captions, enabled controls and tabs are compared with a table; the character
 * alphabets are tested as plain functions between bytes and list positions; and whole Reads of a
 * simulated gauge show how its index bytes and coefficients end up in the controls. In the Read
 * tests the gauge's model is changed first, because the page sees a change only with the next
 * read().
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QTabWidget>

#include "gauge/user_char_sets.h"
#include "tests/support/form_fixture.h"

namespace {

// Each column string holds the eight captions of one column joined by '|', so it has seven
// separators, and a box without a caption leaves an empty place between them.
struct ProfileCase {
    int type;
    const char *column1;
    const char *column2;
    const char *column3;
    std::uint32_t editable;  // the 24 boxes, bit i = box i in column order
    bool powerDown;
    int userUnits;  // editable user units 1..n
    bool leakTab;
    bool adjustTab;
};

const char *kStd = "Min|Reset|Off|Mano|Peak|Zero set|Zero res|Cont";
const char *kNoPeak = "Min|Reset|Off|Mano||Zero set|Zero res|Cont";
const char *kUnits = "bar|mbar/hPa|kPa|MPa|PSI|kpcm / User|User|";
const char *kExt = "bar|mbar|hPa|kPa|MPa|PSI|kp/cm2|cm H2O";
const char *kMore = "m H2O|in H2O|ft H2O|mm Hg|in Hg|User 1||";
const char *kEmpty = "|||||||";

class UnitsProfileTest : public FormFixture, public ::testing::WithParamInterface<ProfileCase> {};

TEST_P(UnitsProfileTest, SetsCaptionsEditableControlsAndTabs) {
    const ProfileCase &c = GetParam();
    TForm1 &f = form();
    // Type 12 disables the 24 boxes, the power-down edit and the user units, so whatever the table
    // expects to be editable has to be enabled by the second call itself.
    f.ApplyUnitsProfile(12);  // the result must not depend on what was applied before
    f.ApplyUnitsProfile(c.type);
    QStringList columns[3];
    std::uint32_t editable = 0;
    // Box i belongs to column i / 8 and to bit i: box 9 is the second box of the second column and
    // sets 0x000200.
    for (std::size_t i = 0; i < 24; ++i) {
        columns[i / 8] << f.Units->flagBoxes[i]->text();
        editable |= (f.Units->flagBoxes[i]->isEnabled() ? 1U : 0U) << i;
    }
    EXPECT_EQ(columns[0].join('|'), c.column1);
    EXPECT_EQ(columns[1].join('|'), c.column2);
    EXPECT_EQ(columns[2].join('|'), c.column3);
    EXPECT_EQ(editable, c.editable);
    EXPECT_EQ(f.Units->EditAusschaltenNach->isEnabled(), c.powerDown);
    // User unit n owns check box 14 + n, edit 3 + n and four character lists from 2 + (n - 1) * 4:
    // lists 2 to 5 for unit 1, 18 to 21 for unit 5.
    for (int n = 1; n <= 5; ++n) {
        const bool expected = n <= c.userUnits;
        EXPECT_EQ(checkBox(14 + n)->isEnabled(), expected) << n;
        EXPECT_EQ(edit(3 + n)->isEnabled(), expected) << n;
        for (int list = 2 + (n - 1) * 4; list < 2 + n * 4; ++list) {
            EXPECT_EQ(comboBox(list)->isEnabled(), expected) << list;
        }
    }
    // The page is looked up by pointer, so the check holds wherever the tab stands in the order.
    EXPECT_EQ(f.TabSheets->isTabVisible(f.TabSheets->indexOf(f.Leak)), c.leakTab);
    EXPECT_EQ(f.TabSheets->isTabVisible(f.TabSheets->indexOf(f.Adjust)), c.adjustTab);
}

// In the masks the lowest byte is the first column, which no type makes editable. 0x00FF00 is the
// whole second column, 0x1FFF00 adds the first five boxes of the third, and 0xFF0700 is three
// boxes of the second with the whole third. The type number becomes the test's name, and names
// must be unique, so a type can have only one row.
INSTANTIATE_TEST_SUITE_P(
    Table, UnitsProfileTest,
    ::testing::Values(
        ProfileCase{1, kStd, kUnits, kEmpty, 0x00FF00, true, 5, false, true},
        ProfileCase{5, kStd, kUnits, kEmpty, 0x00FF00, true, 5, false, true},
        ProfileCase{2, kStd, kUnits, "Outp SEtt|Code|ZErO|FS|FACt SEtt|||", 0x1FFF00, false, 5, false, false},
        ProfileCase{3, "ON/OFF|Max|Min|Reset|Mano|Zero set|Zero res|Cont", "User 1|User 2|User 3|User 4|User 5|||",
                    kEmpty, 0x001F00, true, 5, false, true},
        ProfileCase{4, kNoPeak, kExt, kMore, 0x3FFF00, true, 5, false, true},
        ProfileCase{10, kNoPeak, kExt, kMore, 0x3FFF00, true, 5, false, true},
        ProfileCase{6, "ShowPS|Max|Min|Reset|Mano|Zero set|Zero res|S-Sett", "User 1|User 2|User 3|||||",
                    "PS-1 High|PS-1 Low|PS-2 High|PS-2 Low|PS-1 Type|PS-2 Type|S-End|", 0xFF0700, false, 3, false,
                    true},
        ProfileCase{7, kStd, kUnits, kEmpty, 0xFFFF00, true, 5, false, true},
        ProfileCase{9, kStd, kUnits, kEmpty, 0xFFFF00, true, 5, false, true},
        ProfileCase{0, kStd, kUnits, kEmpty, 0xFFFF00, true, 5, false, true},
        ProfileCase{8, "Min|Reset|Off|Mano|Display|Zero set|Zero res|Cont", kExt, kMore, 0x3FFF00, true, 5, true, true},
        ProfileCase{11, kNoPeak, kExt, kMore, 0x000000, false, 5, false, true},
        ProfileCase{12, kStd, kUnits, kEmpty, 0x000000, false, 0, false, true}),
    [](const auto &info) { return "Type" + std::to_string(info.param.type); });

// position is what the lookup must return even for a byte that the alphabet lacks.
struct CharCase {
    bool extended;
    unsigned char byte;
    int position;
};

class CharListPositionTest : public ::testing::TestWithParam<CharCase> {};

TEST_P(CharListPositionTest, MapsBytesToListEntries) {
    const CharAlphabet &a = GetParam().extended ? extendedAlphabet() : standardAlphabet();
    EXPECT_EQ(charListPosition(a.bytes, a.count, GetParam().byte), GetParam().position);
}

// Unknown bytes fall back to the last entry: 35 in the standard alphabet, 66 in the extended one.
// That is why 'x' and 0 share a position in both, while a space has its own place, 65, in the
// extended alphabet.
INSTANTIATE_TEST_SUITE_P(Table, CharListPositionTest,
                         ::testing::Values(CharCase{false, 'A', 0}, CharCase{false, ' ', 35}, CharCase{false, 'x', 35},
                                           CharCase{false, 0, 35}, CharCase{false, 0xB0, 32}, CharCase{true, 'x', 66},
                                           CharCase{true, 0, 66}, CharCase{true, 0xB0, 62}, CharCase{true, 'z', 50},
                                           CharCase{true, ' ', 65}));

TEST(CharAlphabets, HoldTheirCharactersAsSingleBytes) {
    EXPECT_EQ(standardAlphabet().bytes.size(), 36);
    EXPECT_EQ(extendedAlphabet().bytes.size(), 66);
    // The degree sign has to be one Latin-1 byte. Stored as UTF-8 it would take two, and the
    // positions after it would no longer match.
    EXPECT_EQ(static_cast<unsigned char>(standardAlphabet().bytes.at(32)), 0xB0);
    EXPECT_FALSE(extendedAlphabet().bytes.contains('x'));
    // The extended alphabet stores 66 bytes, at 0 to 65, so position 66 lies just past them and
    // stands for 0. No selection, -1, gives 0 too.
    EXPECT_EQ(charOfListPosition(extendedAlphabet().bytes, 66), 0);  // entry 67 is the byte 0
    EXPECT_EQ(charOfListPosition(extendedAlphabet().bytes, -1), 0);
    EXPECT_EQ(charItemText(0xB0), QString::fromUtf8("\u00B0"));
}

using UnitsReadTest = FormFixture;

TEST_F(UnitsReadTest, TypesWithoutFlagBytesShowDefaultsAndTypeNineHidesTheGroups) {
    useGauge(9);
    selectPort(3);
    read();
    TForm1 &f = form();
    // Type 9 has no flag bytes to read, so the page must show fixed defaults: 5 minutes, no
    // start-up unit and no box ticked.
    EXPECT_EQ(f.Units->EditAusschaltenNach->text(), "5");
    EXPECT_EQ(f.Units->ComboBoxAufstarteinheit->currentIndex(), -1);
    for (QCheckBox *box : f.Units->flagBoxes) {
        EXPECT_FALSE(box->isChecked());
    }
    // isHidden looks at the widget's own hide flag, so the check works without the window being on
    // screen.
    EXPECT_TRUE(f.Units->GroupBox2->isHidden());
    EXPECT_TRUE(f.Units->GroupBox3->isHidden());
    EXPECT_TRUE(f.Units->ComboBoxAufstarteinheit->isHidden());
    EXPECT_TRUE(f.Units->Label12->isHidden());
    EXPECT_FALSE(checkBox(15)->isChecked());
    EXPECT_EQ(edit(4)->text(), "100000.00000");  // read all the same

    // Reading another type on the same form must bring back what type 9 had hidden.
    useGauge(4);
    read();
    EXPECT_FALSE(f.Units->GroupBox2->isHidden());
    EXPECT_FALSE(f.Units->GroupBox3->isHidden());
}

TEST_F(UnitsReadTest, ExtendedAlphabetComesAndGoesWithTypeTen) {
    useGauge(10);
    // Index 9 holds the four characters of user unit 1, shown in lists 2 to 5. 'x' and 0 both
    // select entry 66, 0xB0 the degree sign, and 'z' its own entry.
    gauge.model().indexes[9] = {'x', 0, 0xB0, 'z', 0};
    selectPort(3);
    read();
    // List 21 is the last one, the fourth character of unit 5. Its 67 entries are the 66 stored
    // characters and the one for byte 0.
    EXPECT_EQ(comboBox(21)->count(), 67);
    EXPECT_EQ(comboBox(2)->currentIndex(), 66);
    EXPECT_EQ(comboBox(3)->currentIndex(), 66);
    EXPECT_EQ(comboBox(4)->currentText(), QString::fromUtf8("\u00B0"));
    EXPECT_EQ(comboBox(5)->currentText(), "z");
    useGauge(1);
    read();
    EXPECT_EQ(comboBox(21)->count(), 36);
}

TEST_F(UnitsReadTest, FlagBytesFollowTheDeviceType) {
    struct Case {
        int type;
        ConfigBytes flags;    // index 15 (or 5)
        ConfigBytes display;  // index 17 (or 7)
        std::uint32_t shown;
        const char *minutes;
        int startup;
    };
    // In shown, the low byte comes from flags[0] and the middle one from display[1]; the high one
    // is flags[1] on types 2 and 6, display[2] on type 8 and 0 on types 1 and 3. Type 2 thus gives
    // 0x81, 0x42 and 0x1F, or 0x1F4281. On type 11 two zero bytes show as 0xFF each. Minutes come
    // from display[4] and are raised to at least 5, so 4, 1 and 0 all show "5".
    const Case cases[] = {
        {1, {0x81, 0x1F, 0, 0, 0}, {3, 0x42, 9, 9, 4}, 0x004281, "5", 3},         // type 1 ignores LockFun3
        {2, {0x81, 0x1F, 0, 0, 0}, {7, 0x42, 9, 9, 255}, 0x1F4281, "255", 0},     // start code above 6 counts as 0
        {3, {0x01, 0x00, 0, 0, 0}, {4, 0x03, 0xFF, 0, 1}, 0x000301, "5", 4},      // LockFun3 taken as 0
        {6, {0x01, 0x2A, 0, 0, 0}, {5, 0x03, 0xFF, 0, 30}, 0x2A0301, "30", -1},   // switch byte; code 5 beyond 3 items
        {11, {0x01, 0x00, 0, 0, 0}, {14, 0x00, 0x00, 0, 10}, 0xFFFF01, "10", 0},  // all units; code above 13
        {8, {0x10, 0x00, 0, 0, 0}, {13, 0x80, 0x20, 0, 0}, 0x208010, "5", 13},
    };
    selectPort(3);
    for (const Case &c : cases) {
        SCOPED_TRACE("device type " + std::to_string(c.type));
        useGauge(c.type);
        // Types 1 and 2 keep these bytes in indexes 5 and 7, the others in 15 and 17.
        const bool shortForm = c.type == 1 || c.type == 2;
        gauge.model().indexes[shortForm ? 5 : 15] = c.flags;
        gauge.model().indexes[shortForm ? 7 : 17] = c.display;
        read();
        std::uint32_t shown = 0;
        for (std::size_t i = 0; i < 24; ++i) {
            shown |= (form().Units->flagBoxes[i]->isChecked() ? 1U : 0U) << i;
        }
        EXPECT_EQ(shown, c.shown);
        EXPECT_EQ(form().Units->EditAusschaltenNach->text(), c.minutes);
        EXPECT_EQ(form().Units->ComboBoxAufstarteinheit->currentIndex(), c.startup);
    }
}

TEST_F(UnitsReadTest, FactorReadFailureLeavesTheRestAsItWas) {
    selectPort(3);
    read();
    // The new values differ from those of the first Read, so each check below tells whether a
    // control was updated before the failure or kept its old state.
    gauge.model().indexes[17] = {1, 0x00, 0x00, 0, 99};
    gauge.model().setCoefficient(112, 2.0F);
    // Coefficient 114 is the factor of user unit 3, so units 1 and 2 are read and the Read breaks
    // off in the middle.
    gauge.addFault(*FaultRule::parse("silence function=30 item=114"));
    read();
    EXPECT_EQ(host.messages.back(), QString::fromUtf8("Communication-Error.  N\u00B0 30  Code -4"));
    EXPECT_EQ(edit(4)->text(), "2.00000");
    // The edits of unit 3 and of the units after it are empty and not left with old factors, which
    // shows that they are cleared before the factors arrive.
    EXPECT_EQ(edit(6)->text(), "");
    EXPECT_EQ(edit(8)->text(), "");
    EXPECT_TRUE(checkBox(19)->isChecked());  // in-use boxes as before
    EXPECT_EQ(comboBox(10)->currentIndex(), -1);
    // Minutes and flag boxes are set only after the factors were read: 99 never arrives, and box 8
    // stays ticked although the new byte is 0.
    EXPECT_EQ(form().Units->EditAusschaltenNach->text(), "20");  // the previous read
    EXPECT_TRUE(form().Units->flagBoxes[8]->isChecked());
    EXPECT_EQ(form().Units->ComboBoxAufstarteinheit->currentIndex(), 1);  // the new start-up unit was already selected
}

}  // namespace

// Each Read fills the character lists for its device type: the same alphabet again only clears the selection,
// another one replaces the items.
TEST_F(UnitsReadTest, CharacterListsFollowTheAlphabetAndLoseTheirSelection) {
    TForm1 &f = form();
    comboBox(2)->setCurrentIndex(5);
    f.FillUserCharLists();
    EXPECT_EQ(comboBox(2)->currentIndex(), -1);
    EXPECT_EQ(comboBox(2)->count(), standardAlphabet().count);
    // Set and count have to be changed together before the lists are filled. The count cannot be
    // taken from the set's size, because the extended alphabet has 67 entries for 66 bytes.
    f.UserCharSet = extendedAlphabet().bytes;
    f.UserCharCount = extendedAlphabet().count;
    f.FillUserCharLists();
    EXPECT_EQ(comboBox(21)->count(), extendedAlphabet().count);
    EXPECT_EQ(comboBox(21)->itemText(50), charItemText(charOfListPosition(extendedAlphabet().bytes, 50)));
    // Going back to the shorter alphabet must also remove the surplus entries, from 67 down to 36.
    f.UserCharSet = standardAlphabet().bytes;
    f.UserCharCount = standardAlphabet().count;
    f.FillUserCharLists();
    EXPECT_EQ(comboBox(21)->count(), standardAlphabet().count);
}

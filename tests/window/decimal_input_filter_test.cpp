/*
 * Checks what the number fields accept from the keyboard: digits, minus signs, the exponent letter
 * and a single decimal separator stay, while letters, blanks and percent signs are dropped. A
 * typed point or comma becomes the separator in force.
 */
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTest>

#include "gauge/number_format.h"
#include "tests/support/form_fixture.h"

namespace {

struct TypingCase {
    QChar separator;
    const char *keys;
    const char *text;
};

class DecimalInputFilterTest : public FormFixture, public ::testing::WithParamInterface<TypingCase> {};

TEST_P(DecimalInputFilterTest, KeepsOnlyWhatMakesANumber) {
    setDecimalSeparator(GetParam().separator);
    for (QLineEdit *edit : {form().Adjust->EditNpIst, form().Adjust->EditFsSoll, form().Units->EditAusschaltenNach,
                            this->edit(4), this->edit(8)}) {
        edit->clear();
        QTest::keyClicks(edit, GetParam().keys);
        EXPECT_EQ(edit->text(), GetParam().text) << edit->objectName().toStdString();
    }
}

// In "1.5,3.2" the comma would be a second separator and is dropped, as is the point after it,
// which leaves 1.532. With a comma in force, "1.5" turns into 1,5.
INSTANTIATE_TEST_SUITE_P(Table, DecimalInputFilterTest,
                         ::testing::Values(TypingCase{'.', "1,5", "1.5"}, TypingCase{'.', "1.5,3.2", "1.532"},
                                           TypingCase{',', "1.5", "1,5"}, TypingCase{',', "2,,5", "2,5"},
                                           TypingCase{'.', "a1b2c", "12"}, TypingCase{'.', "-1E-3e", "-1E-3e"},
                                           TypingCase{'.', "12 %", "12"}));

TEST_F(DecimalInputFilterTest, BackspaceStillDeletes) {
    QLineEdit *edit = form().Adjust->EditNpIst;
    edit->setText("12");
    edit->setCursorPosition(2);
    QTest::keyClick(edit, Qt::Key_Backspace);
    EXPECT_EQ(edit->text(), "1");
}

TEST_F(DecimalInputFilterTest, LooksAtTypedKeysOnly) {
    // A text set by the program, or pasted, is not filtered.
    form().Adjust->EditNpIst->setText("1,5.3");
    // The text already holds both marks, so the typed comma is one too many whichever separator is
    // in force.
    QTest::keyClicks(form().Adjust->EditNpIst, ",");
    EXPECT_EQ(form().Adjust->EditNpIst->text(), "1,5.3");
}

}  // namespace

// The page "Digital adjust".
#include "window/adjust_page.h"

#include <QGroupBox>
#include <QPushButton>

#include "gauge/adjust_factors.h"
#include "gauge/number_format.h"
#include "window/widget_factory.h"

namespace {

// The label's font is copied, changed and set back, because a widget hands out its font read-only;
// changing the copy alone would have no effect.
QLabel *heading(QWidget *page, const char *name, const QString &text, int y) {
    QLabel *label = makeLabel(page, name, text, 4, y, 415);
    QFont font = label->font();
    font.setBold(true);
    font.setUnderline(true);
    label->setFont(font);
    return label;
}

// Pads the text with spaces to 76 characters so that the underline runs on past the words:
// "Displayed value at Mano" has 23 characters and gets 53 spaces. Longer text is not cut. The
// scaling to 85 % needs a font sized in points, as pointSizeF() is -1 for one sized in pixels.
QLabel *smallHeading(QWidget *page, const char *name, const QString &text, int y) {
    QLabel *label = makeLabel(page, name, text.leftJustified(76, QChar(' ')), 4, y, 410, 16);
    QFont font = label->font();
    font.setPointSizeF(font.pointSizeF() * 0.85);
    font.setUnderline(true);
    label->setFont(font);
    return label;
}

}  // namespace

AdjustPage::AdjustPage(QWidget *parent) : QWidget(parent) {}

// Has to run once, before any other method here: they use the control pointers without a null
// check. A second call would lay a second set of controls over the first.
void AdjustPage::build() {
    heading(this, "Label7", QStringLiteral("Step 1 :  Set zero and factors to factory setting    "), 2);
    ButtonFactorySetting =
        place(new QPushButton(QStringLiteral("Factorysettings"), this), "ButtonFactorySetting", 8, 21, 130, 24);
    // Starts disabled like the other buttons, but the page has no setter for it; whoever enables
    // it goes through the public pointer.
    ButtonFactorySetting->setEnabled(false);
    heading(this, "Label18", QStringLiteral("Step 2:  Measure the actual values @ Zero and FS"), 50);
    heading(this, "Label10", QStringLiteral("Step 3 :  Fill in actual and target values in [bar]    "), 70);

    smallHeading(this, "Label47", QStringLiteral("Displayed value at Mano"), 90);
    // field and read hold the addresses of the page's member pointers, so the loop that makes a
    // control also stores it in its member. A null button means that the row gets no "R" button,
    // and read is then not touched.
    struct Row {
        const char *caption;
        const char *edit;
        const char *text;
        QLineEdit **field;
        const char *button;
        QPushButton **read;
    };
    const Row actual[] = {
        {adjustValueCaption(AdjustValue::ZeroActual), "EditNpIst", "0", &EditNpIst, "ButtonReadZero", &ButtonReadZero},
        {adjustValueCaption(AdjustValue::FsActual), "EditFsIst", "1", &EditFsIst, "ButtonReadFs", &ButtonReadFs}};
    const Row target[] = {
        {adjustValueCaption(AdjustValue::ZeroTarget), "EditNpSoll", "0", &EditNpSoll, nullptr, nullptr},
        {adjustValueCaption(AdjustValue::FsTarget), "EditFsSoll", "1", &EditFsSoll, nullptr, nullptr}};
    int labelNumber = 100;  // the captions of these rows carry no design name of their own
    // labelNumber is captured by reference, so the names run on from call to call: the actual rows
    // take 100 to 103, the target rows 104 to 107, and the calculated values below 108 to 110.
    // Starting again at 100 would give duplicate object names.
    auto addRows = [&](const Row *rows, int y) {
        // The tables arrive as plain pointers without a length, so both must hold exactly two
        // rows. With y = 106 the rows stand at 106 and 130.
        for (int i = 0; i < 2; ++i, y += 24) {
            const Row &r = rows[i];
            const QByteArray name = "LabelAdjust" + QByteArray::number(labelNumber++);
            makeLabel(this, name.constData(), QString::fromLatin1(r.caption), 8, y + 2, 96);
            *r.field = makeEdit(this, r.edit, QString::fromLatin1(r.caption), QString::fromLatin1(r.text), 106, y, 96);
            const QByteArray unit = "LabelAdjust" + QByteArray::number(labelNumber++);
            makeLabel(this, unit.constData(), QStringLiteral("bar"), 206, y + 2, 26);
            if (r.button != nullptr) {
                *r.read = place(new QPushButton(QStringLiteral("R"), this), r.button, 236, y, 26, 22);
                (*r.read)->setEnabled(false);
            }
        }
    };
    addRows(actual, 106);
    smallHeading(this, "Label46", QStringLiteral("Referenz pressure / Target"), 156);
    addRows(target, 172);

    heading(this, "Label11", QStringLiteral("Step 4 :  Write factors down to the device          "), 222);
    ButtonGainZero =
        place(new QPushButton(QStringLiteral("Write adjust factors"), this), "ButtonGainZero", 8, 241, 160, 24);
    ButtonGainZero->setEnabled(false);
    heading(this, "Label14", QStringLiteral("Step 5 :  Make Power-On-Reset (remove Battery)  "), 270);

    auto *calculated = place(new QGroupBox(QStringLiteral("Calculated values"), this), "GroupBox6", 4, 290, 415, 46);
    // Disabling the group disables what is in it; the fields are also disabled one by one below,
    // so they would stay so even if the group were enabled. Their text can still be set by the
    // program.
    calculated->setEnabled(false);
    struct Shown {
        const char *caption;
        const char *name;
        QLineEdit **field;
    };
    const Shown shown[] = {{"Zero", "EditCustomZero", &EditCustomZero},
                           {"Gain", "EditCustomGain", &EditCustomGain},
                           {"Zero (Key)", "EditZeroTaste", &EditZeroTaste}};
    int x = 8;
    // The columns start at x = 8, 143 and 278; the last field ends at 278 + 62 + 66 = 406, within
    // the group's width of 415.
    for (const Shown &s : shown) {
        const QByteArray name = "LabelAdjust" + QByteArray::number(labelNumber++);
        makeLabel(calculated, name.constData(), QString::fromLatin1(s.caption), x, 20, 62);
        *s.field = makeEdit(calculated, s.name, QString::fromLatin1(s.caption), QStringLiteral("0"), x + 62, 17, 66);
        (*s.field)->setEnabled(false);
        x += 135;
    }
}

// A value the gauge did not give leaves its field as it was, so text from an earlier reading can
// remain. Actual and target start equal, and the user then types over what differs.
void AdjustPage::showDeviceInformation(const DeviceInformation &info) {
    if (info.pressureMin) {
        EditNpIst->setText(formatFixed(*info.pressureMin, 5));
        EditNpSoll->setText(formatFixed(*info.pressureMin, 5));
    }
    if (info.pressureMax) {
        EditFsIst->setText(formatFixed(*info.pressureMax, 5));
        EditFsSoll->setText(formatFixed(*info.pressureMax, 5));
    }
    // The pairs refer to the members of info instead of copying them, so the table is good only as
    // long as info is.
    const std::pair<const std::optional<float> &, QLineEdit *> coefficients[] = {
        {info.zeroKey, EditZeroTaste}, {info.adjustZero, EditCustomZero}, {info.adjustGain, EditCustomGain}};
    for (const auto &[value, edit] : coefficients) {
        if (value) {
            edit->setText(formatFixed(*value, 4));
        }
    }
}

// A pointer other than ButtonReadZero, null included, fills the full-scale field, so the caller
// must pass one of the two read buttons.
void AdjustPage::showActualValue(const QObject *readButton, float value) {
    (readButton == ButtonReadZero ? EditNpIst : EditFsIst)->setText(formatFixed(value, 6));
}

// Overwrites the zero and gain that showDeviceInformation() put in the same fields; the key's zero
// stays.
void AdjustPage::showCalculated(float zero, float gain) {
    EditCustomZero->setText(formatShort(zero));
    EditCustomGain->setText(formatShort(gain));
}

// Full scale comes before zero and actual before target, as in Input. All four are floats, so
// swapped arguments would compile unnoticed.
void AdjustPage::showAdjustInput(float fsIst, float npIst, float fsSoll, float npSoll) {
    EditFsIst->setText(formatShort(fsIst));
    EditNpIst->setText(formatShort(npIst));
    EditFsSoll->setText(formatShort(fsSoll));
    EditNpSoll->setText(formatShort(npSoll));
}

void AdjustPage::setReadButtonsEnabled(bool enabled) {
    ButtonReadZero->setEnabled(enabled);
    ButtonReadFs->setEnabled(enabled);
}

// Stops at the first field that holds no number: with "abc" in EditNpIst the message names the
// actual zero, and the two targets are not looked at. error is set only on failure.
std::optional<AdjustPage::Input> AdjustPage::adjustInput(QString &error) const {
    Input input;
    const std::pair<QLineEdit *, AdjustValue> fields[] = {{EditFsIst, AdjustValue::FsActual},
                                                          {EditNpIst, AdjustValue::ZeroActual},
                                                          {EditFsSoll, AdjustValue::FsTarget},
                                                          {EditNpSoll, AdjustValue::ZeroTarget}};
    // Runs parallel to fields: entry i receives the number of field i, so a change of order in one
    // needs the same change in the other.
    float *const values[] = {&input.fsIst, &input.npIst, &input.fsSoll, &input.npSoll};
    for (std::size_t i = 0; i < 4; ++i) {
        const std::optional<float> value = parseLocaleSingle(fields[i].first->text());
        if (!value) {
            error = adjustValueNotANumber(fields[i].second, fields[i].first->text());
            return std::nullopt;
        }
        *values[i] = *value;
    }
    return input;
}

// Switches the writing of the factors only; the factory settings button is not affected.
void AdjustPage::setWriteEnabled(bool enabled) {
    ButtonGainZero->setEnabled(enabled);
}

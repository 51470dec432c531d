// The controls of the Digital adjust page.
#include <QGroupBox>
#include <QPushButton>

#include "window/tform1.h"
#include "window/widget_factory.h"

namespace {

QLabel *heading(QWidget *page, const char *name, const QString &text, int y) {
    QLabel *label = makeLabel(page, name, text, 4, y, 415);
    QFont font = label->font();
    font.setBold(true);
    font.setUnderline(true);
    label->setFont(font);
    return label;
}

QLabel *smallHeading(QWidget *page, const char *name, const QString &text, int y) {
    QLabel *label = makeLabel(page, name, text.leftJustified(76, QChar(' ')), 4, y, 410, 16);
    QFont font = label->font();
    font.setPointSizeF(font.pointSizeF() * 0.85);
    font.setUnderline(true);
    label->setFont(font);
    return label;
}

}  // namespace

void TForm1::buildAdjustPage(QWidget *page) {
    heading(page, "Label7", QStringLiteral("Step 1 :  Set zero and factors to factory setting    "), 2);
    ButtonFactorySetting =
        place(new QPushButton(QStringLiteral("Factorysettings"), page), "ButtonFactorySetting", 8, 21, 130, 24);
    ButtonFactorySetting->setEnabled(false);
    connect(ButtonFactorySetting, &QPushButton::clicked, this, [this] { ButtonFactorySettingClick(); });
    heading(page, "Label18", QStringLiteral("Step 2:  Measure the actual values @ Zero and FS"), 50);
    heading(page, "Label10", QStringLiteral("Step 3 :  Fill in actual and target values in [bar]    "), 70);

    smallHeading(page, "Label47", QStringLiteral("Displayed value at Mano"), 90);
    struct Row {
        const char *caption;
        const char *edit;
        const char *text;
        QLineEdit **field;
        const char *button;
        QPushButton **read;
    };
    const Row actual[] = {{"Value @ Zero :", "EditNpIst", "0", &EditNpIst, "ButtonReadZero", &ButtonReadZero},
                          {"Value @ FS :", "EditFsIst", "1", &EditFsIst, "ButtonReadFs", &ButtonReadFs}};
    const Row target[] = {{"Target Zero  :", "EditNpSoll", "0", &EditNpSoll, nullptr, nullptr},
                          {"Target FS :", "EditFsSoll", "1", &EditFsSoll, nullptr, nullptr}};
    int labelNumber = 100;  // the captions of these rows carry no design name of their own
    auto addRows = [&](const Row *rows, int y) {
        for (int i = 0; i < 2; ++i, y += 24) {
            const Row &r = rows[i];
            const QByteArray name = "LabelAdjust" + QByteArray::number(labelNumber++);
            makeLabel(page, name.constData(), QString::fromLatin1(r.caption), 8, y + 2, 96);
            *r.field = makeEdit(page, r.edit, QString::fromLatin1(r.caption), QString::fromLatin1(r.text), 106, y, 96);
            installDecimalFilter(*r.field);
            const QByteArray unit = "LabelAdjust" + QByteArray::number(labelNumber++);
            makeLabel(page, unit.constData(), QStringLiteral("bar"), 206, y + 2, 26);
            if (r.button != nullptr) {
                *r.read = place(new QPushButton(QStringLiteral("R"), page), r.button, 236, y, 26, 22);
                (*r.read)->setEnabled(false);
                QPushButton *button = *r.read;
                connect(button, &QPushButton::clicked, this, [this, button] { EditNpIstDblClick(button); });
            }
        }
    };
    addRows(actual, 106);
    smallHeading(page, "Label46", QStringLiteral("Referenz pressure / Target"), 156);
    addRows(target, 172);

    heading(page, "Label11", QStringLiteral("Step 4 :  Write factors down to the device          "), 222);
    ButtonGainZero =
        place(new QPushButton(QStringLiteral("Write adjust factors"), page), "ButtonGainZero", 8, 241, 160, 24);
    ButtonGainZero->setEnabled(false);
    connect(ButtonGainZero, &QPushButton::clicked, this, [this] { ButtonGainZeroClick(); });
    heading(page, "Label14", QStringLiteral("Step 5 :  Make Power-On-Reset (remove Battery)  "), 270);

    auto *calculated = place(new QGroupBox(QStringLiteral("Calculated values"), page), "GroupBox6", 4, 290, 415, 46);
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
    for (const Shown &s : shown) {
        const QByteArray name = "LabelAdjust" + QByteArray::number(labelNumber++);
        makeLabel(calculated, name.constData(), QString::fromLatin1(s.caption), x, 20, 62);
        *s.field = makeEdit(calculated, s.name, QString::fromLatin1(s.caption), QStringLiteral("0"), x + 62, 17, 66);
        (*s.field)->setEnabled(false);
        x += 135;
    }
}

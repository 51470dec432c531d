// The controls of the Leak settings page.
#include <QGroupBox>
#include <QPushButton>

#include "window/tform1.h"
#include "window/widget_factory.h"

void TForm1::buildLeakPage(QWidget *page) {
    auto *stop = place(new QGroupBox(QStringLiteral("Leak stop time"), page), "GroupBox8", 4, 4, 415, 70);
    EditLeakh = makeEdit(stop, "EditLeakh", QStringLiteral("hour"), QStringLiteral("0"), 10, 28, 36);
    EditLeakh->setMaxLength(2);
    makeLabel(stop, "LabelLeakHour", QStringLiteral("hour"), 50, 31, 40);
    EditLeakMin = makeEdit(stop, "EditLeakMin", QStringLiteral("min"), QStringLiteral("5"), 96, 28, 42);
    EditLeakMin->setMaxLength(3);
    makeLabel(stop, "LabelLeakMin", QStringLiteral("min"), 142, 31, 34);
    EditLeakSec = makeEdit(stop, "EditLeakSec", QStringLiteral("sec"), QStringLiteral("0"), 182, 28, 36);
    EditLeakSec->setMaxLength(2);
    makeLabel(stop, "LabelLeakSec", QStringLiteral("sec"), 222, 31, 34);
    ButtonWriteLeak = place(new QPushButton(QStringLiteral("Write"), stop), "ButtonWriteLeak", 300, 22, 100, 32);
    connect(ButtonWriteLeak, &QPushButton::clicked, this, [this] { ButtonWriteLeakClick(); });
    for (QLineEdit *edit : {EditLeakh, EditLeakMin, EditLeakSec}) {
        installDigitFilter(edit);
    }
    // The rules run after every change of the text, whoever made it.
    connect(EditLeakh, &QLineEdit::textChanged, this, [this] { EditLeakhChange(); });
    connect(EditLeakMin, &QLineEdit::textChanged, this, [this] { EditLeakMinChange(); });
    connect(EditLeakSec, &QLineEdit::textChanged, this, [this] { EditLeakSecChange(); });

    auto *values = place(new QGroupBox(QStringLiteral("Values"), page), "GroupBox7", 4, 80, 415, 130);
    struct Row {
        const char *caption;
        const char *panel;
        const char *unit;
        QLabel **field;
    };
    const Row rows[] = {{"Leak time (aktual/stop)", "PanelLeakTime", "[h : min : sec]", &PanelLeakTime},
                        {"Leak value (aktual/stop)", "PanelLeakStopVal", "[bar]", &PanelLeakStopVal},
                        {"Start value ", "PanelLeakStartVal", "[bar]", &PanelLeakStartVal},
                        {"Leak status", "PanelLeakstatus", "", &PanelLeakstatus}};
    int y = 24;
    int number = 0;
    for (const Row &r : rows) {
        const QByteArray label = "LabelLeakValue" + QByteArray::number(number++);
        makeLabel(values, label.constData(), QString::fromLatin1(r.caption), 8, y + 1, 150);
        *r.field = makePanel(values, r.panel, QString::fromLatin1(r.caption), 160, y, 120);
        const QByteArray unit = "LabelLeakUnit" + QByteArray::number(number);
        makeLabel(values, unit.constData(), QString::fromLatin1(r.unit), 286, y + 1, 120);
        y += 25;
    }
}

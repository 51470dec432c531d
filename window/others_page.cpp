// The service page "Others".
#include "window/others_page.h"

#include <QPushButton>

#include "window/widget_factory.h"

OthersPage::OthersPage(QWidget *parent) : QWidget(parent) {}

void OthersPage::build() {
    makeLabel(this, "Label26", QStringLiteral("Function-code"), 10, 14, 100);
    EditFunctionCode = makeEdit(this, "EditFunctionCode", QStringLiteral("Function-code"), QString(), 112, 10, 150);
    EditFunctionCode->setEchoMode(QLineEdit::Password);
    Button1 = place(new QPushButton(QStringLiteral("Make"), this), "Button1", 274, 8, 90, 28);
    ButtonChangeCodes =
        place(new QPushButton(QStringLiteral("Change codes..."), this), "ButtonChangeCodes", 274, 290, 140, 28);
    for (int i = 0; i < 5; ++i) {
        const QByteArray name = "LabelOut" + QByteArray::number(i + 1);
        LabelOut[static_cast<std::size_t>(i)] =
            makeLabel(this, name.constData(), QStringLiteral(".........."), 10, 56 + i * 24, 400);
    }
    LabelOutputText = makeLabel(this, "LabelOutputText", QStringLiteral(".........."), 10, 190, 400);
    QFont font = LabelOutputText->font();
    font.setBold(true);
    LabelOutputText->setFont(font);
}

void OthersPage::clearReport() {
    for (QLabel *label : LabelOut) {
        label->setText(QStringLiteral("........."));
    }
    LabelOutputText->setText(QStringLiteral("........."));
    LabelOutputText->repaint();
    repaint();
}

void OthersPage::showOutputText(const QString &text) {
    LabelOutputText->setText(text);
}

void OthersPage::showServiceReport(const ServiceReport &report) {
    for (std::size_t i = 0; i < report.labels.size(); ++i) {
        if (report.labels[i]) {
            LabelOut[i]->setText(*report.labels[i]);
        }
    }
    if (report.outputText) {
        LabelOutputText->setText(*report.outputText);
    }
}

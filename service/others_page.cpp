// The controls of the service page "Others".
#include <QPushButton>

#include "window/tform1.h"
#include "window/widget_factory.h"

// Creates the controls and keeps them in the members that the button handlers and
// showServiceReport() use, so it must run before any of those.
void TForm1::buildOthersPage(QWidget *page) {
    makeLabel(page, "Label26", QStringLiteral("Function-code"), 10, 14, 100);
    EditFunctionCode = makeEdit(page, "EditFunctionCode", QStringLiteral("Function-code"), QString(), 112, 10, 150);
    // The code is masked while it is typed.
    EditFunctionCode->setEchoMode(QLineEdit::Password);
    Button1 = place(new QPushButton(QStringLiteral("Make"), page), "Button1", 274, 8, 90, 28);
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    ButtonChangeCodes =
        place(new QPushButton(QStringLiteral("Change codes..."), page), "ButtonChangeCodes", 274, 290, 140, 28);
    connect(ButtonChangeCodes, &QPushButton::clicked, this, [this] { ButtonChangeCodesClick(); });
    for (int i = 0; i < 5; ++i) {
        const QByteArray name = "LabelOut" + QByteArray::number(i + 1);
        // The rows are 24 pixels apart: the first is at 56 and the fifth at 56 + 4 * 24 = 152,
        // which leaves LabelOutputText at 190 clear.
        LabelOut[static_cast<std::size_t>(i)] =
            makeLabel(page, name.constData(), QStringLiteral(".........."), 10, 56 + i * 24, 400);
    }
    LabelOutputText = makeLabel(page, "LabelOutputText", QStringLiteral(".........."), 10, 190, 400);
    // Works on a copy of the label's font, so only the weight changes.
    QFont font = LabelOutputText->font();
    font.setBold(true);
    LabelOutputText->setFont(font);
}

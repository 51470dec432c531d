// The controls of the Units page.
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QPushButton>

#include "window/tform1.h"
#include "window/widget_factory.h"

namespace {

// objectNames of the 24 boxes of "Enabled units", column by column, bit 0 first.
constexpr const char *kFlagBoxNames[24] = {
    "CheckBox1",  "CheckBox2",  "CheckBox3",  "CheckBox4",  "CheckBox5",  "CheckBox6",  "CheckBox7",  "CheckBox8",
    "CheckBox9",  "CheckBox10", "CheckBox11", "CheckBox12", "CheckBox13", "CheckBox14", "CheckBox20", "CheckBox21",
    "CheckBox22", "CheckBox23", "CheckBox24", "CheckBox25", "CheckBox26", "CheckBox27", "CheckBox28", "CheckBox29"};

// The list for a page that has seen no gauge yet; ReadUnitConfiguration replaces it with the one
// for the device type.
const QStringList kStartupUnits{"Bar", "mBar/hPa", "kPa",   "MPa",    "PSI",    "User 1", "kpcm",
                                "hPa", "cm H2O",   "m H2O", "in H2O", "ft H2O", "mm Hg",  "in Hg"};

}  // namespace

// Creates the controls and stores their pointers in the form's members. It has to run before
// ApplyUnitsProfile, ReadUnitConfiguration or WriteUnitConfiguration, which use those pointers
// unchecked. The Qt parents own the widgets, so the members must not delete them.
void TForm1::buildUnitsPage(QWidget *page) {
    auto *general = place(new QGroupBox(QStringLiteral(" General"), page), "GroupBox1", 4, 2, 415, 50);
    Label12 = makeLabel(general, "Label12", QStringLiteral("Startup unit"), 8, 22, 74);
    ComboBoxAufstarteinheit = place(new QComboBox(general), "ComboBoxAufstarteinheit", 84, 19, 104, 24);
    ComboBoxAufstarteinheit->addItems(kStartupUnits);
    ComboBoxAufstarteinheit->setCurrentIndex(0);
    ComboBoxAufstarteinheit->setAccessibleDescription(QStringLiteral("Startup unit"));
    makeLabel(general, "Label15", QStringLiteral("Power down after"), 200, 22, 110);
    EditAusschaltenNach =
        makeEdit(general, "EditAusschaltenNach", QStringLiteral("Power down after"), QString(), 312, 19, 50);
    installDecimalFilter(EditAusschaltenNach);
    makeLabel(general, "Label16", QStringLiteral("min"), 368, 22, 30);

    GroupBox2 = place(new QGroupBox(QStringLiteral("Enabled units"), page), "GroupBox2", 4, 54, 415, 150);
    for (int i = 0; i < 24; ++i) {
        // The boxes run down each column: box 10 is column 1, row 2, placed at x = 8 + 136 = 144
        // and y = 18 + 32 = 50.
        const int column = i / 8;
        const int row = i % 8;
        QCheckBox *box = place(new QCheckBox(GroupBox2), kFlagBoxNames[i], 8 + column * 136, 18 + row * 16, 132, 16);
        box->setEnabled(false);  // the design state until a profile is applied
        // The index equals byte times 8 plus bit, which reading, writing and the profile captions
        // rely on.
        flagBoxes[static_cast<std::size_t>(i)] = box;
    }

    GroupBox3 = place(new QGroupBox(QStringLiteral(" User units "), page), "GroupBox3", 4, 206, 334, 130);
    // One row per user unit, 22 pixels apart, from y = 18 for the first to y = 106 for the fifth.
    for (int n = 0; n < 5; ++n) {
        const int y = 18 + n * 22;
        // Gives CheckBox15 to CheckBox19, the numbers left out of kFlagBoxNames, so the object
        // names stay distinct.
        const QByteArray boxName = "CheckBox" + QByteArray::number(15 + n);
        const QByteArray editName = "Edit" + QByteArray::number(4 + n);
        const QString caption = QStringLiteral("User unit %1").arg(n + 1);
        userUnitInUse[static_cast<std::size_t>(n)] =
            place(new QCheckBox(QString::number(n + 1), GroupBox3), boxName.constData(), 8, y, 36, 20);
        QLineEdit *factor = makeEdit(GroupBox3, editName.constData(), caption, QString(), 46, y, 104);
        installDecimalFilter(factor);
        userUnitFactor[static_cast<std::size_t>(n)] = factor;
        // The four character lists of a row start empty, because their entries depend on the
        // device type; FillUserCharLists adds them during a reading.
        for (int c = 0; c < 4; ++c) {
            // The numbering runs on across the rows, four per unit: ComboBox2 to ComboBox5 for the
            // first, up to 2 + 16 + 3 = 21 for the last.
            const QByteArray listName = "ComboBox" + QByteArray::number(2 + n * 4 + c);
            QComboBox *list = place(new QComboBox(GroupBox3), listName.constData(), 154 + c * 44, y, 42, 21);
            // The letters A to D tell the four lists apart for a screen reader, as in "User unit 2
            // character C".
            list->setAccessibleDescription(caption + QStringLiteral(" character ") + QChar('A' + c));
            userUnitChars[static_cast<std::size_t>(n)][static_cast<std::size_t>(c)] = list;
        }
    }

    WriteButton = place(new QPushButton(QStringLiteral("Write"), page), "WriteButton", 342, 290, 76, 40);
    // Starts disabled, as the page holds no values from a gauge yet.
    WriteButton->setEnabled(false);
    connect(WriteButton, &QPushButton::clicked, this, [this] { WriteButtonClick(); });
}

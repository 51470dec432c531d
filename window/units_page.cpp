// The page "Units".
#include "window/units_page.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <utility>

#include "gauge/display_memory.h"
#include "gauge/units_profile.h"
#include "gauge/user_char_sets.h"
#include "window/widget_factory.h"

namespace {

// objectNames of the 24 boxes of "Enabled units", column by column, bit 0 first.
constexpr const char *kFlagBoxNames[24] = {
    "CheckBox1",  "CheckBox2",  "CheckBox3",  "CheckBox4",  "CheckBox5",  "CheckBox6",  "CheckBox7",  "CheckBox8",
    "CheckBox9",  "CheckBox10", "CheckBox11", "CheckBox12", "CheckBox13", "CheckBox14", "CheckBox20", "CheckBox21",
    "CheckBox22", "CheckBox23", "CheckBox24", "CheckBox25", "CheckBox26", "CheckBox27", "CheckBox28", "CheckBox29"};

// Setting a control to what it already shows would only repaint it.
void setText(QLineEdit *edit, const QString &text) {
    if (edit->text() != text) {
        edit->setText(text);
    }
}

void setChecked(QCheckBox *box, bool checked) {
    if (box->isChecked() != checked) {
        box->setChecked(checked);
    }
}

void setCurrentIndex(QComboBox *list, int index) {
    if (list->currentIndex() != index) {
        list->setCurrentIndex(index);
    }
}

// Where a box of "Enabled units" sits: "Enabled units, column 2, bit 7".
QString flagBoxPlace(std::size_t column, std::size_t bit) {
    return QStringLiteral("Enabled units, column %1, bit %2").arg(column + 1).arg(bit);
}

// Whether a Write of the page sends the bit of this box to a gauge of the device type: some types have no
// flag bytes, and some are sent a fixed value.
bool sentByWrite(int deviceType, std::size_t column, std::size_t bit) {
    UnitsForm clear;
    clear.powerDown = QStringLiteral("5");
    UnitsForm set = clear;
    set.flags[column] = static_cast<std::uint8_t>(1U << bit);
    QString error;
    const std::optional<UnitConfigurationWrite> withBit = configurationToWrite(set, deviceType, {}, error);
    const std::optional<UnitConfigurationWrite> without = configurationToWrite(clear, deviceType, {}, error);
    return withBit && without && displayMemoryOf(deviceType, *withBit) != displayMemoryOf(deviceType, *without);
}

// A box without a caption says what it switches to a screen reader and in its tooltip; one with a caption is
// named by it.
void describeFlagBox(QCheckBox *box, int deviceType, std::size_t column, std::size_t bit, bool editable) {
    QString description;
    if (box->text().isEmpty()) {
        description = flagBoxPlace(column, bit) + (editable && sentByWrite(deviceType, column, bit)
                                                       ? QStringLiteral(": not named on this device type; Write "
                                                                        "sends it as set")
                                                       : QStringLiteral(": no function on this device type"));
    }
    if (box->accessibleName() != description) {
        box->setAccessibleName(description);
        box->setToolTip(description);
    }
}

}  // namespace

UnitsPage::UnitsPage(QWidget *parent) : QWidget(parent) {}

void UnitsPage::build() {
    auto *general = place(new QGroupBox(QStringLiteral(" General"), this), "GroupBox1", 4, 2, 415, 50);
    Label12 = makeLabel(general, "Label12", QStringLiteral("Startup unit"), 8, 22, 74);
    ComboBoxAufstarteinheit = place(new QComboBox(general), "ComboBoxAufstarteinheit", 84, 19, 104, 24);
    ComboBoxAufstarteinheit->addItems(initialStartupUnits());
    ComboBoxAufstarteinheit->setCurrentIndex(0);
    ComboBoxAufstarteinheit->setAccessibleDescription(QStringLiteral("Startup unit"));
    makeLabel(general, "Label15", QStringLiteral("Power down after"), 200, 22, 110);
    EditAusschaltenNach =
        makeEdit(general, "EditAusschaltenNach", QStringLiteral("Power down after"), QString(), 312, 19, 50);
    makeLabel(general, "Label16", QStringLiteral("min"), 368, 22, 30);

    GroupBox2 = place(new QGroupBox(QStringLiteral("Enabled units"), this), "GroupBox2", 4, 54, 415, 150);
    for (int i = 0; i < 24; ++i) {
        const int column = i / 8;
        const int row = i % 8;
        QCheckBox *box = place(new QCheckBox(GroupBox2), kFlagBoxNames[i], 8 + column * 136, 18 + row * 16, 132, 16);
        box->setEnabled(false);  // the design state until a profile is applied
        box->setAccessibleName(flagBoxPlace(static_cast<std::size_t>(column), static_cast<std::size_t>(row)));
        flagBoxes[static_cast<std::size_t>(i)] = box;
    }

    GroupBox3 = place(new QGroupBox(QStringLiteral(" User units "), this), "GroupBox3", 4, 206, 334, 130);
    for (int n = 0; n < 5; ++n) {
        const int y = 18 + n * 22;
        const QByteArray boxName = "CheckBox" + QByteArray::number(15 + n);
        const QByteArray editName = "Edit" + QByteArray::number(4 + n);
        const QString caption = QStringLiteral("User unit %1").arg(n + 1);
        userUnitInUse[static_cast<std::size_t>(n)] =
            place(new QCheckBox(QString::number(n + 1), GroupBox3), boxName.constData(), 8, y, 36, 20);
        QLineEdit *factor = makeEdit(GroupBox3, editName.constData(), caption, QString(), 46, y, 104);
        userUnitFactor[static_cast<std::size_t>(n)] = factor;
        for (int c = 0; c < 4; ++c) {
            const QByteArray listName = "ComboBox" + QByteArray::number(2 + n * 4 + c);
            QComboBox *list = place(new QComboBox(GroupBox3), listName.constData(), 154 + c * 44, y, 42, 21);
            list->setAccessibleDescription(caption + QStringLiteral(" character ") + QChar('A' + c));
            userUnitChars[static_cast<std::size_t>(n)][static_cast<std::size_t>(c)] = list;
        }
    }

    WriteButton = place(new QPushButton(QStringLiteral("Write"), this), "WriteButton", 342, 290, 76, 40);
    WriteButton->setEnabled(false);
}

UnitsPage::ShownTabs UnitsPage::applyProfile(int deviceType) {
    const UnitsProfile &p = unitsProfileOf(deviceType);
    for (std::size_t column = 0; column < 3; ++column) {
        for (std::size_t bit = 0; bit < 8; ++bit) {
            QCheckBox *box = flagBoxes[column * 8 + bit];
            box->setText(QString::fromLatin1((*p.columns[column])[bit]));
            const std::uint8_t editable = column == 0 ? 0 : column == 1 ? p.editableUnits : p.editableColumn3;
            const bool canEdit = (editable >> bit) & 1U;
            box->setEnabled(canEdit);
            describeFlagBox(box, deviceType, column, bit, canEdit);
        }
    }
    EditAusschaltenNach->setEnabled(p.powerDownEditable);
    for (int n = 0; n < 5; ++n) {
        const bool editable = n < p.editableUserUnits;
        const auto i = static_cast<std::size_t>(n);
        userUnitInUse[i]->setEnabled(editable);
        userUnitFactor[i]->setEnabled(editable);
        for (QComboBox *list : userUnitChars[i]) {
            list->setEnabled(editable);
        }
    }
    return {p.leakTab, p.adjustTab};
}

void UnitsPage::fillUserCharLists(const QByteArray &alphabet, int count) {
    QStringList items;
    items.reserve(count);
    for (int i = 0; i < count; ++i) {
        items << charItemText(charOfListPosition(alphabet, i));
    }
    // Every Read fills them anew; lists that hold these items already only lose their selection.
    const bool refill = items != std::exchange(charListItems_, items);
    for (auto &row : userUnitChars) {
        for (QComboBox *list : row) {
            if (refill) {
                list->clear();
                list->addItems(items);  // one insertion: item by item costs a model update each
            }
            list->setCurrentIndex(-1);
        }
    }
}

void UnitsPage::prepareReading(int deviceType) {
    for (QLineEdit *factor : userUnitFactor) {
        factor->clear();
    }
    ComboBoxAufstarteinheit->clear();
    ComboBoxAufstarteinheit->addItems(startupUnitsOf(deviceType));
    ComboBoxAufstarteinheit->setCurrentIndex(-1);
}

UnitsForm UnitsPage::form() const {
    UnitsForm f;
    f.startIndex = ComboBoxAufstarteinheit->currentIndex();
    f.startCount = ComboBoxAufstarteinheit->count();
    f.powerDown = EditAusschaltenNach->text();
    for (std::size_t i = 0; i < 24; ++i) {
        f.flags[i / 8] |= static_cast<std::uint8_t>((flagBoxes[i]->isChecked() ? 1U : 0U) << (i % 8));
    }
    for (std::size_t n = 0; n < 5; ++n) {
        f.inUse[n] = userUnitInUse[n]->isChecked();
        f.factorText[n] = userUnitFactor[n]->text();
        for (std::size_t x = 0; x < 4; ++x) {
            f.charPosition[n][x] = userUnitChars[n][x]->currentIndex();
        }
    }
    return f;
}

void UnitsPage::setForm(const UnitsForm &f) {
    setCurrentIndex(ComboBoxAufstarteinheit, f.startIndex);
    setText(EditAusschaltenNach, f.powerDown);
    for (std::size_t i = 0; i < 24; ++i) {
        setChecked(flagBoxes[i], (f.flags[i / 8] >> (i % 8)) & 1U);
    }
    for (std::size_t n = 0; n < 5; ++n) {
        setChecked(userUnitInUse[n], f.inUse[n]);
        setText(userUnitFactor[n], f.factorText[n]);
        for (std::size_t x = 0; x < 4; ++x) {
            setCurrentIndex(userUnitChars[n][x], f.charPosition[n][x]);
        }
    }
}

void UnitsPage::showReading(int deviceType, const UnitConfigurationReading &c, const QByteArray &alphabet, int count) {
    UnitsForm f = form();
    ::showReading(f, deviceType, c, alphabet, count);
    setForm(f);
}

void UnitsPage::showCompleteReading(int deviceType, const UnitConfigurationReading &c) {
    UnitsForm f = form();
    ::showCompleteReading(f, deviceType, c);
    setForm(f);
    const bool shown = deviceType != 9;
    for (QWidget *w : {static_cast<QWidget *>(GroupBox2), static_cast<QWidget *>(ComboBoxAufstarteinheit),
                       static_cast<QWidget *>(Label12), static_cast<QWidget *>(GroupBox3)}) {
        w->setVisible(shown);
    }
}

std::optional<UnitConfigurationWrite> UnitsPage::configurationToWrite(int deviceType, const QByteArray &alphabet,
                                                                      QString &error) {
    UnitsForm f = form();
    std::optional<UnitConfigurationWrite> c = ::configurationToWrite(f, deviceType, alphabet, error);
    setText(EditAusschaltenNach, f.powerDown);  // the cleaned text, also when a factor is refused
    return c;
}

TarnConfiguration UnitsPage::tarnConfiguration(int deviceType, const QByteArray &alphabet) const {
    return ::tarnConfiguration(form(), deviceType, alphabet);
}

void UnitsPage::showTarnConfiguration(const TarnConfiguration &c, const QByteArray &alphabet, int count) {
    UnitsForm f = form();
    ::showTarnConfiguration(f, c, alphabet, count);
    setForm(f);
}

void UnitsPage::setWriteEnabled(bool enabled) {
    WriteButton->setEnabled(enabled);
}

void UnitsPage::checkFloat(QString &text) {
    ::checkFloat(text);
}

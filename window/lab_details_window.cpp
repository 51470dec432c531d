/*
 * Edits the lab's details between the settings file and a set of widgets, which are the one place
 * the values live while the dialog is open. The constructor leaves the fields blank, so
 * showDetails() has to run before the user sees them. details() reads the widgets back, accept()
 * checks the result and hands it to writeDetails(), and the dialog closes once that has succeeded.
 * Reading and writing each load the settings file anew instead of sharing a copy.
 */
#include "window/lab_details_window.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "configfile/ini_file.h"
#include "window/host.h"

namespace {

// The edit has no parent yet: it belongs to the dialog once the layout that holds it is installed
// there.
QLineEdit *makeEdit(const char *name) {
    auto *edit = new QLineEdit;
    edit->setObjectName(QString::fromLatin1(name));
    return edit;
}

// Turns a path into text for the messages; no file is touched.
QString pathText(const std::filesystem::path &path) {
    return QString::fromStdString(path.string());
}

}  // namespace

// Builds the controls and connects the buttons without reading the settings file. The host is held
// by reference, so it must outlive the dialog.
LabDetailsWindow::LabDetailsWindow(Host &host, std::filesystem::path settingsFile, QWidget *parent)
    : QDialog(parent), host_(host), settingsFile_(std::move(settingsFile)) {
    setObjectName(QStringLiteral("LabDetailsWindow"));
    setWindowTitle(QStringLiteral("Lab details"));

    NameEdit = makeEdit("NameEdit");
    AddressEdit = new QPlainTextEdit;
    AddressEdit->setObjectName(QStringLiteral("AddressEdit"));
    // Without this the Tab key would put a tab character into the address instead of moving to the
    // next field.
    AddressEdit->setTabChangesFocus(true);
    // Room for about five lines of text in the current font; a longer address scrolls.
    AddressEdit->setFixedHeight(AddressEdit->fontMetrics().lineSpacing() * 5);
    CountryEdit = makeEdit("CountryEdit");
    // The placeholders are hints that show while a field is empty; text() never returns them, so
    // an empty field is still read as empty.
    CountryEdit->setPlaceholderText(QStringLiteral("two letters, such as DE"));
    PlaceEdit = makeEdit("PlaceEdit");
    PlaceEdit->setPlaceholderText(QStringLiteral("empty: the lab's address"));
    AccreditationEdit = makeEdit("AccreditationEdit");
    AccreditationEdit->setPlaceholderText(QStringLiteral("empty: none"));
    LogoEdit = makeEdit("LogoEdit");
    LogoEdit->setPlaceholderText(QStringLiteral("empty: none"));
    LogoButton = new QPushButton(QStringLiteral("Choose..."));
    LogoButton->setObjectName(QStringLiteral("LogoButton"));
    NumberPatternEdit = makeEdit("NumberPatternEdit");
    NumberPatternEdit->setToolTip(
        QStringLiteral("{year} is the year of issue, {seq} the certificate's sequence number, {seq:4} the same with "
                       "at least four digits"));
    ApprovalBox = new QCheckBox(QStringLiteral("A second person approves each certificate before it is issued"));
    ApprovalBox->setObjectName(QStringLiteral("ApprovalBox"));
    DueDateBox = new QCheckBox(QStringLiteral("The customer asked for a due date on the certificate"));
    DueDateBox->setObjectName(QStringLiteral("DueDateBox"));
    OkButton = new QPushButton(QStringLiteral("OK"));
    OkButton->setObjectName(QStringLiteral("OkButton"));
    // Enter in one of the single-line fields presses this button and so runs accept().
    OkButton->setDefault(true);
    CancelButton = new QPushButton(QStringLiteral("Cancel"));
    CancelButton->setObjectName(QStringLiteral("CancelButton"));

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("Name:"), NameEdit);
    form->addRow(QStringLiteral("Address:"), AddressEdit);
    form->addRow(QStringLiteral("Country code:"), CountryEdit);
    form->addRow(QStringLiteral("Place of calibration:"), PlaceEdit);
    form->addRow(QStringLiteral("Accreditation:"), AccreditationEdit);
    auto *logo = new QHBoxLayout;
    logo->addWidget(LogoEdit, 1);
    logo->addWidget(LogoButton);
    form->addRow(QStringLiteral("Logo:"), logo);
    form->addRow(QStringLiteral("Certificate number:"), NumberPatternEdit);
    form->addRow(QString(), ApprovalBox);
    form->addRow(QString(), DueDateBox);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(OkButton);
    buttons->addWidget(CancelButton);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    // With this the nested layouts belong to the dialog, which becomes the parent of the widgets
    // in them and deletes them with itself.
    layout->addLayout(buttons);

    connect(LogoButton, &QPushButton::clicked, this, [this] { chooseLogo(); });
    // accept() is overridden to check and write first; reject() is the inherited one, so Cancel
    // closes without writing.
    connect(OkButton, &QPushButton::clicked, this, &LabDetailsWindow::accept);
    connect(CancelButton, &QPushButton::clicked, this, &LabDetailsWindow::reject);
}

// Overwrites whatever the fields hold, including edits that were not written.
void LabDetailsWindow::showDetails() {
    const std::optional<IniFile> ini = IniFile::loadForUpdate(settingsFile_);
    if (!ini) {
        host_.showMessage(QStringLiteral("Cannot read the settings file %1: the lab details it holds cannot be shown.")
                              .arg(pathText(settingsFile_)));
    }
    // After a failed read the fields get the values of a default LabDetails rather than keep those
    // of an earlier showing.
    const LabDetails lab = ini ? labDetailsOf(*ini) : LabDetails{};
    NameEdit->setText(lab.name);
    AddressEdit->setPlainText(lab.address);
    CountryEdit->setText(lab.countryCode);
    PlaceEdit->setText(lab.place);
    AccreditationEdit->setText(lab.accreditation);
    LogoEdit->setText(lab.logoPath);
    NumberPatternEdit->setText(lab.numberPattern);
    ApprovalBox->setChecked(lab.approvalRequired);
    DueDateBox->setChecked(lab.statesDueDate);
}

// Reads the widgets as they stand, without judging them. The texts are trimmed at both ends, so a
// field of blanks counts as empty in the checks and in the file; line breaks inside the address
// stay.
LabDetails LabDetailsWindow::details() const {
    LabDetails lab;
    lab.name = NameEdit->text().trimmed();
    lab.address = AddressEdit->toPlainText().trimmed();
    lab.countryCode = CountryEdit->text().trimmed();
    lab.place = PlaceEdit->text().trimmed();
    lab.accreditation = AccreditationEdit->text().trimmed();
    lab.logoPath = LogoEdit->text().trimmed();
    lab.numberPattern = NumberPatternEdit->text().trimmed();
    lab.approvalRequired = ApprovalBox->isChecked();
    lab.statesDueDate = DueDateBox->isChecked();
    return lab;
}

void LabDetailsWindow::chooseLogo() {
    FileDialogSetup setup;
    setup.title = QStringLiteral("Choose the lab's logo");
    setup.filter = QStringLiteral("Pictures (*.png *.jpg *.jpeg)");
    // The dialog starts from the present entry, which may be empty.
    setup.initialPath = LogoEdit->text().trimmed();
    // Cancelling gives nullopt and leaves the entry as it was. A chosen file goes into the field
    // alone; it reaches the settings file with OK.
    if (const std::optional<QString> file = host_.askOpenFileName(setup)) {
        LogoEdit->setText(*file);
    }
}

// Works on one snapshot of the fields, so that what was checked is exactly what is written. Each
// way out before QDialog::accept() leaves the dialog open with the user's entries intact.
void LabDetailsWindow::accept() {
    const LabDetails lab = details();
    QStringList problems = labDetailsProblems(lab);
    // Found now rather than when the first certificate is made of it.
    if (!lab.logoPath.isEmpty() && !QFileInfo(lab.logoPath).isFile()) {
        // Added to the list instead of shown by itself, so that one message tells everything. A
        // folder is refused too, since isFile() is false for it; an empty path means no logo and
        // is not looked up.
        problems << QStringLiteral("The logo file %1 does not exist.").arg(lab.logoPath);
    }
    if (!problems.isEmpty()) {
        host_.showMessage(problems.join(QLatin1Char('\n')) + QStringLiteral("\n\nThe lab details were not written."));
        return;
    }
    // A failed write has already been told by writeDetails(), so nothing is added here.
    if (writeDetails(lab)) {
        QDialog::accept();
    }
}

bool LabDetailsWindow::writeDetails(const LabDetails &lab) {
    // Loaded again just before the change: the save writes the whole file, and a copy from the
    // time the dialog was filled would undo settings that changed since.
    std::optional<IniFile> ini = IniFile::loadForUpdate(settingsFile_);
    if (!ini) {
        // Replacing it would lose the settings nobody could read.
        host_.showMessage(QStringLiteral("Cannot read the settings file %1: it was left as it is and the lab "
                                         "details were not written.")
                              .arg(pathText(settingsFile_)));
        return false;
    }
    // This changes the copy in memory; the file is untouched until save().
    writeLabDetails(*ini, lab);
    if (!ini->save(settingsFile_)) {
        host_.showMessage(QStringLiteral("Cannot write the settings file %1: the lab details were not written.")
                              .arg(pathText(settingsFile_)));
        return false;
    }
    return true;
}

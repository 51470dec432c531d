/*
 * Shows the program and Qt versions with the places of the settings, backups and records, and also
 * works out the default records file and finds the manual. Each place is a label holding a link;
 * following it makes the dialog emit folderRequested with a local path, and opening the folder is
 * left to the receiver. The records row can be refreshed through showRecords while the dialog
 * exists.
 */
#include "window/about_dialog.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QLabel>
#include <QStandardPaths>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// A place as a link to its folder, its full name as the text.
QString placeText(const QString &shown, const QString &folder) {
    // Both values go into one arg call on purpose: an encoded folder can contain "%20", which a
    // second, chained arg would take for a placeholder. Escaping keeps characters such as & or <
    // in a path from being read as markup.
    return QStringLiteral("<a href=\"%1\">%2</a>")
        .arg(QUrl::fromLocalFile(folder).toString(QUrl::FullyEncoded).toHtmlEscaped(),
             QDir::toNativeSeparators(shown).toHtmlEscaped());
}

QLabel *placeLabel(const char *name, const QString &shown, const QString &folder, QWidget *parent) {
    auto *label = new QLabel(placeText(shown, folder), parent);
    label->setObjectName(QString::fromLatin1(name));
    // Every text set on this label later is read as HTML as well, so showRecords has to escape
    // plain names.
    label->setTextFormat(Qt::RichText);
    label->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    return label;
}

}  // namespace

// Only composes the path; neither the folder nor the file is created here.
QString defaultRecordsFile() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/Presvik/records.sqlite");
}

QString manualFile(const QString &programFolder) {
    // The package puts the program in <prefix>/bin and its documentation in <prefix>/share/doc/presvik; the
    // program built from the sources runs in build/, beside the README.
    const QDir program(programFolder);
    // The order is the preference: the first candidate that is a regular file wins, and an empty
    // string comes back if none is.
    for (const char *candidate :
         {"../share/doc/presvik/README.md", "../share/doc/presvik/README.Debian", "../README.md"}) {
        const QFileInfo file(program.filePath(QString::fromLatin1(candidate)));
        if (file.isFile()) {
            // Resolves the ".." parts and any symbolic links, so the caller gets a plain absolute
            // path.
            return file.canonicalFilePath();
        }
    }
    return QString();
}

AboutDialog::AboutDialog(const ProgramPlaces &places, QWidget *parent) : QDialog(parent) {
    setObjectName(QStringLiteral("AboutBox"));
    setWindowTitle(QStringLiteral("About Presvik"));
    auto *layout = new QVBoxLayout(this);
    VersionLabel =
        new QLabel(QStringLiteral("Presvik %1\nQt %2").arg(QStringLiteral(PRESVIK_VERSION), qVersion()), this);
    VersionLabel->setObjectName(QStringLiteral("VersionLabel"));
    VersionLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QFont bold = VersionLabel->font();
    bold.setBold(true);
    VersionLabel->setFont(bold);
    layout->addWidget(VersionLabel);
    layout->addWidget(new QLabel(QStringLiteral("Configuration of digital pressure gauges on a serial port."), this));

    auto *form = new QFormLayout;
    SettingsLabel =
        placeLabel("SettingsLabel", places.settingsFile, QFileInfo(places.settingsFile).absolutePath(), this);
    BackupsLabel = placeLabel("BackupsLabel", places.backupFolder, places.backupFolder, this);
    // Created empty because showRecords fills it, and it must exist before that call.
    RecordsLabel = placeLabel("RecordsLabel", QString(), QString(), this);
    showRecords(places);
    form->addRow(QStringLiteral("Settings file:"), SettingsLabel);
    form->addRow(QStringLiteral("Backups:"), BackupsLabel);
    form->addRow(QStringLiteral("Records:"), RecordsLabel);
    layout->addLayout(form);
    for (QLabel *label : {SettingsLabel, BackupsLabel, RecordsLabel}) {
        connect(label, &QLabel::linkActivated, this,
                [this](const QString &link) { emit folderRequested(QUrl(link).toLocalFile()); });
    }

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    // The Close button has the reject role, so it arrives as rejected.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::close);
    layout->addWidget(buttons);
}

// The name is tested before the file: no name means no records, a name without a file has no
// folder to link to, and only a file gets a link.
void AboutDialog::showRecords(const ProgramPlaces &places) {
    if (places.recordsName.isEmpty()) {
        RecordsLabel->setText(QStringLiteral("none kept: the settings file names no database that can be used"));
    } else if (places.recordsFile.isEmpty()) {
        RecordsLabel->setText(places.recordsName.toHtmlEscaped());  // a server: no folder to show
    } else {
        // Until the first record the file does not exist: the row says so.
        const QString shown = QFileInfo::exists(places.recordsFile)
                                  ? places.recordsName
                                  : places.recordsName + QStringLiteral(" (none kept yet)");
        // The link leads to the folder holding the database, so the file name is cut off.
        RecordsLabel->setText(placeText(shown, QFileInfo(places.recordsFile).absolutePath()));
    }
}

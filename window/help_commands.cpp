// Menu Help: the manual and what the program is and where it keeps its files (the connection check is the
// Read's companion, in read_command.cpp).
#include <QFileInfo>

#include "window/about_dialog.h"
#include "window/host.h"
#include "window/tform1.h"

// The path is looked up afresh on each click, and an empty result is how manualFile() says that it
// found nothing.
void TForm1::ManualClick() {
    const QString file = manualFile(ProgramFolder);
    if (file.isEmpty()) {
        env_.host->showMessage(
            QStringLiteral("No manual is installed beside this program. The package installs it in "
                           "/usr/share/doc/presvik and as manual pages (man presvik, man presvik-cli); the "
                           "sources hold it as README.md."));
        return;
    }
    if (!env_.host->openDocument(file)) {
        env_.host->showMessage(QStringLiteral("No program of this desktop opens %1.").arg(file));
    }
}

void TForm1::AboutClick() {
    // The list counts from 0 and the ports from 1, so the first entry asks for port 1; with
    // nothing selected currentIndex() is -1 and port 0 is asked for.
    const std::optional<RecordsLocation> records = recordsLocationOf(ComboBoxComPort->currentIndex() + 1);
    const bool recordsFile = records && records->kind == RecordsLocation::Kind::SQLite;
    // A path is passed on for records of the SQLite kind; for another kind it stays empty while
    // the name is still given.
    const ProgramPlaces places{QString::fromStdString(env_.settingsFile.string()),
                               QString::fromStdString(backups_.folder().string()),
                               recordsFile ? records->path : QString(), records ? records->name : QString()};
    // The dialog is made on the first click and then reused, so the signal is connected once; a
    // connection made on each click would repeat the message or the opening of the folder.
    if (AboutBox == nullptr) {
        AboutBox = new AboutDialog(places, this);
        connect(AboutBox, &AboutDialog::folderRequested, this, [this](const QString &folder) {
            // Tested before the file manager is tried, so that a missing folder is not told as a
            // desktop without one.
            if (!QFileInfo(folder).isDir()) {
                env_.host->showMessage(
                    QStringLiteral("The folder %1 does not exist yet: the program makes it when it first keeps "
                                   "something there.")
                        .arg(folder));
            } else if (!env_.host->openFolder(folder)) {
                env_.host->showMessage(QStringLiteral("No file manager of this desktop opens %1.").arg(folder));
            }
        });
    }
    // A reused dialog was built with the places of an earlier click, and the selected port may
    // have changed since.
    AboutBox->showRecords(places);
    AboutBox->show();
    AboutBox->raise();
    AboutBox->activateWindow();
}

#pragma once

#include <QDialog>
#include <QString>

class QLabel;

// Where the program keeps its files, as Help > About shows them.
struct ProgramPlaces {
    QString settingsFile;
    QString backupFolder;
    QString recordsFile;  // the records database in use when it is a file; empty when it is not
    QString recordsName;  // the records database in use as named; empty when no records are kept
};

// The records of live monitoring, in the user's data folder beside the backups.
QString defaultRecordsFile();

// The installed documentation found from the program's folder: the package's, or the README beside the build
// folder; empty when there is none.
QString manualFile(const QString &programFolder);

// Help > About: the program's and Qt's versions and where the program keeps its files, each place a link to
// its folder.
class AboutDialog : public QDialog {
    Q_OBJECT

public:
    AboutDialog(const ProgramPlaces &places, QWidget *parent);
    // The records row anew: the database in use follows the selected port.
    void showRecords(const ProgramPlaces &places);

    QLabel *VersionLabel = nullptr;
    QLabel *SettingsLabel = nullptr;
    QLabel *BackupsLabel = nullptr;
    QLabel *RecordsLabel = nullptr;

signals:
    // A place's link was followed: the folder to show.
    void folderRequested(const QString &folder);
};

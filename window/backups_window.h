#pragma once

#include <QWidget>
#include <filesystem>

class Host;
class QLabel;
class QPushButton;
class QTreeWidget;

// The backups kept before changes, by gauge and time, with damaged files apart. Open takes one into the Units
// page as Open does; Restore writes back everything it holds. The simulated gauge's backups, kept in a folder
// of their own, are listed after the real gauges' under groups that say so: a demonstration can be restored
// from here, and is never taken for a real gauge.
class BackupsWindow : public QWidget {
    Q_OBJECT

public:
    BackupsWindow(std::filesystem::path folder, Host &host, QWidget *parent);

    // Reads the folder again.
    void refresh();
    // The file of the selected backup; empty when none is selected.
    QString selectedFile() const;

    QLabel *FolderLabel = nullptr;
    QLabel *SimulatedFolderLabel = nullptr;
    QTreeWidget *BackupTree = nullptr;
    QPushButton *OpenButton = nullptr;
    QPushButton *RestoreButton = nullptr;
    QPushButton *FolderButton = nullptr;
    QPushButton *RefreshButton = nullptr;

signals:
    void openRequested(const QString &fileName);
    void restoreRequested(const QString &fileName);

private:
    void updateButtons();
    // Shows the folder in the file manager, or says where it is when none can.
    void showFolder();

    std::filesystem::path folder_;
    Host &host_;
};

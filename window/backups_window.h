#pragma once

#include <QWidget>
#include <filesystem>

class QLabel;
class QPushButton;
class QTreeWidget;

// The backups kept before changes, by gauge and time, with damaged files apart. Open takes one into the Units
// page as Open does; Restore writes back everything it holds.
class BackupsWindow : public QWidget {
    Q_OBJECT

public:
    BackupsWindow(std::filesystem::path folder, QWidget *parent);

    // Reads the folder again.
    void refresh();
    // The file of the selected backup; empty when none is selected.
    QString selectedFile() const;

    QLabel *FolderLabel = nullptr;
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

    std::filesystem::path folder_;
};

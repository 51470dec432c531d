/*
 * Shows the backup files of two folders as a tree and passes the chosen file on by signals;
 * loading it or writing it to a gauge is left to whoever is connected. refresh() rebuilds the tree
 * from disk and stores in each backup's row its path and whether it holds a display configuration.
 * selectedFile() and updateButtons() work from this stored data alone and do not open files. Group
 * rows, damaged files and the placeholder store no path, so selecting one gives an empty name and
 * disables Open and Restore.
 */
#include "window/backups_window.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <iterator>
#include <map>
#include <system_error>
#include <vector>

#include "gauge/gauge_backup.h"
#include "window/host.h"

namespace {

// One role serves two columns: column 0 holds the full path, column 1 whether there is a display
// configuration to open.
constexpr int kFileRole = Qt::UserRole;

QString fileText(const std::filesystem::path &path) {
    return QString::fromStdString(path.string());
}

}  // namespace

// Qt::Window makes this a window of its own although it has a parent; without the flag it would be
// drawn inside the parent. The parent still deletes it. host is kept by reference and must outlive
// the window.
BackupsWindow::BackupsWindow(std::filesystem::path folder, Host &host, QWidget *parent)
    : QWidget(parent, Qt::Window), folder_(std::move(folder)), host_(host) {
    setObjectName(QStringLiteral("BackupList"));
    setWindowTitle(QStringLiteral("Backups"));
    auto *layout = new QVBoxLayout(this);
    FolderLabel = new QLabel(QStringLiteral("Folder: %1").arg(fileText(folder_)), this);
    FolderLabel->setObjectName(QStringLiteral("FolderLabel"));
    FolderLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(FolderLabel);
    SimulatedFolderLabel =
        new QLabel(QStringLiteral("The simulated gauge's backups are kept apart, in %1, and listed last")
                       .arg(fileText(simulatedBackupFolder(folder_))),
                   this);
    SimulatedFolderLabel->setObjectName(QStringLiteral("SimulatedFolderLabel"));
    SimulatedFolderLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(SimulatedFolderLabel);
    BackupTree = new QTreeWidget(this);
    BackupTree->setObjectName(QStringLiteral("BackupTree"));
    BackupTree->setHeaderLabels({QStringLiteral("Gauge / time"), QStringLiteral("Change"), QStringLiteral("File")});
    BackupTree->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    layout->addWidget(BackupTree);
    auto *buttons = new QHBoxLayout;
    // b refers to the member pointer, so the call both makes the button and stores it. The order
    // of the calls is the order in the row.
    const auto button = [&](QPushButton *&b, const char *name, const QString &text) {
        b = new QPushButton(text, this);
        b->setObjectName(QString::fromLatin1(name));
        buttons->addWidget(b);
    };
    button(OpenButton, "OpenButton", QStringLiteral("Open"));
    button(RestoreButton, "RestoreButton", QStringLiteral("Restore..."));
    buttons->addStretch();
    button(RefreshButton, "RefreshButton", QStringLiteral("Refresh"));
    button(FolderButton, "FolderButton", QStringLiteral("Show folder"));
    layout->addLayout(buttons);
    OpenButton->setToolTip(
        QStringLiteral("Opens the display configuration into the Units page; Write then restores it"));
    RestoreButton->setToolTip(QStringLiteral("Writes back everything the backup holds to the gauge it was made of"));

    connect(BackupTree, &QTreeWidget::itemSelectionChanged, this, [this] { updateButtons(); });
    // A double click does not pass through the Open button, so its enabled state is checked here;
    // otherwise a group row would send an empty file name.
    connect(BackupTree, &QTreeWidget::itemDoubleClicked, this, [this] {
        if (OpenButton->isEnabled()) {
            emit openRequested(selectedFile());
        }
    });
    connect(OpenButton, &QPushButton::clicked, this, [this] { emit openRequested(selectedFile()); });
    connect(RestoreButton, &QPushButton::clicked, this, [this] { emit restoreRequested(selectedFile()); });
    connect(RefreshButton, &QPushButton::clicked, this, [this] { refresh(); });
    connect(FolderButton, &QPushButton::clicked, this, [this] { showFolder(); });
    resize(720, 420);
    // Comes last because it fills the tree and sets the buttons, which all have to exist by then.
    refresh();
}

void BackupsWindow::refresh() {
    BackupTree->clear();
    // The real gauges' backups, then the simulated gauge's, then the damaged files of both folders.
    struct Listed {
        BackupEntry entry;
        bool simulated;
    };
    std::vector<Listed> listed;
    std::vector<Listed> damagedFiles;
    // false comes first, which puts the real gauges' groups at the top.
    for (const bool simulated : {false, true}) {
        // The returned list lives until the loop ends, so its entries can be moved out instead of
        // copied.
        for (BackupEntry &entry : listBackups(simulated ? simulatedBackupFolder(folder_) : folder_)) {
            (entry.backup ? listed : damagedFiles).push_back({std::move(entry), simulated});
        }
    }
    // Appended at the end so that the group of damaged files is created last and stands at the
    // bottom.
    listed.insert(listed.end(), std::make_move_iterator(damagedFiles.begin()),
                  std::make_move_iterator(damagedFiles.end()));
    // Finds the group row for a gauge's text. The groups stand in the order in which they are
    // first met, not in the order of the map.
    std::map<QString, QTreeWidgetItem *> gauges;
    QTreeWidgetItem *damaged = nullptr;
    for (const auto &[entry, simulated] : listed) {
        const QString file = QString::fromStdString(entry.path.filename().string());
        QTreeWidgetItem *item = nullptr;
        if (entry.backup) {
            // The suffix also keeps a simulated gauge out of the group of a real one with the same
            // text.
            const QString gauge = simulated ? entry.backup->gaugeText() + QStringLiteral(" (simulated gauge)")
                                            : entry.backup->gaugeText();
            // A new key starts as null, and because parent is a reference, the row made below is
            // stored in the map for the gauge's next backup.
            QTreeWidgetItem *&parent = gauges[gauge];
            if (!parent) {
                parent = new QTreeWidgetItem(BackupTree, {gauge});
                parent->setExpanded(true);
            }
            item = new QTreeWidgetItem(parent, {entry.backup->time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")),
                                                entry.backup->change, file});
            item->setData(0, kFileRole, fileText(entry.path));
            item->setData(1, kFileRole, entry.backup->display.has_value());
        } else {
            if (!damaged) {
                damaged = new QTreeWidgetItem(BackupTree, {QStringLiteral("Damaged files")});
                damaged->setExpanded(true);
            }
            item = new QTreeWidgetItem(damaged, {file, QStringLiteral("The file %1").arg(entry.problem), file});
        }
        item->setToolTip(2, fileText(entry.path));
    }
    // Explains an empty list; the row has no path, so it cannot be opened or restored.
    if (BackupTree->topLevelItemCount() == 0) {
        new QTreeWidgetItem(BackupTree, {QStringLiteral("No backups yet: one is kept before each change to a gauge")});
    }
    // The rows are new and none is selected, so Open and Restore are off until the user selects a
    // backup again.
    updateButtons();
}

// A row without a stored path gives an invalid value, which turns into an empty string just as no
// selection does.
QString BackupsWindow::selectedFile() const {
    const QList<QTreeWidgetItem *> items = BackupTree->selectedItems();
    return items.isEmpty() ? QString() : items.constFirst()->data(0, kFileRole).toString();
}

void BackupsWindow::showFolder() {
    std::error_code ec;
    // With ec a failure does not throw; it is not looked at, as openFolder() then decides whether
    // the message with the path is needed. Only the real gauges' folder is made and shown.
    std::filesystem::create_directories(folder_, ec);  // before the first backup, an empty folder shows
    const QString folder = fileText(folder_);
    if (!host_.openFolder(folder)) {
        host_.showMessage(QStringLiteral("No file manager could show the folder. The backups are in:\n%1").arg(folder));
    }
}

void BackupsWindow::updateButtons() {
    const QList<QTreeWidgetItem *> items = BackupTree->selectedItems();
    const bool backup = !selectedFile().isEmpty();
    // A non-empty file name proves that a row is selected, so it must be tested before
    // constFirst(), which needs a non-empty list. A backup without a display part leaves Open off
    // and Restore on.
    OpenButton->setEnabled(backup && items.constFirst()->data(1, kFileRole).toBool());
    RestoreButton->setEnabled(backup);
}

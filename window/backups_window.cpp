#include "window/backups_window.h"

#include <QDesktopServices>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>
#include <map>

#include "gauge/gauge_backup.h"

namespace {

constexpr int kFileRole = Qt::UserRole;

QString fileText(const std::filesystem::path &path) {
    return QString::fromStdString(path.string());
}

}  // namespace

BackupsWindow::BackupsWindow(std::filesystem::path folder, QWidget *parent)
    : QWidget(parent, Qt::Window), folder_(std::move(folder)) {
    setObjectName(QStringLiteral("BackupList"));
    setWindowTitle(QStringLiteral("Backups"));
    auto *layout = new QVBoxLayout(this);
    FolderLabel = new QLabel(QStringLiteral("Folder: %1").arg(fileText(folder_)), this);
    FolderLabel->setObjectName(QStringLiteral("FolderLabel"));
    FolderLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(FolderLabel);
    BackupTree = new QTreeWidget(this);
    BackupTree->setObjectName(QStringLiteral("BackupTree"));
    BackupTree->setHeaderLabels({QStringLiteral("Gauge / time"), QStringLiteral("Change"), QStringLiteral("File")});
    BackupTree->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    layout->addWidget(BackupTree);
    auto *buttons = new QHBoxLayout;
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
    connect(BackupTree, &QTreeWidget::itemDoubleClicked, this, [this] {
        if (OpenButton->isEnabled()) {
            emit openRequested(selectedFile());
        }
    });
    connect(OpenButton, &QPushButton::clicked, this, [this] { emit openRequested(selectedFile()); });
    connect(RestoreButton, &QPushButton::clicked, this, [this] { emit restoreRequested(selectedFile()); });
    connect(RefreshButton, &QPushButton::clicked, this, [this] { refresh(); });
    connect(FolderButton, &QPushButton::clicked, this,
            [this] { QDesktopServices::openUrl(QUrl::fromLocalFile(fileText(folder_))); });
    resize(720, 420);
    refresh();
}

void BackupsWindow::refresh() {
    BackupTree->clear();
    std::map<QString, QTreeWidgetItem *> gauges;
    QTreeWidgetItem *damaged = nullptr;
    for (const BackupEntry &entry : listBackups(folder_)) {
        const QString file = QString::fromStdString(entry.path.filename().string());
        QTreeWidgetItem *item = nullptr;
        if (entry.backup) {
            const QString gauge = entry.backup->gaugeText();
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
    if (BackupTree->topLevelItemCount() == 0) {
        new QTreeWidgetItem(BackupTree, {QStringLiteral("No backups yet: one is kept before each change to a gauge")});
    }
    updateButtons();
}

QString BackupsWindow::selectedFile() const {
    const QList<QTreeWidgetItem *> items = BackupTree->selectedItems();
    return items.isEmpty() ? QString() : items.constFirst()->data(0, kFileRole).toString();
}

void BackupsWindow::updateButtons() {
    const QList<QTreeWidgetItem *> items = BackupTree->selectedItems();
    const bool backup = !selectedFile().isEmpty();
    OpenButton->setEnabled(backup && items.constFirst()->data(1, kFileRole).toBool());
    RestoreButton->setEnabled(backup);
}

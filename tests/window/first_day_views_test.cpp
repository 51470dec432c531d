// What a technician sees on a first day: reals in the traffic monitor, a Meaning column that takes the window's
// room, boxes of "Enabled units" without a caption that still say what they switch, "Show folder" without a
// file manager, and the simulated gauge's backups apart from real gauges'.
#include <gtest/gtest.h>

#include <QAccessible>

#include "buslink/device_data_map.h"
#include "gauge/gauge_backup.h"
#include "tests/support/form_fixture.h"
#include "window/backups_window.h"
#include "window/traffic_window.h"

namespace {

using TrafficViewTest = FormFixture;

TEST_F(TrafficViewTest, TrafficShowsARealAsItsShortestExactText) {
    gauge.model().setCoefficient(Coefficient::userUnitFactor(1), 1.2345F);
    form().ViewTrafficClick();
    selectPort(3);
    read();
    TrafficModel &model = form().Traffic->model();
    QStringList meanings;
    for (int row = 0; row < model.rowCount(); ++row) {
        meanings << model.data(model.index(row, TrafficModel::Meaning), Qt::DisplayRole).toString();
    }
    EXPECT_TRUE(meanings.contains(QStringLiteral("F30 coefficient 112 (user unit 1 factor): read 1.2345")))
        << meanings.join('\n').toStdString();
}

TEST_F(TrafficViewTest, TrafficMeaningTakesTheRoomOfTheWindow) {
    form().ViewTrafficClick();
    TrafficWindow &traffic = *form().Traffic;
    QHeaderView *header = traffic.Table->horizontalHeader();
    EXPECT_EQ(header->sectionResizeMode(TrafficModel::Meaning), QHeaderView::Stretch);
    QApplication::processEvents();
    const auto widths = [&] {
        std::vector<int> w;
        for (int c = 0; c < TrafficModel::ColumnCount; ++c) {
            w.push_back(header->sectionSize(c));
        }
        return w;
    };
    const std::vector<int> before = widths();
    traffic.resize(traffic.width() + 300, traffic.height());
    QApplication::processEvents();
    const std::vector<int> after = widths();
    for (int c = 0; c < TrafficModel::ColumnCount; ++c) {
        EXPECT_EQ(after[static_cast<std::size_t>(c)] - before[static_cast<std::size_t>(c)],
                  c == TrafficModel::Meaning ? 300 : 0)
            << c;
    }
    // The columns fill the table: no empty strip at the right, no Duration cut off.
    EXPECT_EQ(header->length(), header->viewport()->width());
}

struct FlagBoxCase {
    int type;
    const char *box;
    const char *caption;
    const char *name;  // what a screen reader says and the tooltip shows; the caption only when there is one
};

class UnitsFlagBoxNameTest : public FormFixture, public ::testing::WithParamInterface<FlagBoxCase> {};

TEST_P(UnitsFlagBoxNameTest, ABoxWithoutCaptionSaysWhatItSwitches) {
    const FlagBoxCase &c = GetParam();
    useGauge(c.type);
    form().ApplyUnitsProfile(c.type == 1 ? 4 : 1);  // what a box said before must not stay
    selectPort(3);
    read();
    QCheckBox *box = form().findChild<QCheckBox *>(QString::fromLatin1(c.box));
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text(), QString::fromLatin1(c.caption));
    const QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(box);
    ASSERT_NE(accessible, nullptr);
    const QString described = QString::fromLatin1(c.name);
    EXPECT_EQ(accessible->text(QAccessible::Name), described);
    EXPECT_EQ(box->toolTip(), box->text().isEmpty() ? described : QString());
}

INSTANTIATE_TEST_SUITE_P(
    Boxes, UnitsFlagBoxNameTest,
    ::testing::Values(
        FlagBoxCase{4, "CheckBox5", "", "Enabled units, column 1, bit 4: no function on this device type"},
        FlagBoxCase{4, "CheckBox28", "", "Enabled units, column 3, bit 6: no function on this device type"},
        FlagBoxCase{3, "CheckBox22", "", "Enabled units, column 3, bit 0: no function on this device type"},
        FlagBoxCase{1, "CheckBox21", "",
                    "Enabled units, column 2, bit 7: not named on this device type; Write sends it as set"},
        FlagBoxCase{6, "CheckBox29", "",
                    "Enabled units, column 3, bit 7: not named on this device type; Write sends it as set"},
        FlagBoxCase{7, "CheckBox22", "", "Enabled units, column 3, bit 0: no function on this device type"},
        FlagBoxCase{1, "CheckBox5", "Peak", "Peak"}));

// What an editable box without caption says about Write is what Write does with it.
class UnitsFlagBoxWriteTest : public FormFixture, public ::testing::WithParamInterface<FlagBoxCase> {};

TEST_P(UnitsFlagBoxWriteTest, WriteSendsTheBitOnlyWhereTheBoxSaysSo) {
    const FlagBoxCase &c = GetParam();
    useGauge(c.type);
    selectPort(3);
    read();
    QCheckBox *box = form().findChild<QCheckBox *>(QString::fromLatin1(c.box));
    ASSERT_TRUE(box->isEnabled());
    form().WriteButtonClick();  // the page as read
    const auto held = gauge.model().indexes;
    box->click();
    form().WriteButtonClick();
    EXPECT_EQ(gauge.model().indexes != held, box->toolTip().endsWith(QStringLiteral("Write sends it as set")));
}

INSTANTIATE_TEST_SUITE_P(Boxes, UnitsFlagBoxWriteTest,
                         ::testing::Values(FlagBoxCase{1, "CheckBox21", "", ""}, FlagBoxCase{6, "CheckBox29", "", ""},
                                           FlagBoxCase{7, "CheckBox22", "", ""}));

class SimulatedBackupFolderTest : public FormFixture {
protected:
    SimulatedBackupFolderTest() {
        catalog.entries.push_back({QStringLiteral("Simulated gauge"), QStringLiteral("COM99"), kSimulatedGaugePath});
    }
    // A Write of the Units page with another power-down delay, after a Read of the gauge on the port.
    void changeGaugeOn(int port) {
        selectPort(port);
        read();
        QLineEdit *powerDown = form().Units->EditAusschaltenNach;
        powerDown->setText(powerDown->text() == QStringLiteral("7") ? QStringLiteral("8") : QStringLiteral("7"));
        form().WriteButtonClick();
    }
    static QStringList filesIn(const std::filesystem::path &folder) {
        QStringList files;
        for (const BackupEntry &e : listBackups(folder)) {
            files << QString::fromStdString(e.path.parent_path().string());
        }
        return files;
    }
    QStringList topLevelTexts() {
        QStringList texts;
        QTreeWidget *tree = form().BackupList->BackupTree;
        for (int i = 0; i < tree->topLevelItemCount(); ++i) {
            texts << tree->topLevelItem(i)->text(0);
        }
        return texts;
    }
};

TEST_F(SimulatedBackupFolderTest, ShowFolderWithoutAFileManagerSaysWhereTheFolderIs) {
    form().BackupsClick();
    const QString folder = QString::fromStdString(backupFolder.string());
    host.openFolderWorks = false;
    form().BackupList->FolderButton->click();
    EXPECT_EQ(host.openedFolders, QStringList{folder});
    EXPECT_EQ(host.messages,
              QStringList{QStringLiteral("No file manager could show the folder. The backups are in:\n") + folder});

    host.messages.clear();
    host.openFolderWorks = true;
    form().BackupList->FolderButton->click();
    EXPECT_TRUE(host.messages.isEmpty());
}

TEST_F(SimulatedBackupFolderTest, TheSimulatedGaugesBackupsAreKeptApartAndListedAfterTheRealOnes) {
    const std::filesystem::path simulatedFolder = backupFolder / "simulated";
    changeGaugeOn(99);
    EXPECT_EQ(filesIn(backupFolder), QStringList{});
    EXPECT_EQ(filesIn(simulatedFolder), QStringList{QString::fromStdString(simulatedFolder.string())});
    changeGaugeOn(3);
    EXPECT_EQ(filesIn(backupFolder), QStringList{QString::fromStdString(backupFolder.string())});
    EXPECT_EQ(filesIn(simulatedFolder).size(), 1);

    form().BackupsClick();
    const QString shown = QStringLiteral("SIKT, serial number %1").arg(gauge.model().serialNumber);
    EXPECT_EQ(topLevelTexts(), (QStringList{shown, shown + QStringLiteral(" (simulated gauge)")}));
    EXPECT_EQ(form().BackupList->SimulatedFolderLabel->text(),
              QStringLiteral("The simulated gauge's backups are kept apart, in %1, and listed last")
                  .arg(QString::fromStdString(simulatedFolder.string())));
    // A simulated gauge's backup is restored from the list like any other.
    QTreeWidgetItem *simulated = form().BackupList->BackupTree->topLevelItem(1)->child(0);
    form().BackupList->BackupTree->setCurrentItem(simulated);
    EXPECT_TRUE(form().BackupList->RestoreButton->isEnabled());
    EXPECT_TRUE(form().BackupList->selectedFile().startsWith(QString::fromStdString(simulatedFolder.string())));
}

}  // namespace

#include <gtest/gtest.h>

#include "buslink/big_endian.h"
#include "gauge/gauge_backup.h"
#include "gauge/units_form.h"
#include "service/service_secrets.h"
#include "tests/support/form_fixture.h"
#include "window/backups_window.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// What a gauge holds that a change can touch.
struct Memory {
    std::map<std::uint8_t, std::uint32_t> coefficients;
    std::map<std::uint8_t, ConfigBytes> indexes;
    bool operator==(const Memory &) const = default;
};

void PrintTo(const Memory &m, std::ostream *os) {
    for (const auto &[number, bits] : m.coefficients) {
        *os << "\n  coefficient " << int{number} << " = " << std::hex << bits << std::dec;
    }
    for (const auto &[index, d] : m.indexes) {
        *os << "\n  index " << int{index} << " =";
        for (const std::uint8_t b : d) {
            *os << ' ' << int{b};
        }
    }
}

class BackupTest : public FormFixture {
protected:
    Memory memory() const { return {gauge.model().coefficients, gauge.model().indexes}; }
    std::vector<BackupEntry> backups() const { return listBackups(backupFolder); }
    // Requests that change the gauge: F31, F95 and F101.
    int changeRequests() const {
        return static_cast<int>(std::count_if(gauge.traffic().begin(), gauge.traffic().end(), [](const auto &e) {
            return e.request[1] == 31 || e.request[1] == 95 || e.request[1] == 101;
        }));
    }
    // Another start-up unit, power-down delay and first user-unit factor on the Units page.
    void editPage() {
        UnitsForm f = form().Units->form();
        f.startIndex = f.startIndex == 2 ? 3 : 2;
        f.powerDown = QStringLiteral("7");
        f.inUse[0] = true;
        f.factorText[0] = QStringLiteral("2.5");
        form().Units->setForm(f);
    }
    static std::optional<GaugeBackup> backupIn(const QString &file) {
        QString problem;
        std::optional<GaugeBackup> backup = readBackup(file.toStdString(), problem);
        EXPECT_TRUE(backup) << problem.toStdString();
        return backup;
    }
    QString onlyBackupFile() {
        const std::vector<BackupEntry> all = backups();
        EXPECT_EQ(all.size(), 1U);
        return all.empty() ? QString() : QString::fromStdString(all.front().path.string());
    }
};

class WriteBackupTest : public BackupTest, public ::testing::WithParamInterface<int> {};

TEST_P(WriteBackupTest, AWriteLeavesABackupThatOpenAndWriteRestore) {
    useGauge(GetParam());
    // A *.Tarn file keeps "not in use" as one pattern; Restore keeps the other as well (tested below).
    for (auto &[number, bits] : gauge.model().coefficients) {
        bits = bits == 0xFEFFFFFFU ? 0xFFFFFFFFU : bits;
    }
    selectPort(3);
    read();
    const Memory before = memory();
    editPage();
    form().WriteButtonClick();
    ASSERT_NE(memory(), before);
    EXPECT_TRUE(host.questions.isEmpty());

    const QString file = onlyBackupFile();
    const std::optional<GaugeBackup> backup = backupIn(file);
    ASSERT_TRUE(backup);
    EXPECT_EQ(backup->serialNumber, gauge.model().serialNumber);
    EXPECT_EQ(backup->change, "Write of the display configuration");
    EXPECT_TRUE(QFileInfo(file).fileName().contains(QStringLiteral("_SN%1_").arg(gauge.model().serialNumber)));

    editPage();
    form().WriteButtonClick();
    EXPECT_EQ(backups().size(), 1U);  // the run's first Write kept what the gauge held before it

    form().OpenBackup(file);
    EXPECT_TRUE(form().Units->WriteButton->isEnabled());
    form().WriteButtonClick();
    EXPECT_EQ(memory(), before);
    for (const QString &message : host.messages) {
        EXPECT_EQ(message, "Make Power-On-Reset to activate the changes");  // types 1 and 2 after each Write
    }
}

// Types whose Read and Write carry every value through a *.Tarn file. Type 10 keeps a blank inside a label,
// which the file gives back as no character, and types 11 and 12 read every unit as enabled: Restore, which
// writes what the gauge held, covers them.
INSTANTIATE_TEST_SUITE_P(Types, WriteBackupTest, ::testing::Values(1, 4, 8));

TEST_F(BackupTest, RestoreWritesBackTheDisplayConfigurationExactly) {
    useGauge(10);
    gauge.model().indexes[9] = {'k', ' ', 'g', 0, 0};  // a blank inside a label, which a *.Tarn file does not keep
    selectPort(3);
    read();
    const Memory before = memory();
    editPage();
    form().WriteButtonClick();
    ASSERT_NE(memory(), before);
    host.messages.clear();
    form().RestoreBackup(onlyBackupFile());
    EXPECT_EQ(memory(), before);
    ASSERT_EQ(host.questions.size(), 1);
    EXPECT_TRUE(host.questions[0].startsWith("Write back the backup of TARN5, serial number "));
    EXPECT_EQ(host.messages.first(),
              "The backup was written back to the gauge. Make Power-On-Reset (remove the "
              "battery for 5 seconds) to activate the changes.");
}

TEST_F(BackupTest, FactorySettingsLeaveABackupOfZeroAndGainThatRestoreWritesBack) {
    useGauge(4);
    gauge.model().setCoefficient(64, 0.0125F);
    gauge.model().setCoefficient(65, 1.0075F);
    selectPort(3);
    read();
    const Memory before = memory();
    form().ButtonFactorySettingClick();
    ASSERT_EQ(gauge.model().coefficient(64), 0.0F);
    ASSERT_EQ(gauge.model().coefficient(65), 1.0F);

    const QString file = onlyBackupFile();
    const std::optional<GaugeBackup> backup = backupIn(file);
    ASSERT_TRUE(backup);
    EXPECT_EQ(backup->adjustZero, 0.0125F);
    EXPECT_EQ(backup->adjustGain, 1.0075F);
    EXPECT_FALSE(backup->heldDisplay);  // an adjust does not touch the display configuration

    gauge.clearTraffic();
    form().RestoreBackup(file);
    EXPECT_EQ(memory(), before);
    int takeAdjust = 0;
    for (const TrafficEntry &e : gauge.traffic()) {
        takeAdjust += e.request[1] == 95 ? 1 : 0;
    }
    EXPECT_EQ(takeAdjust, 1);  // zero and gain take effect as after an adjust
}

TEST_F(BackupTest, AServiceFunctionLeavesABackupThatRestoreWritesBack) {
    useGauge(4);
    gauge.model().setCoefficient(92, 0.005F);
    gauge.model().setCoefficient(64, 0.5F);
    selectPort(3);
    read();
    const Memory before = memory();
    form().TabSheetOthers->EditFunctionCode->setText(QStringLiteral("KRDM274"));
    form().Button1Click();
    ASSERT_EQ(gauge.model().coefficient(92), 0.001F);
    const QString file = onlyBackupFile();
    EXPECT_EQ(backupIn(file)->resolution, 0.005F);

    form().ButtonFactorySettingClick();  // a change of another value: a backup of its own
    EXPECT_EQ(backups().size(), 2U);

    form().RestoreBackup(file);
    EXPECT_EQ(gauge.model().coefficient(92), 0.005F);
    EXPECT_EQ(gauge.model().coefficient(64), 0.0F);  // the factory settings stay: another backup holds them
    gauge.model().setCoefficient(64, 0.5F);
    EXPECT_EQ(memory(), before);
}

TEST_F(BackupTest, ALeakStopTimeLeavesABackupThatRestoreWritesBack) {
    useGauge(8);
    selectPort(3);
    read();
    const Memory before = memory();
    form().Leak->EditLeakh->setText(QStringLiteral("1"));
    form().ButtonWriteLeakClick();
    ASSERT_NE(memory(), before);
    form().RestoreBackup(onlyBackupFile());
    EXPECT_EQ(memory(), before);
}

TEST_F(BackupTest, WithoutABackupTheUserDecidesBeforeAnythingIsWritten) {
    // A file where the folder should be: the folder cannot be made.
    QFile blocker(QString::fromStdString(backupFolder.string()));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    useGauge(4);
    selectPort(3);
    read();
    const Memory before = memory();

    host.answers = {false};
    gauge.clearTraffic();
    editPage();
    form().WriteButtonClick();
    ASSERT_EQ(host.questions.size(), 1);
    EXPECT_TRUE(host.questions[0].startsWith("No backup of the gauge could be kept: The folder "));
    EXPECT_TRUE(host.questions[0].endsWith("\n\nWrite to the gauge anyway?"));
    EXPECT_EQ(changeRequests(), 0);
    EXPECT_EQ(memory(), before);
    EXPECT_TRUE(host.messages.isEmpty());  // the answer was the user's own: no error message follows

    host.answers = {false};
    gauge.model().setCoefficient(92, 0.005F);
    form().TabSheetOthers->EditFunctionCode->setText(QStringLiteral("KRDM274"));
    form().Button1Click();
    EXPECT_EQ(gauge.model().coefficient(92), 0.005F);
    EXPECT_EQ(form().TabSheetOthers->LabelOutputText->text(), "No changes made.");

    host.answers = {true};
    editPage();
    form().WriteButtonClick();
    EXPECT_NE(memory(), before);
}

TEST_F(BackupTest, AGaugeNotReadInThisRunCannotBeBackedUp) {
    useGauge(4);
    selectPort(3);
    form().OpenBackup(QString());  // nothing selected: nothing happens
    // A configuration file of this type, then a Write without a Read.
    read();
    ASSERT_TRUE(form().SaveConfigurationFile(dir.filePath(QStringLiteral("a.Tarn"))));
    destroyForm();
    host.answers = {false};
    gauge.clearTraffic();
    form().LoadConfigurationFile(dir.filePath(QStringLiteral("a.Tarn")));
    selectPort(3);
    form().WriteButtonClick();
    ASSERT_EQ(host.questions.size(), 1);
    EXPECT_EQ(host.questions[0],
              "No backup of the gauge could be kept: this gauge has not been read in this run.\n\nWrite to the gauge "
              "anyway?");
    EXPECT_EQ(changeRequests(), 0);
}

TEST_F(BackupTest, ShowChangesBeforeWritingAsksWithTheChangesInWords) {
    useGauge(4);
    selectPort(3);
    read();
    form().ShowChanges->setChecked(true);
    form().ShowChangesClick();
    EXPECT_TRUE(readSettings().contains("ShowChangesBeforeWriting=1\r\n"));

    host.answers = {false};
    gauge.clearTraffic();
    UnitsForm f = form().Units->form();
    f.powerDown = QStringLiteral("7");
    form().Units->setForm(f);
    form().WriteButtonClick();
    ASSERT_EQ(host.questions.size(), 1);
    EXPECT_EQ(host.questions[0], "The Write changes:\nPower down after: 20 min -> 7 min\n\nWrite to the gauge?");
    EXPECT_TRUE(gauge.traffic().empty());  // not even identified
    EXPECT_TRUE(backups().empty());

    // Kept in the settings file for the next run.
    destroyForm();
    EXPECT_TRUE(form().ShowChanges->isChecked());
}

TEST_F(BackupTest, CompareShowsTheDifferencesFieldByField) {
    useGauge(4);
    selectPort(3);
    read();
    const QString file = dir.filePath(QStringLiteral("same.Tarn"));
    ASSERT_TRUE(form().SaveConfigurationFile(file));
    host.nextFileName = file;
    form().CompareClick();
    EXPECT_EQ(host.messages, QStringList{"The page and same.Tarn hold the same configuration."});

    UnitsForm f = form().Units->form();
    f.powerDown = QStringLiteral("7");
    form().Units->setForm(f);
    host.messages.clear();
    host.nextFileName = file;
    form().CompareClick();
    EXPECT_EQ(host.messages, QStringList{"From the page to same.Tarn:\nPower down after: 7 min -> 20 min"});

    QFile damaged(dir.filePath(QStringLiteral("damaged.Tarn")));
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    damaged.write("[Configuration]\r\nGeraeteClassGroup=4\r\n");
    damaged.close();
    host.messages.clear();
    host.nextFileName = damaged.fileName();
    form().CompareClick();
    ASSERT_EQ(host.messages.size(), 1);
    EXPECT_TRUE(host.messages[0].startsWith("The file damaged.Tarn cannot be compared: "));
}

TEST_F(BackupTest, TheBackupsWindowListsByGaugeAndOpensOne) {
    useGauge(4);
    selectPort(3);
    read();
    editPage();
    form().WriteButtonClick();
    std::filesystem::create_directories(backupFolder);
    QFile damaged(QString::fromStdString((backupFolder / "broken.Tarn").string()));
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    damaged.write("[Backup]\r\nDeviceType=4\r\n");
    damaged.close();

    form().BackupsClick();
    BackupsWindow *window = form().BackupList;
    ASSERT_NE(window, nullptr);
    QTreeWidget *tree = window->BackupTree;
    ASSERT_EQ(tree->topLevelItemCount(), 2);
    EXPECT_EQ(tree->topLevelItem(0)->text(0), QStringLiteral("SIKT, serial number %1").arg(gauge.model().serialNumber));
    EXPECT_EQ(tree->topLevelItem(0)->child(0)->text(1), "Write of the display configuration");
    EXPECT_EQ(tree->topLevelItem(1)->text(0), "Damaged files");
    EXPECT_TRUE(tree->topLevelItem(1)->child(0)->text(1).startsWith("The file is no backup"));

    tree->setCurrentItem(tree->topLevelItem(1)->child(0));
    EXPECT_FALSE(window->OpenButton->isEnabled());
    EXPECT_FALSE(window->RestoreButton->isEnabled());
    tree->setCurrentItem(tree->topLevelItem(0)->child(0));
    ASSERT_TRUE(window->OpenButton->isEnabled());
    const UnitsForm written = form().Units->form();
    window->OpenButton->click();
    EXPECT_NE(form().Units->form().powerDown, written.powerDown);
    EXPECT_EQ(form().TabSheets->currentWidget(), form().Units);
}

}  // namespace

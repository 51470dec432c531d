#include <gtest/gtest.h>

#include "buslink/big_endian.h"
#include "buslink/device_data_map.h"
#include "configfile/ini_file.h"
#include "gauge/gauge_backup.h"
#include "gauge/units_form.h"
#include "service/service_secrets.h"
#include "sim/fault_rule.h"
#include "tests/support/form_fixture.h"
#include "tests/support/odd_gauge.h"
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
    // An odd gauge of the type read on COM3; with `write`, the page edited and written, which keeps a backup.
    // The gauge's memory before the Write.
    Memory readOddGauge(int type, bool write) {
        gauge.model() = oddGauge(type);
        selectPort(3);
        read();
        const Memory before = memory();
        if (write) {
            editPage();
            form().WriteButtonClick();
        }
        return before;
    }
    QString onlyBackupFile() {
        const std::vector<BackupEntry> all = backups();
        EXPECT_EQ(all.size(), 1U);
        return all.empty() ? QString() : QString::fromStdString(all.front().path.string());
    }
};

// Every way back restores the gauge byte for byte: Restore, and Open of the backup then Write.
enum class WayBack { Restore, OpenThenWrite };
class RestoreTableTest : public BackupTest, public ::testing::WithParamInterface<std::tuple<int, WayBack>> {};

TEST_P(RestoreTableTest, AWriteIsUndoneExactly) {
    const auto [type, way] = GetParam();
    const Memory before = readOddGauge(type, true);
    ASSERT_NE(memory(), before);
    EXPECT_TRUE(host.questions.isEmpty()) << host.questions.join("|").toStdString();

    const QString file = onlyBackupFile();
    const std::optional<GaugeBackup> backup = backupIn(file);
    ASSERT_TRUE(backup);
    EXPECT_EQ(backup->serialNumber, 4711);
    EXPECT_EQ(backup->change, "Write of the display configuration");
    EXPECT_TRUE(QFileInfo(file).fileName().contains(QStringLiteral("_SN4711_")));

    editPage();
    form().WriteButtonClick();
    EXPECT_EQ(backups().size(), 1U);  // the run's first Write kept what the gauge held before it

    if (way == WayBack::Restore) {
        form().RestoreBackup(file);
    } else {
        form().OpenBackup(file);
        EXPECT_TRUE(form().Units->WriteButton->isEnabled());
        form().WriteButtonClick();
    }
    EXPECT_EQ(memory(), before);
}

INSTANTIATE_TEST_SUITE_P(Types, RestoreTableTest,
                         ::testing::Combine(::testing::Range(1, 13),
                                            ::testing::Values(WayBack::Restore, WayBack::OpenThenWrite)));

TEST_F(BackupTest, AnOpenedBackupThatWasEditedIsWrittenAsThePageShowsIt) {
    readOddGauge(4, true);
    form().OpenBackup(onlyBackupFile());
    UnitsForm f = form().Units->form();
    f.powerDown = QStringLiteral("9");
    form().Units->setForm(f);
    form().WriteButtonClick();
    EXPECT_EQ(gauge.model().indexes.at(ConfigIndex::Display), (ConfigBytes{0, 0x7F, 0x1F, 0, 9}));
}

// The Write backs up the gauge on the port, whatever was read before it: the same gauge, another one of the
// same model, or one with other firmware, after a complete or a failed Read.
enum class OnThePort { SameGauge, AnotherSerial, OtherFirmware };
class WriteTableTest : public BackupTest, public ::testing::WithParamInterface<std::tuple<OnThePort, bool>> {};

TEST_P(WriteTableTest, TheBackupHoldsTheGaugeOnThePort) {
    const auto [onThePort, readCompleted] = GetParam();
    readOddGauge(4, false);  // gauge A, completely
    GaugeModel b = gauge.model();
    if (onThePort != OnThePort::SameGauge) {
        b.serialNumber = onThePort == OnThePort::AnotherSerial ? 815 : 4711;
        b.identity.firmwareWeek =
            onThePort == OnThePort::OtherFirmware ? b.identity.firmwareWeek + 1 : b.identity.firmwareWeek;
        b.indexes[ConfigIndex::Display] = {3, 0x01, 0x02, 0x03, 33};
        b.coefficients[Coefficient::userUnitFactor(5)] = SingleBits(42.0F);
    }
    gauge.model() = b;
    if (!readCompleted) {
        const UnitsForm page = form().Units->form();
        gauge.addFault(FaultRule{FaultKind::Exception, 100, ConfigIndex::userUnitChars(3), 0, 2});
        read();  // the gauge on the port, stopped in the middle of its display configuration
        gauge.clearFaults();
        form().Units->setForm(page);  // the page as it was, for a Write that can be sent
    }
    const Memory held = memory();
    editPage();
    form().WriteButtonClick();
    ASSERT_NE(memory(), held) << host.messages.join("|").toStdString();
    EXPECT_TRUE(host.questions.isEmpty()) << host.questions.join("|").toStdString();

    const QString file = onlyBackupFile();
    const std::optional<GaugeBackup> backup = backupIn(file);
    ASSERT_TRUE(backup);
    EXPECT_EQ(backup->serialNumber, b.serialNumber);
    EXPECT_TRUE(QFileInfo(file).fileName().contains(QStringLiteral("_SN%1_").arg(b.serialNumber)));
    EXPECT_EQ(backup->identity[3], b.identity.firmwareWeek);
    for (const auto &[index, bytes] : backup->held.indexes) {
        EXPECT_EQ(bytes, held.indexes.at(static_cast<std::uint8_t>(index))) << "index " << index;
    }
    for (const auto &[number, bits] : backup->held.coefficients) {
        EXPECT_EQ(bits, held.coefficients.at(static_cast<std::uint8_t>(number))) << "coefficient " << number;
    }
    EXPECT_EQ(backup->held.indexes.size(), 6U);
    EXPECT_EQ(backup->held.coefficients.size(), 5U);

    form().RestoreBackup(file);
    EXPECT_EQ(memory(), held);
}

INSTANTIATE_TEST_SUITE_P(Gauges, WriteTableTest,
                         ::testing::Combine(::testing::Values(OnThePort::SameGauge, OnThePort::AnotherSerial,
                                                              OnThePort::OtherFirmware),
                                            ::testing::Bool()));

// The values besides the display configuration go back exactly too: an erased adjust coefficient and the
// bytes of the leak stop time that no reading shows.
TEST_F(BackupTest, AdjustAndLeakStopTimeAreRestoredExactly) {
    const Memory before = readOddGauge(8, false);
    form().ButtonFactorySettingClick();
    form().Leak->EditLeakh->setText(QStringLiteral("1"));
    form().ButtonWriteLeakClick();
    ASSERT_NE(memory(), before);
    const std::vector<BackupEntry> kept = backups();
    ASSERT_EQ(kept.size(), 2U);
    for (const BackupEntry &entry : kept) {
        form().RestoreBackup(QString::fromStdString(entry.path.string()));
    }
    EXPECT_EQ(memory(), before);
    EXPECT_FALSE(host.messages.join("|").contains("did not keep")) << host.messages.join("|").toStdString();
}

TEST_F(BackupTest, ARestoreTheGaugeDoesNotKeepIsReportedNotPraised) {
    readOddGauge(4, true);
    gauge.addFault(FaultRule{FaultKind::Forget, 101, ConfigIndex::Display});
    host.messages.clear();
    form().RestoreBackup(onlyBackupFile());
    EXPECT_EQ(host.messages, QStringList{"The gauge did not keep what the backup holds:\n"
                                         "index 17: 00 7F 1F 5A 14 -> 02 7F 1F 00 07"});
    EXPECT_EQ(form().LabelReadyBusyError->text(), "Error");
}

TEST_F(BackupTest, AnEditedBackupIsWrittenAsThePageShowsIt) {
    readOddGauge(4, true);
    const QString file = onlyBackupFile();
    IniFile edited = *IniFile::load(file.toStdString());
    edited.writeString("Configuration", "Ausschalten", "9");
    ASSERT_TRUE(edited.save(file.toStdString()));
    form().OpenBackup(file);
    form().WriteButtonClick();
    EXPECT_EQ(gauge.model().indexes.at(ConfigIndex::Display), (ConfigBytes{0, 0x7F, 0x1F, 0, 9}));
}

// A backup that names no serial number (one of an earlier version may not) goes back only when the user says.
TEST_F(BackupTest, ABackupWithoutSerialNumberIsRestoredOnlyWhenTheUserSays) {
    const Memory before = readOddGauge(4, true);
    const QString file = onlyBackupFile();
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    QByteArray bytes = f.readAll();
    f.close();
    bytes.replace("SerialNumber=4711\r\n", "");
    bytes.replace("Index40=", "Index41=");
    bytes += "Index40=1 2 3 4 5\r\n";  // a key no change writes: neither written nor compared
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
    f.close();
    const Memory changed = memory();

    host.questions.clear();
    host.answers = {true, false};
    form().RestoreBackup(file);
    ASSERT_EQ(host.questions.size(), 2);
    EXPECT_TRUE(host.questions[1].startsWith("The backup names no serial number")) << host.questions[1].toStdString();
    EXPECT_EQ(memory(), changed);

    host.answers = {true, true};
    host.messages.clear();
    form().RestoreBackup(file);
    EXPECT_EQ(memory(), before);
    EXPECT_TRUE(host.messages.first().startsWith("The backup was written back"))
        << host.messages.join("|").toStdString();
}

TEST_F(BackupTest, ABackupOfAnotherGaugeIsNotRestoredByOpenThenWrite) {
    readOddGauge(4, true);
    const QString file = onlyBackupFile();
    gauge.model() = oddGauge(4);
    gauge.model().serialNumber = 815;  // another gauge of the model: the page is written as a file is
    read();
    form().OpenBackup(file);
    form().WriteButtonClick();
    EXPECT_EQ(gauge.model().indexes.at(ConfigIndex::Display), (ConfigBytes{0, 0x7F, 0x1F, 0, 0x14}));
    EXPECT_EQ(gauge.model().indexes.at(ConfigIndex::userUnitChars(1))[4], 0);  // not the backup's 0x77
}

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
    // Only what an adjust writes: zero and gain, exactly.
    EXPECT_EQ(backup->held, (GaugeMemory{{}, {{64, SingleBits(0.0125F)}, {65, SingleBits(1.0075F)}}}));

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
    EXPECT_EQ(backupIn(file)->held, (GaugeMemory{{}, {{92, SingleBits(0.005F)}}}));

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

TEST_F(BackupTest, AGaugeNotReadInThisRunIsReadForItsBackup) {
    useGauge(4);
    selectPort(3);
    form().OpenBackup(QString());  // nothing selected: nothing happens
    // A configuration file of this type, then a Write without a Read.
    read();
    ASSERT_TRUE(form().SaveConfigurationFile(dir.filePath(QStringLiteral("a.Tarn"))));
    destroyForm();
    const Memory before = memory();
    gauge.clearTraffic();
    form().LoadConfigurationFile(dir.filePath(QStringLiteral("a.Tarn")));
    editPage();
    selectPort(3);
    form().WriteButtonClick();
    EXPECT_TRUE(host.questions.isEmpty());
    ASSERT_NE(memory(), before);
    form().RestoreBackup(onlyBackupFile());
    EXPECT_EQ(memory(), before);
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
    // The preset's unit 4 holds the other "not in use" pattern, which the Write replaces: named as bytes.
    EXPECT_EQ(host.questions[0],
              "The Write changes:\nPower down after: 20 min -> 7 min\ncoefficient 115: FEFFFFFF -> FFFFFFFF\n\n"
              "Write to the gauge?");
    EXPECT_EQ(changeRequests(), 0);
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

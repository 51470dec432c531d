#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>

#include "tests/support/form_fixture.h"
#include "tests/support/unprivileged_scope.h"

namespace {

using SettingsTest = FormFixture;

TEST_F(SettingsTest, FirstStartUsesTheDefaultsAndExitWritesThem) {
    EXPECT_EQ(form().ComboBoxComPort->currentIndex(), 0);
    EXPECT_EQ(form().SavePath, "c:\\");
    destroyForm();
    EXPECT_EQ(readSettings(), "[Configuration]\r\nPort=1\r\nSpeicherpfad=c:\\\r\n");
}

struct PortValueCase {
    const char *value;
    int index;  // -1: no selection
};

class SettingsPortTest : public FormFixture, public ::testing::WithParamInterface<PortValueCase> {};

TEST_P(SettingsPortTest, SelectsThePortOfTheFile) {
    writeSettings(QByteArray("[Configuration]\r\nPort=") + GetParam().value + "\r\nSpeicherpfad=/home/a/b.Tarn\r\n");
    EXPECT_EQ(form().ComboBoxComPort->currentIndex(), GetParam().index);
    EXPECT_EQ(form().SavePath, "/home/a/b.Tarn");
}

INSTANTIATE_TEST_SUITE_P(Table, SettingsPortTest,
                         ::testing::Values(PortValueCase{"7", 6}, PortValueCase{"0", 0}, PortValueCase{"abc", 0},
                                           PortValueCase{"", 0}, PortValueCase{"99", 98}, PortValueCase{"$0A", 9},
                                           PortValueCase{"150", -1}, PortValueCase{"-3", -1},
                                           PortValueCase{"99999999999", 0}));

TEST_F(SettingsTest, PortOutsideTheListIsSavedAsZero) {
    writeSettings("[Configuration]\r\nPort=150\r\n");
    form();
    destroyForm();
    EXPECT_TRUE(readSettings().contains("Port=0\r\n"));
}

TEST_F(SettingsTest, ExitKeepsEveryLineItDoesNotOwn) {
    writeSettings("; my ports\n[Ports]\nCOM7=/dev/ttyUSB3\n[configuration]\nport=4\nExtra=yes\n");
    form().ComboBoxComPort->setCurrentIndex(8);
    destroyForm();
    EXPECT_EQ(readSettings(),
              "; my ports\r\n[Ports]\r\nCOM7=/dev/ttyUSB3\r\n[configuration]\r\nport=9\r\nExtra=yes\r\n"
              "Speicherpfad=c:\\\r\n");
}

TEST_F(SettingsTest, UnreadableOrStrangeFilesGiveTheDefaults) {
    QByteArray binary(4096, '\0');
    for (int i = 0; i < binary.size(); ++i) {
        binary[i] = static_cast<char>((i * 37) & 0xFF);
    }
    const QByteArray hugeLine = "[Configuration]\nPort=" + QByteArray(1 << 20, '9') + "\n";
    for (const QByteArray &content : {binary, hugeLine, QByteArray("Port=5\n[Other]\nPort=6\n")}) {
        writeSettings(content);
        EXPECT_EQ(form().ComboBoxComPort->currentIndex(), 0);
        EXPECT_TRUE(host.messages.isEmpty());
        destroyForm();
    }
}

TEST_F(SettingsTest, FileThatCannotBeReadIsNeverReplaced) {
    const QByteArray kept = "[Configuration]\r\nPort=4\r\n[Ports]\r\nCOM7=/dev/ttyUSB3\r\n[Service]\r\nPassword=x\r\n";
    writeSettings(kept);
    form();
    // Another user's private file in a folder the user may write: it exists, but cannot be read.
    namespace fs = std::filesystem;
    fs::permissions(settingsFile, fs::perms::none, fs::perm_options::replace);
    fs::permissions(settingsFile.parent_path(), fs::perms::all, fs::perm_options::replace);
    {
        UnprivilegedScope unprivileged;
        destroyForm();
    }
    EXPECT_EQ(host.messages, QStringList{QStringLiteral("Cannot read the settings file %1: it was left as it is.")
                                             .arg(QString::fromStdString(settingsFile.string()))});
    fs::permissions(settingsFile, fs::perms::owner_read, fs::perm_options::replace);
    EXPECT_EQ(readSettings(), kept);
}

TEST_F(SettingsTest, ByteOrderMarkKeepsTheFirstSection) {
    writeSettings("\xEF\xBB\xBF[Configuration]\r\nPort=5\r\nSpeicherpfad=/home/a\r\n");
    EXPECT_EQ(form().ComboBoxComPort->currentIndex(), 4);
    form().ComboBoxComPort->setCurrentIndex(6);
    destroyForm();
    EXPECT_EQ(readSettings(), "\xEF\xBB\xBF[Configuration]\r\nPort=7\r\nSpeicherpfad=/home/a\r\n");
}

TEST_F(SettingsTest, PortChangeForgetsTheKindOfThePort) {
    form().BluetoothPort = true;
    form().ComboBoxComPortChange();
    EXPECT_FALSE(form().BluetoothPort);
    EXPECT_EQ(form().General->LabelComport->text(), ".........");
}

TEST_F(SettingsTest, WindowStartsAsDesigned) {
    TForm1 &f = form();
    f.AfterFirstFrame();
    EXPECT_EQ(f.windowTitle(), "Presvik          Version 4.08         June 2018");
    EXPECT_EQ(f.centralWidget()->width(), 437);
    EXPECT_EQ(f.ComboBoxComPort->count(), 99);
    EXPECT_EQ(f.ComboBoxComPort->itemText(0), "1");
    EXPECT_EQ(f.ComboBoxComPort->itemText(2), "3 (Ser)");
    EXPECT_EQ(f.TabSheets->currentWidget(), f.General);
    QStringList visibleTabs;
    for (int i = 0; i < f.TabSheets->count(); ++i) {
        if (f.TabSheets->isTabVisible(i)) {
            visibleTabs << f.TabSheets->tabText(i);
        }
    }
    EXPECT_EQ(visibleTabs, (QStringList{"General", "Units"}));
    EXPECT_EQ(f.LabelTyp->text(), "........................");
    EXPECT_EQ(f.LabelReadyBusyError->text(), "Ready");
    EXPECT_FALSE(f.Units->WriteButton->isEnabled());
    EXPECT_FALSE(f.Timer1->isActive());
    EXPECT_EQ(f.Timer1->interval(), 250);
    EXPECT_EQ(f.General->Panel8->accessibleDescription(), "P-Range");
    EXPECT_EQ(f.Adjust->EditNpIst->accessibleDescription(), "Value @ Zero :");
    EXPECT_EQ(comboBox(2)->count(), 36);
    EXPECT_EQ(comboBox(2)->currentIndex(), -1);
    for (QCheckBox *box : f.Units->flagBoxes) {
        EXPECT_FALSE(box->isEnabled());
        EXPECT_TRUE(box->text().isEmpty());
    }
}

}  // namespace

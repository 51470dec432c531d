/*
 * Drives the form's save and open handlers and compares what they leave in files, controls,
 * messages and the gauge model. A test typically fills the form, either by reading the gauge or by
 * opening a file written byte for byte, then calls a handler and checks the result. The handlers
 * take their file name from host.nextFileName, which has to be set before each call; an empty one
 * stands for a cancelled dialog. The host's lists of dialogs and messages grow during a test, so
 * their sizes and last entries depend on the order of the calls.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <cerrno>
#include <cstring>

#include "gauge/number_format.h"
#include "sim/gauge_model.h"
#include "tests/support/form_fixture.h"
#include "tests/support/unprivileged_scope.h"

namespace {

class ConfigurationFileTest : public FormFixture {
protected:
    QString path(const char *name) const { return dir.filePath(QString::fromLatin1(name)); }
    // A file that cannot be opened gives empty bytes, so a comparison with expected content fails
    // instead of stopping the test.
    QByteArray fileBytes(const QString &file) const {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // The file is closed when f goes out of scope, so the bytes are complete before the form opens
    // it. A failed ASSERT leaves only this helper; the calling test goes on.
    void writeFile(const QString &file, const QByteArray &bytes) {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    void saveAs(const QString &file) {
        host.nextFileName = file;
        form().SpeichernunterClick();
    }
    void open(const QString &file) {
        host.nextFileName = file;
        form().OeffnenClick();
    }
};

TEST_F(ConfigurationFileTest, SavedFileHoldsTheKeysInOrder) {
    selectPort(3);
    read();
    // Edit boxes 4 to 8 belong to factors 1 to 5, so this changes Faktor2. The file then holds
    // 0.100000001490116: the single-precision value nearest to 0.1, printed with 15 significant
    // digits.
    edit(5)->setText("0.1");
    const QString file = path("a.Tarn");
    saveAs(file);
    EXPECT_EQ(fileBytes(file).toStdString(),
              "[Configuration]\r\nGeraeteClassGroup=4\r\nAufstartEinheit=0\r\nAusschalten=20\r\nLockFun1=15\r\n"
              "LockFun2=127\r\nLockFun3=31\r\n"
              "FaktSelect1=1\r\nFaktor1=100000\r\nUserChar1A=P\r\nUserChar1B=A\r\nUserChar1C= \r\nUserChar1D= \r\n"
              "FaktSelect2=1\r\nFaktor2=0.100000001490116\r\nUserChar2A=t\r\nUserChar2B=o\r\nUserChar2C=r\r\n"
              "UserChar2D=r\r\n"
              "FaktSelect3=0\r\nFaktor3=0\r\nUserChar3A= \r\nUserChar3B= \r\nUserChar3C= \r\nUserChar3D= \r\n"
              "FaktSelect4=0\r\nFaktor4=0\r\nUserChar4A= \r\nUserChar4B= \r\nUserChar4C= \r\nUserChar4D= \r\n"
              "FaktSelect5=1\r\nFaktor5=1.5\r\nUserChar5A=h\r\nUserChar5B=P\r\nUserChar5C=A\r\nUserChar5D=\xB0\r\n");
    EXPECT_EQ(form().SavePath, file);
    EXPECT_EQ(host.dialogs.back().title, "Tarn Konfiguration speichern ...");
    EXPECT_EQ(host.dialogs.back().filter, "Tarn-Konfiguration (*.Tarn)");
    EXPECT_EQ(host.dialogs.back().initialPath, QDir::homePath());  // the default "c:\" names nothing here
    saveAs(path("again.Tarn"));
    EXPECT_EQ(host.dialogs.back().initialPath, file);  // the next dialog starts at the saved file
}

TEST_F(ConfigurationFileTest, FactorsFollowTheLocalesSeparator) {
    selectPort(3);
    read();
    setDecimalSeparator(QChar(','));
    edit(4)->setText("2,5");
    const QString file = path("comma.Tarn");
    saveAs(file);
    EXPECT_TRUE(fileBytes(file).contains("Faktor1=2,5\r\n"));
    open(file);
    // The box shows five decimals whatever the file holds, so the stored 2,5 comes back as
    // 2,50000.
    EXPECT_EQ(edit(4)->text(), "2,50000");
    // A file travels between machines: a factor written under either separator reads under the other.
    setDecimalSeparator(QChar('.'));
    open(file);
    EXPECT_EQ(edit(4)->text(), "2.50000");
    // Read below with a comma as the separator: the first factor has a point, the second has both
    // signs, and the third has a comma and an exponent, 1,5E-3 being 0,00150.
    writeFile(path("point.Tarn"),
              "[Configuration]\nGeraeteClassGroup=4\nFaktor1=0.100000001490116\n"
              "Faktor2=1.234,5\nFaktor3=1,5E-3\n");
    setDecimalSeparator(QChar(','));
    open(path("point.Tarn"));
    EXPECT_EQ(edit(4)->text(), "0,10000");
    EXPECT_EQ(edit(5)->text(), "1,00000");  // two separators: no number, the default
    EXPECT_EQ(edit(6)->text(), "0,00150");
}

// A separator that Windows-1252 cannot hold (U+066B, two bytes in UTF-8) is written to files as a point.
TEST_F(ConfigurationFileTest, FactorsUnderAnArabicSeparatorAreStoredWithAPoint) {
    selectPort(3);
    read();
    const QChar arabic(0x066B);
    setDecimalSeparator(arabic);
    edit(4)->setText(QStringLiteral("2") + arabic + QStringLiteral("5"));
    const QString file = path("arabic.Tarn");
    saveAs(file);
    EXPECT_TRUE(fileBytes(file).contains("Faktor1=2.5\r\n")) << fileBytes(file).toStdString();
    // Emptied so that the text checked after loading can only come from the file and not from what
    // was typed before.
    edit(4)->clear();
    open(file);
    EXPECT_EQ(edit(4)->text(), QStringLiteral("2") + arabic + QStringLiteral("50000"));
    setDecimalSeparator(QChar('.'));
}

TEST_F(ConfigurationFileTest, ResaveKeepsForeignLines) {
    const QString file = path("b.Tarn");
    writeFile(file, "; written by hand\n[Configuration]\nComment=keep me\nLockFun1=3\n[Other]\nx=1\n");
    saveAs(file);
    const QByteArray bytes = fileBytes(file);
    // LockFun1 is already in the file and is overwritten where it stands, from 3 to the untouched
    // form's 0. GeraeteClassGroup is not, so it goes in after the section's last key line, which
    // is that same LockFun1.
    EXPECT_TRUE(
        bytes.startsWith("; written by hand\r\n[Configuration]\r\nComment=keep me\r\nLockFun1=0\r\n"
                         "GeraeteClassGroup=0\r\n"));
    // The added keys stay inside their own section: the last of them comes directly before
    // [Other], whose line is kept.
    EXPECT_TRUE(bytes.endsWith("UserChar5D=\r\n[Other]\r\nx=1\r\n"));
}

TEST_F(ConfigurationFileTest, FailedSaveSaysSoAndKeepsThePath) {
    saveAs(path("missing-folder/c.Tarn"));
    ASSERT_EQ(host.messages.size(), 1);
    EXPECT_TRUE(host.messages.front().contains("missing-folder/c.Tarn"));
    // SavePath moves only when a save succeeds; after a failure it still holds its default.
    EXPECT_EQ(form().SavePath, "c:\\");
}

TEST_F(ConfigurationFileTest, WriteProtectedFileIsNotReplaced) {
    namespace fs = std::filesystem;
    const QString file = path("protected.Tarn");
    writeFile(file, "[Configuration]\r\nGeraeteClassGroup=4\r\n");
    fs::permissions(file.toStdString(), fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read,
                    fs::perm_options::replace);
    fs::permissions(dir.path().toStdString(), fs::perms::all, fs::perm_options::replace);  // a rename would pass
    // Called before the rights are dropped, so that any set-up done on first use runs with the
    // test's normal rights.
    form();
    {
        // Root may write a file whatever its mode says, so the refusal shows only without root's
        // rights. The scope ends before the results are checked.
        UnprivilegedScope unprivileged;
        saveAs(file);
    }
    const QString reason = QString::fromLocal8Bit(std::strerror(EACCES));  // "Permission denied"
    EXPECT_EQ(host.messages, QStringList{QStringLiteral("Cannot write the file %1: %2").arg(file, reason)});
    EXPECT_EQ(fileBytes(file), "[Configuration]\r\nGeraeteClassGroup=4\r\n");
    EXPECT_EQ(form().SavePath, "c:\\");
}

TEST_F(ConfigurationFileTest, CancelledDialogsDoNothing) {
    const QString file = path("d.Tarn");
    writeFile(file, "[Configuration]\nGeraeteClassGroup=8\n");
    open(file);
    ASSERT_EQ(form().DeviceType, 8);
    // The opened file has no Faktor1, so loading it again would put 1.00000 here. The 7 still
    // standing after the cancelled dialog shows that no load took place.
    edit(4)->setText("7");
    host.nextFileName.reset();
    form().OeffnenClick();  // cancelled: the last file is not loaded again
    EXPECT_EQ(edit(4)->text(), "7");
    form().SpeichernunterClick();
    // Still the default although a file was opened at the start: loading does not change SavePath,
    // only saving does.
    EXPECT_EQ(form().SavePath, "c:\\");
    // One dialog for the open that succeeded and one for each of the two cancelled calls; a
    // cancelled dialog is recorded too.
    EXPECT_EQ(host.dialogs.size(), 3);
    EXPECT_EQ(host.dialogs.front().filter, "Tarn-Konfiguration *.Tarn (*.Tarn)");
}

TEST_F(ConfigurationFileTest, FileWithoutKeysGivesTheDefaults) {
    // An empty file, binary bytes, three mebibytes without a line break, and the right key in the
    // wrong section. The binary literal needs its explicit length because it begins with a zero
    // byte, which would otherwise end it at once.
    for (const QByteArray &content : {QByteArray(), QByteArray("\0\1\2\xff binary", 12), QByteArray(3 << 20, 'x'),
                                      QByteArray("[Other]\nGeraeteClassGroup=5\n")}) {
        const QString file = path("e.Tarn");
        writeFile(file, content);
        open(file);
        TForm1 &f = form();
        EXPECT_EQ(f.DeviceType, 1);
        EXPECT_EQ(f.Units->ComboBoxAufstarteinheit->currentIndex(), 0);
        EXPECT_EQ(f.Units->EditAusschaltenNach->text(), "15");
        for (QCheckBox *box : f.Units->flagBoxes) {
            EXPECT_FALSE(box->isChecked());
        }
        // Check boxes 15 to 19 and edit boxes 4 to 8 run in parallel, one pair for each of the
        // five factors.
        for (int n = 0; n < 5; ++n) {
            EXPECT_FALSE(checkBox(15 + n)->isChecked());
            EXPECT_EQ(edit(4 + n)->text(), "1.00000");
        }
        EXPECT_EQ(comboBox(2)->currentText(), "A");
        EXPECT_TRUE(f.Units->WriteButton->isEnabled());
        EXPECT_TRUE(f.TabSheets->isTabVisible(f.TabSheets->indexOf(f.Adjust)));  // the profile of type 1
    }
    open(path("does-not-exist.Tarn"));
    EXPECT_EQ(form().DeviceType, 1);
}

TEST_F(ConfigurationFileTest, OddValuesLoadByTheirRules) {
    const QString file = path("f.Tarn");
    writeFile(file,
              "[configuration]\nGeraeteClassGroup=200\nAufstartEinheit=99\nLockFun1=$81\nLockFun2=256\n"
              "LockFun3=0x10\nLockFun3=255\nFaktSelect1=2\nFaktSelect2=256\nFaktor1=abc\nFaktor2=1E39\n"
              "Faktor3=  2.25  \nUserChar1A=a\nUserChar1B=Pr\nUserChar1C= \nUserChar1D=\xB0\nAusschalten=1,5\n");
    open(file);
    TForm1 &f = form();
    EXPECT_EQ(f.DeviceType, 200);  // no range check; the profile of types 7 and 9
    EXPECT_EQ(f.Units->ComboBoxAufstarteinheit->currentIndex(), -1);
    // A leading $ marks hexadecimal. $81 is binary 1000 0001, so bits 0 and 7 tick boxes 0 and 7
    // and the others stay clear.
    EXPECT_TRUE(f.Units->flagBoxes[0]->isChecked());
    EXPECT_TRUE(f.Units->flagBoxes[7]->isChecked());
    EXPECT_FALSE(f.Units->flagBoxes[1]->isChecked());
    // LockFun2 covers boxes 8 to 15. Its 256 is one more than a byte can hold and ticks none of
    // them.
    for (std::size_t i = 8; i < 16; ++i) {
        EXPECT_FALSE(f.Units->flagBoxes[i]->isChecked());
    }
    // LockFun3 covers the boxes from 16 on. 0x10 is bit 4, hence box 16 + 4 = 20; the later 255
    // would have ticked box 16 as well.
    EXPECT_TRUE(f.Units->flagBoxes[20]->isChecked());  // the first LockFun3 counts
    EXPECT_FALSE(f.Units->flagBoxes[16]->isChecked());
    // A FaktSelect of 2 counts as ticked like 1 does, while 256, beyond a byte, leaves its box
    // clear.
    EXPECT_TRUE(checkBox(15)->isChecked());
    EXPECT_FALSE(checkBox(16)->isChecked());
    EXPECT_EQ(edit(4)->text(), "1.00000");
    // 1E39 is a valid number but lies above the largest single-precision value, about 3.4E38, so
    // it gives the default just as the text abc does.
    EXPECT_EQ(edit(5)->text(), "1.00000");
    EXPECT_EQ(edit(6)->text(), "2.25000");
    EXPECT_EQ(comboBox(2)->currentIndex(), 35);  // "a" is not in the standard alphabet
    EXPECT_EQ(comboBox(3)->currentIndex(), 14);  // "Pr" first occurs at "P"
    EXPECT_EQ(comboBox(4)->currentIndex(), 35);  // a blank reads back empty
    EXPECT_EQ(comboBox(5)->currentIndex(), 32);  // the degree sign
    EXPECT_EQ(f.Units->EditAusschaltenNach->text(), "1,5");

    saveAs(path("g.Tarn"));
    // The value 99 matched no entry and left the list without a selection, index -1. Saving writes
    // that index, so the original 99 is not carried over.
    EXPECT_TRUE(fileBytes(path("g.Tarn")).contains("AufstartEinheit=-1\r\n"));
    EXPECT_TRUE(fileBytes(path("g.Tarn")).contains("GeraeteClassGroup=200\r\n"));
}

TEST_F(ConfigurationFileTest, LoadedTypeThatDiffersFromTheGaugeIsNotWritten) {
    const QString file = path("h.Tarn");
    writeFile(file, "[Configuration]\nGeraeteClassGroup=8\n");
    open(file);
    selectPort(3);
    form().WriteButtonClick();
    EXPECT_EQ(host.messages, QStringList{"Error: Device changed"});
    // The message alone would not show that the gauge was left alone. The recorded traffic is
    // searched as well, and no request may have either of these codes as its second byte.
    for (const TrafficEntry &e : gauge.traffic()) {
        EXPECT_NE(e.request[1], 101);
        EXPECT_NE(e.request[1], 31);
    }
}

// A configuration read from one gauge, saved, loaded and written to a second gauge of the same type leaves
// the second gauge with the same display configuration.
TEST_F(ConfigurationFileTest, CarriesAConfigurationToASecondGauge) {
    GaugeModel first = gaugePreset(4);
    first.indexes[17] = {3, 0x15, 0x22, 0, 45};
    first.indexes[10] = {'C', 'H', '2', 'o', 0};
    first.setCoefficient(113, 0.1F);
    // Not all ones, yet the second gauge must end up with all ones here, because the file carries
    // only that the factor is not in use and not this exact pattern.
    first.coefficients[114] = 0xFEFFFFFFU;
    first.coefficients[116] = 0xFFFFFFFFU;
    gauge.model() = first;
    selectPort(3);
    read();
    const QString file = path("carry.Tarn");
    saveAs(file);

    // With the form gone and the gauge replaced, the file is the only way the configuration can
    // reach the second gauge.
    destroyForm();  // another session, another gauge of the same type
    useGauge(4);
    gauge.clearTraffic();
    open(file);
    selectPort(3);
    form().WriteButtonClick();

    const GaugeModel &second = gauge.model();
    EXPECT_EQ(second.indexes.at(17), (ConfigBytes{3, 0x15, 0x22, 0, 45}));
    for (int n = 1; n <= 5; ++n) {
        // For n from 1 to 5 this compares entries 9 to 13, among them entry 10, which was set to
        // CH2o above.
        EXPECT_EQ(second.indexes.at(static_cast<std::uint8_t>(8 + n)),
                  first.indexes.at(static_cast<std::uint8_t>(8 + n)))
            << n;
    }
    EXPECT_EQ(second.coefficients.at(112), first.coefficients.at(112));
    // Compared exactly although the value went through text: the 15 digits in the file are more
    // than the 9 that bring a single-precision number back unchanged.
    EXPECT_EQ(second.coefficients.at(113), first.coefficients.at(113));
    EXPECT_EQ(second.coefficients.at(114), 0xFFFFFFFFU);  // not in use is written as all ones
    EXPECT_EQ(second.coefficients.at(115), 0xFFFFFFFFU);
    EXPECT_EQ(second.coefficients.at(116), 0xFFFFFFFFU);
    EXPECT_TRUE(host.messages.isEmpty());
}

}  // namespace

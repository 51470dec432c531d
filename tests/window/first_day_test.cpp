// What a new user meets first: the file dialogs' first folder, failures that say why, Help > About and
// Help > Manual, the status bar after a failed Read, a check and an Open, and the recording's first row.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "sim/fault_rule.h"
#include "tests/support/form_fixture.h"
#include "tests/support/unprivileged_scope.h"
#include "window/about_dialog.h"

namespace {

QString reason(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

class FirstDayTest : public FormFixture {
protected:
    QString path(const char *name) const { return dir.filePath(QString::fromLatin1(name)); }
    void writeFile(const QString &file, const QByteArray &bytes) {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    // The first folder of Save, Open and Compare with file, each cancelled.
    QStringList dialogStarts() {
        host.dialogs.clear();
        form().SpeichernunterClick();
        form().OeffnenClick();
        form().CompareClick();
        QStringList starts;
        for (const FileDialogSetup &d : host.dialogs) {
            starts << d.initialPath;
        }
        return starts;
    }
};

// A folder as the start gives the dialog an empty name field; only a file that exists is named in it.
TEST_F(FirstDayTest, FileDialogsStartWhereSomethingExists) {
    writeFile(path("kept.Tarn"), "[Configuration]\r\nGeraeteClassGroup=4\r\n");
    const struct {
        QString savePath;
        QString start;
    } cases[] = {
        {QStringLiteral("c:\\"), QDir::homePath()},
        {path("gone/deeper/units1.Tarn"), dir.path()},
        {QStringLiteral("/presvik-nothing-here/units1.Tarn"), QDir::homePath()},  // not the root folder
        {path("kept.Tarn"), path("kept.Tarn")},
    };
    form().DeviceType = 4;  // Compare with file asks for a file only then
    for (const auto &c : cases) {
        form().SavePath = c.savePath;
        EXPECT_EQ(dialogStarts(), QStringList(3, c.start)) << c.savePath.toStdString();
    }
    form().SavePath = QStringLiteral("c:\\");
    destroyForm();
    EXPECT_TRUE(readSettings().contains("Speicherpfad=c:\\\r\n")) << readSettings().toStdString();
}

TEST_F(FirstDayTest, FailedSaveOrOpenNamesTheFileAndTheSystemsReason) {
    const QString missing = path("missing/units1.Tarn");
    const QString locked = path("locked.Tarn");
    writeFile(locked, "[Configuration]\r\nGeraeteClassGroup=8\r\n");
    std::filesystem::permissions(locked.toStdString(), std::filesystem::perms::none);
    std::filesystem::permissions(dir.path().toStdString(), std::filesystem::perms::all);
    form();
    {
        UnprivilegedScope unprivileged;
        host.nextFileName = missing;
        form().SpeichernunterClick();
        host.nextFileName = locked;
        form().SpeichernunterClick();
        host.nextFileName = missing;
        form().OeffnenClick();
        host.nextFileName = locked;
        form().OeffnenClick();
    }
    EXPECT_EQ(
        host.messages,
        (QStringList{
            QStringLiteral("Cannot write the file %1: %2").arg(missing, reason(ENOENT)),
            QStringLiteral("Cannot read the file %1 (%2): nothing was saved.").arg(locked, reason(EACCES)),
            QStringLiteral("Cannot read the file %1: %2. The page shows the defaults.").arg(missing, reason(ENOENT)),
            QStringLiteral("Cannot read the file %1: %2. The page shows the defaults.").arg(locked, reason(EACCES)),
        }));
    EXPECT_EQ(form().DeviceType, 1);  // the defaults, as an empty file gives them
    // ...which are never offered for a Write, nor vouched for in the status bar.
    EXPECT_FALSE(form().Units->WriteButton->isEnabled());
    EXPECT_FALSE(form().statusText().startsWith("The file is for device type"));
}

TEST_F(FirstDayTest, OpenOfAnotherTypeThanTheGaugeReadLastSaysWhatWriteWillSay) {
    writeFile(path("type8.Tarn"), "[Configuration]\r\nGeraeteClassGroup=8\r\n");
    writeFile(path("type4.Tarn"), "[Configuration]\r\nGeraeteClassGroup=4\r\n");
    selectPort(3);
    read();
    host.nextFileName = path("type8.Tarn");
    form().OeffnenClick();
    EXPECT_EQ(form().statusText(),
              "The file is for device type 8; the gauge read last is device type 4: Write will "
              "say \"Error: Device changed\".");
    host.nextFileName = path("type4.Tarn");
    form().OeffnenClick();
    EXPECT_EQ(form().statusText(), "The file is for device type 4, as the gauge read last.");
}

// The links lead to the folders; a folder the program has not made yet is said to be missing.
TEST_F(FirstDayTest, AboutShowsTheVersionsAndLinksToWhereTheFilesLive) {
    ASSERT_EQ(defaultRecordsFile(), qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/Presvik/records.sqlite"));
    const QString records = recordsDatabase;  // the database in use: the fixture's
    form().About->trigger();
    auto *about = form().findChild<AboutDialog *>(QStringLiteral("AboutBox"));
    ASSERT_NE(about, nullptr);
    EXPECT_TRUE(about->isVisible());
    EXPECT_EQ(about->VersionLabel->text(), QStringLiteral("Presvik " PRESVIK_VERSION "\nQt %1").arg(qVersion()));

    const QString backups = QString::fromStdString(backupFolder.string());
    const QString settings = QString::fromStdString(settingsFile.string());
    const struct {
        QLabel *label;
        QString shown;
        QString folder;
    } places[] = {{about->SettingsLabel, settings, dir.path()},
                  {about->BackupsLabel, backups, backups},
                  {about->RecordsLabel, records + " (none kept yet)", QFileInfo(records).path()}};
    for (const auto &p : places) {
        EXPECT_TRUE(p.label->text().contains(">" + p.shown + "</a>")) << p.label->text().toStdString();
        const QRegularExpressionMatch link =
            QRegularExpression(QStringLiteral("href=\"([^\"]+)\"")).match(p.label->text());
        ASSERT_TRUE(link.hasMatch());
        host.openedFolders.clear();
        host.messages.clear();
        emit p.label->linkActivated(link.captured(1));
        if (QFileInfo(p.folder).isDir()) {
            EXPECT_EQ(host.openedFolders, QStringList{p.folder});
        } else {
            EXPECT_TRUE(host.openedFolders.isEmpty());
            EXPECT_EQ(host.messages.value(0).left(p.folder.size() + 11), "The folder " + p.folder);
        }
    }
    EXPECT_FALSE(QFileInfo(backups).exists());  // the backups' link above took the missing folder's way
}

TEST_F(FirstDayTest, ManualOpensTheInstalledDocumentationOrSaysWhereItIs) {
    const QString installed = path("usr/share/doc/presvik/README.Debian");
    const QString source = path("src/README.md");
    ASSERT_TRUE(QDir().mkpath(path("usr/bin")) && QDir().mkpath(path("usr/share/doc/presvik")) &&
                QDir().mkpath(path("src/build")) && QDir().mkpath(path("elsewhere/bin")));
    writeFile(installed, "Presvik on Debian\n");
    writeFile(source, "# Presvik\n");
    const struct {
        const char *programFolder;
        QString opened;
    } cases[] = {{"usr/bin", installed}, {"src/build", source}, {"elsewhere/bin", QString()}};
    for (const auto &c : cases) {
        host.openedDocuments.clear();
        host.messages.clear();
        form().ProgramFolder = path(c.programFolder);
        form().Manual->trigger();
        if (c.opened.isEmpty()) {
            EXPECT_TRUE(host.openedDocuments.isEmpty());
            EXPECT_TRUE(host.messages.value(0).contains("/usr/share/doc/presvik"))
                << host.messages.value(0).toStdString();
        } else {
            EXPECT_EQ(host.openedDocuments, QStringList{c.opened}) << c.programFolder;
        }
    }
}

// The status bar ends on what is true: a failed Read does not end on the text of a step ("done..."), and a
// check leaves its verdict.
TEST_F(FirstDayTest, StatusBarSaysTheOutcomeOfAFailedReadAndOfACheck) {
    catalog.entries = {{QStringLiteral("Simulated gauge"), QStringLiteral("COM3"), kSimulatedGaugePath}};
    selectPort(3);
    read();
    ASSERT_EQ(form().statusText(), "done...");
    gauge.addFault(*FaultRule::parse("silence"));
    read();
    EXPECT_EQ(form().statusText(), "Read failed: the gauge on COM3 did not answer as expected.");
    form().CheckConnection->trigger();
    EXPECT_EQ(form().statusText(), "The check of COM3 found no working gauge.");
    gauge.clearFaults();
    form().CheckConnection->trigger();
    EXPECT_TRUE(form().statusText().startsWith("The gauge answers on COM3")) << form().statusText().toStdString();
}

// However long before monitoring the recording was started, its seconds count from its first tick.
TEST_F(FirstDayTest, RecordingsFirstRowIsAtZeroSeconds) {
    const QString csv = path("live.csv");
    host.nextFileName = csv;
    form().RecordClick();
    clock.advance(7406);
    selectPort(3);
    form().General->SpeedButtonOnline->setChecked(true);
    form().SpeedButtonOnlineClick();
    for (int tick = 0; tick < 2; ++tick) {
        clock.advance(250);
        form().OnTimer1();
    }
    form().General->SpeedButtonOnline->setChecked(false);
    form().SpeedButtonOnlineClick();
    QFile file(csv);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> rows = file.readAll().split('\n');
    ASSERT_GE(rows.size(), 3);
    EXPECT_EQ(rows[1].split(',').value(1), "0.000");
    EXPECT_GE(rows[2].split(',').value(1).toDouble(), 0.25);
}

}  // namespace

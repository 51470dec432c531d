// presvik-cli keeps the simulated gauge's backups apart from real gauges', and lists both.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

namespace {

// The status stays -1 unless the program ended normally, so a run that failed to start, timed out
// or crashed can never pass for exit status 0.
struct CliRun {
    int status = -1;
    QByteArray out;
};

// Blocks for up to 30 seconds. Standard error is not kept, so a failing test shows only the status
// and standard output.
CliRun runCli(const QStringList &arguments) {
    QProcess p;
    p.start(QStringLiteral(PRESVIK_CLI_PATH), arguments);
    CliRun r;
    if (p.waitForFinished(30000) && p.exitStatus() == QProcess::NormalExit) {
        r.status = p.exitCode();
        r.out = p.readAllStandardOutput();
    }
    return r;
}

// --sim and --port 99 (the simulated gauge's COM number) alike.
TEST(CliSimulatedBackups, KeptInAFolderOfTheirOwnAndListedAsSimulated) {
    QTemporaryDir dir;
    const QString settings = dir.filePath(QStringLiteral("TarnKonfig.ini"));
    QFile file(settings);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[Simulator]\r\nPort=99\r\nDeviceType=8\r\n");
    file.close();
    const QString folder = dir.filePath(QStringLiteral("backups"));
    const QString simulatedFolder = folder + QStringLiteral("/simulated");

    ASSERT_EQ(runCli({"leak-stop", "--sim", "8", "1:00:00", "--backups", folder}).status, 0);
    // Port 99 matches the Port key in the settings file written above. Both runs get the same
    // --backups folder, so any separation below it is the program's own doing.
    ASSERT_EQ(runCli({"leak-stop", "--port", "99", "0:30:00", "--backups", folder, "--settings", settings}).status, 0);
    // QDir::Files leaves out folders, so the simulated subfolder does not count here; only a
    // backup written beside it would.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files), QStringList{});
    EXPECT_EQ(QDir(simulatedFolder).entryList(QDir::Files).size(), 2);

    const CliRun listed = runCli({"backups", "--backups", folder, "--json"});
    ASSERT_EQ(listed.status, 0);
    const QJsonObject document = QJsonDocument::fromJson(listed.out).object();
    EXPECT_EQ(document["simulatedFolder"].toString(), simulatedFolder);
    const QJsonArray backups = document["backups"].toArray();
    ASSERT_EQ(backups.size(), 2);
    for (const QJsonValue &b : backups) {
        EXPECT_TRUE(b["simulated"].toBool());
        EXPECT_TRUE(b["file"].toString().startsWith(simulatedFolder + QChar('/')));
    }
    const CliRun text = runCli({"backups", "--backups", folder});
    // The path follows the label directly, so a count of 2 needs both backups marked and both
    // placed in the simulated folder.
    EXPECT_EQ(text.out.count("(simulated gauge)  before: Leak stop time  " + simulatedFolder.toUtf8() + "/"), 2)
        << text.out.toStdString();
}

}  // namespace

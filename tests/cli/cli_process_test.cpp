// The presvik-cli program itself: its exit statuses and Ctrl+C.
#include <gtest/gtest.h>
#include <signal.h>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

namespace {

int exitStatusOf(const QStringList &arguments, QByteArray *out = nullptr) {
    QProcess p;
    p.start(QStringLiteral(PRESVIK_CLI_PATH), arguments);
    if (!p.waitForFinished(30000)) {
        return -1;
    }
    if (out != nullptr) {
        *out = p.readAllStandardOutput();
    }
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

TEST(CliProgram, AnswersWithItsExitStatuses) {
    QByteArray help;
    EXPECT_EQ(exitStatusOf({"--help"}, &help), 0);
    EXPECT_TRUE(help.contains("Exit status"));
    EXPECT_EQ(exitStatusOf({"frobnicate"}), 1);
    EXPECT_EQ(exitStatusOf({"info", "--device", "/nonexistent/tty"}), 2);
    QByteArray info;
    EXPECT_EQ(exitStatusOf({"info", "--sim", "5"}, &info), 0);
    EXPECT_TRUE(info.contains("SN'         50733\n")) << info.toStdString();
}

TEST(CliProgram, CtrlCEndsMonitoringWithEveryRowInTheFile) {
    QTemporaryDir dir;
    const QString csv = dir.filePath(QStringLiteral("live.csv"));
    QProcess p;
    p.start(QStringLiteral(PRESVIK_CLI_PATH), {"monitor", "--sim", "4", "--csv", csv});
    ASSERT_TRUE(p.waitForStarted(10000));
    while (p.readAllStandardOutput().count('\n') == 0 && p.state() == QProcess::Running) {
        ASSERT_TRUE(p.waitForReadyRead(10000));
    }
    ASSERT_EQ(::kill(static_cast<pid_t>(p.processId()), SIGINT), 0);
    ASSERT_TRUE(p.waitForFinished(10000));
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 0);
    QFile file(csv);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    EXPECT_GE(bytes.count('\n'), 2);
    EXPECT_TRUE(bytes.endsWith("\r\n"));
}

}  // namespace

// The presvik-cli program itself: its exit statuses, --help, and how Ctrl+C, SIGTERM and a closed output stop it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <optional>
#include <string>
#include <utility>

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

// What the other end of fd writes, waiting up to ms for it; empty when nothing came or the writer closed.
std::string readSome(int fd, int ms) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, ms) <= 0 || (p.revents & POLLIN) == 0) {
        return {};
    }
    char buffer[4096];
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    return n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : std::string();
}

// The lines of a pipe, each waited for up to ms.
class PipeLines {
public:
    explicit PipeLines(int fd) : fd_(fd) {}
    std::optional<std::string> next(int ms) {
        std::size_t end = pending_.find('\n');
        while (end == std::string::npos) {
            const std::string more = readSome(fd_, ms);
            if (more.empty()) {
                return std::nullopt;
            }
            pending_ += more;
            end = pending_.find('\n');
        }
        std::string line = pending_.substr(0, end);
        pending_.erase(0, end + 1);
        return line;
    }

private:
    int fd_;
    std::string pending_;
};

// A FIFO in dir, open for reading without waiting for its writer.
int openFifo(const QString &path) {
    if (::mkfifo(path.toLocal8Bit().constData(), 0600) != 0) {
        return -1;
    }
    return ::open(path.toLocal8Bit().constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
}

TEST(CliProgram, AnswersWithItsExitStatuses) {
    QByteArray help;
    EXPECT_EQ(exitStatusOf({"--help"}, &help), 0);
    EXPECT_TRUE(help.contains("Exit status"));
    EXPECT_TRUE(help.contains("130"));
    EXPECT_EQ(exitStatusOf({"frobnicate"}), 1);
    EXPECT_EQ(exitStatusOf({"info", "--device", "/nonexistent/tty"}), 2);
    QByteArray info;
    EXPECT_EQ(exitStatusOf({"info", "--sim", "5"}, &info), 0);
    EXPECT_TRUE(info.contains("SN'         50733\n")) << info.toStdString();
}

TEST(CliProgram, EveryCommandAndTheSimulatedGaugeAnswerHelp) {
    for (const char *command : {"ports", "check", "info", "read-config", "write-config", "monitor", "leak-stop",
                                "adjust", "backups", "gauges", "history", "records"}) {
        QByteArray help;
        EXPECT_EQ(exitStatusOf({command, "--help"}, &help), 0) << command;
        EXPECT_TRUE(help.startsWith("usage: presvik-cli " + QByteArray(command))) << help.toStdString();
    }
    QProcess gauge;
    gauge.start(QStringLiteral(PRESVIK_GAUGE_PATH), {"--help"});
    ASSERT_TRUE(gauge.waitForFinished(10000));
    EXPECT_EQ(gauge.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(gauge.exitCode(), 0);
    EXPECT_TRUE(gauge.readAllStandardOutput().startsWith("usage: presvik-gauge --type N"));
}

TEST(CliProgram, TheProgramsAnswerTheirVersion) {
    for (const char *program : {PRESVIK_CLI_PATH, PRESVIK_GAUGE_PATH}) {
        QProcess p;
        p.start(QString::fromLocal8Bit(program), {"--version"});
        ASSERT_TRUE(p.waitForFinished(10000)) << program;
        EXPECT_EQ(p.exitCode(), 0) << program;
        const QString name = QFileInfo(QString::fromLocal8Bit(program)).fileName();
        EXPECT_EQ(p.readAllStandardOutput(), (name + QStringLiteral(" " PRESVIK_VERSION "\n")).toLocal8Bit());
    }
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

// A port whose gauge never answers: Ctrl+C while the program waits for the answer to its first identification
// request ends the command at once, with nothing sent after it; on a Bluetooth port too, whose waits and pauses
// last seconds; and the connection check alike.
TEST(CliProgram, CtrlCWhileAnAnswerIsAwaitedEndsTheCommandAtOnceWithNothingWritten) {
    for (const auto &[command, bluetooth] :
         {std::pair{"info", false}, std::pair{"info", true}, std::pair{"check", true}}) {
        SCOPED_TRACE(command);
        const int line = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        ASSERT_GE(line, 0);
        ASSERT_EQ(::grantpt(line), 0);
        ASSERT_EQ(::unlockpt(line), 0);
        const QString tty = QString::fromLocal8Bit(::ptsname(line));
        QStringList arguments{command, "--device", tty};
        if (bluetooth) {
            arguments << "--bluetooth";
        }
        QProcess p;
        p.start(QStringLiteral(PRESVIK_CLI_PATH), arguments);
        ASSERT_TRUE(p.waitForStarted(10000));
        std::string sent = readSome(line, 10000);  // the program waits for the answer now
        ASSERT_FALSE(sent.empty());
        QElapsedTimer stopping;
        stopping.start();
        ASSERT_EQ(::kill(static_cast<pid_t>(p.processId()), SIGINT), 0);
        ASSERT_TRUE(p.waitForFinished(10000));
        const qint64 stoppingMs = stopping.elapsed();
        for (std::string more; !(more = readSome(line, 0)).empty();) {
            sent += more;
        }
        ::close(line);
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p.exitCode(), 130);
        const QByteArray err = p.readAllStandardError();
        EXPECT_EQ(err, (std::string(command) == "info" ? tty.toLocal8Bit() + ": " : QByteArray()) +
                           "Interrupted: nothing was written\n");
        EXPECT_EQ(sent.size(), 4U) << "one identification request (address, function, CRC), nothing after it";
        // Without the stop, a Bluetooth port would wait 3 s more for the answer, and pause 1 s and 2 s.
        EXPECT_LT(stoppingMs, 1000) << (bluetooth ? "Bluetooth" : "wired");
    }
}

// presvik-gauge of type 7, pacing its answers, that logs its exchanges to a FIFO.
struct LoggedGauge {
    explicit LoggedGauge(const QString &logPath) : log(openFifo(logPath)), exchanges(log) {
        process.start(QStringLiteral(PRESVIK_GAUGE_PATH), {"--type", "7", "--pace", "--log", logPath});
        if (process.waitForReadyRead(10000)) {
            tty = QString::fromLocal8Bit(process.readLine().trimmed());
        }
    }
    ~LoggedGauge() {
        process.terminate();
        process.waitForFinished(10000);
        ::close(log);
    }
    // A request of the log, without its answer.
    static std::string request(const std::string &logLine) { return logLine.substr(0, logLine.find(" |")); }
    std::vector<std::string> requestsSoFar() {
        std::vector<std::string> sent;
        while (const std::optional<std::string> l = exchanges.next(0)) {
            sent.push_back(request(*l));
        }
        return sent;
    }

    QProcess process;
    int log;
    PipeLines exchanges;
    QString tty;
};

// Ctrl+C once the write has begun: the write is finished and read back exactly as without it. Each run has a
// gauge fresh from its preset, for a gauge that holds the file already is not written.
TEST(CliProgram, CtrlCDuringAWriteFinishesTheWriteAndItsReadBack) {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("type7.Tarn"));
    ASSERT_EQ(exitStatusOf({"read-config", "--sim", "7", "-o", file}), 0);
    LoggedGauge first(dir.filePath(QStringLiteral("log1")));
    ASSERT_FALSE(first.tty.isEmpty());
    QProcess whole;
    whole.start(QStringLiteral(PRESVIK_CLI_PATH), {"write-config", "--device", first.tty, file, "--no-backup"});
    ASSERT_TRUE(whole.waitForFinished(30000));
    ASSERT_EQ(whole.exitCode(), 0) << whole.readAllStandardError().toStdString();
    const std::vector<std::string> expected = first.requestsSoFar();

    LoggedGauge second(dir.filePath(QStringLiteral("log2")));
    const QString tty = second.tty;
    ASSERT_FALSE(tty.isEmpty());
    QProcess interrupted;
    interrupted.start(QStringLiteral(PRESVIK_CLI_PATH), {"write-config", "--device", tty, file, "--no-backup"});
    std::vector<std::string> sent;
    for (bool writing = false; !writing;) {
        const std::optional<std::string> l = second.exchanges.next(10000);
        ASSERT_TRUE(l);
        sent.push_back(LoggedGauge::request(*l));
        const std::string function = l->substr(6, 2);    // "-> FA 1F ...": address, then function
        writing = function == "1F" || function == "65";  // F31 or F101
    }
    ASSERT_EQ(::kill(static_cast<pid_t>(interrupted.processId()), SIGINT), 0);
    ASSERT_TRUE(interrupted.waitForFinished(30000));
    const std::vector<std::string> rest = second.requestsSoFar();
    sent.insert(sent.end(), rest.begin(), rest.end());
    EXPECT_EQ(interrupted.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(interrupted.exitCode(), 130);
    EXPECT_TRUE(interrupted.readAllStandardOutput().contains("Written and verified.\n"));
    EXPECT_EQ(interrupted.readAllStandardError(), tty.toLocal8Bit() + ": Interrupted after the write in progress\n");
    EXPECT_EQ(sent, expected);
}

// A reader of the output that goes away (presvik-cli monitor | head -1) stops the command as Ctrl+C does: no
// death by SIGPIPE, and no command that runs on unseen.
TEST(CliProgram, ClosedOutputStopsTheCommand) {
    QTemporaryDir dir;
    const QString fifo = dir.filePath(QStringLiteral("out"));
    const int out = openFifo(fifo);
    ASSERT_GE(out, 0);
    QProcess p;
    p.setStandardOutputFile(fifo);
    p.start(QStringLiteral(PRESVIK_CLI_PATH), {"monitor", "--sim", "4"});
    ASSERT_TRUE(p.waitForStarted(10000));
    PipeLines lines(out);
    ASSERT_TRUE(lines.next(10000));
    ::close(out);
    ASSERT_TRUE(p.waitForFinished(10000));
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 0);
}

// A port or a file that cannot be used is named with the system's reason; a port also with the check to run.
TEST(CliProgram, WhatCannotBeOpenedIsSaidWithItsReason) {
    QTemporaryDir dir;
    const QString settings = dir.filePath(QStringLiteral("TarnKonfig.ini"));
    QFile ini(settings);
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write("[Simulator]\r\nPort=0\r\n");
    ini.close();
    const QString missing = dir.filePath(QStringLiteral("groot"));
    const struct {
        QStringList arguments;
        int status;
        QString said;
    } cases[] = {
        {{"info", "--port", "42", "--settings", settings},
         2,
         "COM42: Can`t open comport N` 42: no device has the number COM42; see presvik-cli check --port 42 "
         "--settings " +
             settings},
        {{"info", "--device", missing},
         2,
         missing + ": Cannot open " + missing + ": No such file or directory; see presvik-cli check --device " +
             missing},
        {{"info", "--device", settings},
         2,
         settings + ": Cannot open " + settings + ": not a serial port; see presvik-cli check --device " + settings},
        {{"write-config", "--sim", "4", missing},
         4,
         "presvik-cli: Cannot read the file " + missing + ": No such file or directory. Nothing was written."},
        {{"write-config", "--sim", "4", dir.path()},
         4,
         "presvik-cli: Cannot read the file " + dir.path() + ": Is a directory. Nothing was written."},
    };
    QProcessEnvironment english = QProcessEnvironment::systemEnvironment();
    english.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));  // the system's reasons in English
    for (const auto &c : cases) {
        QProcess p;
        p.setProcessEnvironment(english);
        p.start(QStringLiteral(PRESVIK_CLI_PATH), c.arguments);
        ASSERT_TRUE(p.waitForFinished(30000));
        EXPECT_EQ(p.exitCode(), c.status) << c.arguments.join(' ').toStdString();
        EXPECT_EQ(QString::fromLocal8Bit(p.readAllStandardError()).toStdString(), (c.said + '\n').toStdString());
    }
}

}  // namespace

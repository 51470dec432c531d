#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "buslink/qt_serial_line.h"
#include "buslink/stop_signal.h"
#include "buslink/wait_cut.h"

namespace {

// A pty whose slave end the line opens; the test writes as the gauge on the master end and watches the
// slave's input queue through a descriptor of its own, opened before the line takes the device exclusively.
// Child processes of the test inherit neither.
class QtSerialLineTest : public ::testing::Test {
protected:
    void SetUp() override {
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        ASSERT_GE(master_, 0);
        ASSERT_EQ(::grantpt(master_), 0);
        ASSERT_EQ(::unlockpt(master_), 0);
        slave = ::ptsname(master_);
        watch_ = ::open(slave.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(watch_, 0);
        termios tio{};
        ::tcgetattr(watch_, &tio);
        ::cfmakeraw(&tio);
        ::tcsetattr(watch_, TCSANOW, &tio);
        ASSERT_TRUE(line.open(slave));
        ASSERT_TRUE(line.configure(9600));
        ASSERT_TRUE(line.setTimeouts(500, 500));
    }
    void TearDown() override {
        line.close();
        ::close(watch_);
        ::close(master_);
    }

    // Sends bytes from the gauge's end and waits until they wait in the slave's input queue.
    void arrive(const std::vector<std::uint8_t> &bytes) {
        ASSERT_EQ(::write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
        for (int queued = 0; queued < static_cast<int>(bytes.size());) {
            pollfd p{watch_, POLLIN, 0};
            ASSERT_EQ(::poll(&p, 1, 5000), 1);
            ASSERT_EQ(::ioctl(watch_, FIONREAD, &queued), 0);
        }
    }
    int queued() const {
        int n = -1;
        ::ioctl(watch_, FIONREAD, &n);
        return n;
    }

    std::string slave;
    QtSerialLine line;
    int master_ = -1;
    int watch_ = -1;
};

TEST_F(QtSerialLineTest, PurgeDiscardsBytesWaitingInTheTerminal) {
    arrive({0xFA, 0x49, 0x03});
    ASSERT_EQ(queued(), 3);
    EXPECT_TRUE(line.purge());
    EXPECT_EQ(queued(), 0);
    arrive({0x01});
    std::uint8_t byte = 0;
    EXPECT_EQ(line.read(&byte, 1), 1);
    EXPECT_EQ(byte, 0x01);
}

// A late answer read past what the exchange awaited stays in the line's own buffer; the purge drops it too.
TEST_F(QtSerialLineTest, PurgeDiscardsBytesAlreadyTakenFromTheTerminal) {
    arrive({0xFA, 0x49, 0x03});
    std::uint8_t first = 0;
    ASSERT_EQ(line.read(&first, 1), 1);
    EXPECT_TRUE(line.purge());
    arrive({0x02});
    std::uint8_t next = 0;
    EXPECT_EQ(line.read(&next, 1), 1);
    EXPECT_EQ(next, 0x02);
}

TEST_F(QtSerialLineTest, PurgeOfAQuietLineSucceedsAndAClosedOneFails) {
    EXPECT_TRUE(line.purge());
    line.close();
    EXPECT_FALSE(line.purge());
}

// This test program as the kernel names it.
std::string selfName() {
    return QFileInfo(QCoreApplication::applicationFilePath()).fileName().left(15).toStdString();
}

// Another name of the device, as a by-id link or a [Ports] mapping gives it, leads to the same device: the
// second opener is refused and told who has it, and the first goes on working.
TEST_F(QtSerialLineTest, SecondOpenerThroughALinkIsRefusedAndTheFirstKeepsWorking) {
    QTemporaryDir dir;
    const std::filesystem::path link = dir.filePath(QStringLiteral("usb-Bench_Adapter-if00-port0")).toStdString();
    std::filesystem::create_symlink(slave, link);

    QtSerialLine second;
    EXPECT_FALSE(second.open(link));
    const OpenFailure failure = second.openFailure();
    EXPECT_TRUE(failure.held);
    EXPECT_EQ(failure.reason, "held by " + selfName() + " (process " + std::to_string(::getpid()) + ")");

    const std::uint8_t request[] = {0xFA, 0x30};
    EXPECT_EQ(line.write(request, 2), 2);
    std::uint8_t sent[2] = {};
    pollfd p{master_, POLLIN, 0};
    ASSERT_EQ(::poll(&p, 1, 5000), 1);
    EXPECT_EQ(::read(master_, sent, 2), 2);
    EXPECT_EQ(sent[1], 0x30);
    arrive({0x07});
    std::uint8_t byte = 0;
    EXPECT_EQ(line.read(&byte, 1), 1);
    EXPECT_EQ(byte, 0x07);

    line.close();
    EXPECT_TRUE(second.open(link));  // the device is free again
}

// A program that has the device open without any lock is found among its open files; the test's own descriptor
// of the device (watch_) makes no holder.
TEST_F(QtSerialLineTest, AnotherProcessHavingTheDeviceOpenRefusesTheOpen) {
    line.close();
    QProcess holder;
    holder.setStandardInputFile(QString::fromStdString(slave));
    holder.start(QStringLiteral("sleep"), {QStringLiteral("60")});
    ASSERT_TRUE(holder.waitForStarted(5000));

    EXPECT_FALSE(line.open(slave));
    EXPECT_EQ(line.openFailure().reason, "held by sleep (process " + std::to_string(holder.processId()) + ")");
    ASSERT_EQ(line.openFailure().holders.size(), 1U);
    EXPECT_EQ(line.openFailure().holders[0].pid, holder.processId());

    holder.kill();
    holder.waitForFinished(5000);
    EXPECT_TRUE(line.open(slave));
}

// A stop ends a read at once, whatever time is left of it; a stop that does not count (a change under way) lets the
// read run its time and take all that came.
TEST_F(QtSerialLineTest, AStopEndsAReadUnlessItDoesNotCount) {
    struct Case {
        bool counts;
        int timeoutMs;
    };
    for (const Case c : {Case{true, 10000}, Case{false, 300}}) {
        ASSERT_TRUE(line.setTimeouts(c.timeoutMs, 500));
        arrive({0x01, 0x30});
        StopSignal stop;
        WaitCut cut(stop, [&c] { return c.counts; });
        std::thread stopper([&stop] { stop.request(); });
        std::uint8_t buffer[8] = {};
        QElapsedTimer reading;
        reading.start();
        const int got = line.readUnlessCut(buffer, 8, cut);
        const qint64 readMs = reading.elapsed();
        stopper.join();
        EXPECT_EQ(cut.ended(), c.counts);
        if (c.counts) {
            EXPECT_LT(readMs, 1000);
            line.purge();
        } else {
            EXPECT_GE(readMs, c.timeoutMs);
            EXPECT_EQ(got, 2);
        }
    }
}

}  // namespace

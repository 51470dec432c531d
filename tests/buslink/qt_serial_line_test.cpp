#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>

#include "buslink/qt_serial_line.h"

namespace {

// A pty whose slave end the line opens; the test writes as the gauge on the master end and watches the
// slave's input queue through a descriptor of its own, opened before the line takes the device exclusively.
class QtSerialLineTest : public ::testing::Test {
protected:
    void SetUp() override {
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
        ASSERT_GE(master_, 0);
        ASSERT_EQ(::grantpt(master_), 0);
        ASSERT_EQ(::unlockpt(master_), 0);
        const std::string slave = ::ptsname(master_);
        watch_ = ::open(slave.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK);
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

}  // namespace

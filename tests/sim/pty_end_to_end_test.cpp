#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include "buslink/bus_link.h"
#include "buslink/device_data_map.h"
#include "buslink/event_loop_clock.h"
#include "sim/gauge_model.h"
#include "sim/pty_gauge_process.h"
#include "sim/virtual_clock.h"

namespace {

// The real QSerialPort backend against presvik-gauge on a pty.
class PtyEndToEndTest : public ::testing::Test {
protected:
    void startGauge(QStringList arguments) {
        ASSERT_TRUE(gauge.start(arguments)) << "presvik-gauge did not start";
        path = gauge.path();
    }

    // A faults file for presvik-gauge with these rules; its path.
    QString faultsFile(const char *rules) {
        QFile faults(dir.filePath("faults"));
        EXPECT_TRUE(faults.open(QIODevice::WriteOnly));
        faults.write(rules);
        return faults.fileName();
    }

    QTemporaryDir dir;
    PtyGaugeProcess gauge{QStringLiteral(PRESVIK_GAUGE_PATH)};
    std::string path;
    EventLoopClock clock;
    BusLink bus{clock, [this](int port) { return port == 1 ? std::optional<std::string>(path) : std::nullopt; }};
};

TEST_F(PtyEndToEndTest, IdentifiesReadsAndWritesThroughARealPort) {
    startGauge({"--type", "4"});
    ASSERT_EQ(bus.OpenComPort(1, 200, 9600), 0);

    std::uint8_t d[6] = {};
    ASSERT_EQ(bus.BusF48(kDeviceBusAddress, d[0], d[1], d[2], d[3], d[4], d[5]), 0);
    EXPECT_EQ(d[0], 10);
    EXPECT_EQ(d[1], 5);

    float rangeMax = 0;
    ASSERT_EQ(bus.BusF30(kDeviceBusAddress, Coefficient::PressureRangeMax, rangeMax), 0);
    EXPECT_EQ(rangeMax, 16.0F);

    ASSERT_EQ(bus.BusF101(kDeviceBusAddress, ConfigIndex::Display, 4, 0x55, 0x0F, 0, 45), 0);
    std::uint8_t c[5] = {};
    ASSERT_EQ(bus.BusF100(kDeviceBusAddress, ConfigIndex::Display, c[0], c[1], c[2], c[3], c[4]), 0);
    EXPECT_EQ(std::vector<std::uint8_t>(c, c + 5), (std::vector<std::uint8_t>{4, 0x55, 0x0F, 0, 45}));

    // The port is released at close and can be taken again.
    ASSERT_EQ(bus.CloseComPort(), 0);
    ASSERT_EQ(bus.OpenComPort(1, 200, 9600), 0);
    EXPECT_EQ(bus.BusF48(kDeviceBusAddress, d[0], d[1], d[2], d[3], d[4], d[5]), 0);
}

TEST_F(PtyEndToEndTest, ReportsFaultsOfTheGaugeAndReturnsEarlyOnCompleteAnswers) {
    const QString faults =
        faultsFile("silence function=69\nexception function=100 item=2 code=2\nflipbit function=30 at=1\n");
    const QString log = dir.filePath("traffic.log");
    startGauge({"--type", "1", "--pace", "--faults", faults, "--log", log});
    // A Bluetooth-sized timeout: a complete answer must not wait for it.
    ASSERT_EQ(bus.OpenComPort(1, 3000, 9600), 0);

    QElapsedTimer timer;
    timer.start();
    std::uint8_t d[6] = {};
    ASSERT_EQ(bus.BusF48(kDeviceBusAddress, d[0], d[1], d[2], d[3], d[4], d[5]), 0);
    EXPECT_LT(timer.elapsed(), 1500);
    EXPECT_EQ(d[0], 7);

    float value = 0;
    EXPECT_EQ(bus.BusF30(kDeviceBusAddress, Coefficient::PressureRangeMax, value), BusCode::BadAnswer);
    EXPECT_EQ(bus.BusF30(kDeviceBusAddress, Coefficient::PressureRangeMax, value), 0);
    EXPECT_EQ(value, 10.0F);
    // Short answers wait out the read timeout: from here on a wired port's 200 ms.
    ASSERT_EQ(bus.OpenComPort(1, 200, 9600), 0);
    std::uint8_t c[5] = {};
    EXPECT_EQ(bus.BusF100(kDeviceBusAddress, ConfigIndex::ChannelFlags, c[0], c[1], c[2], c[3], c[4]), 2);
    std::int32_t serial = 0;
    EXPECT_EQ(bus.BusF69(kDeviceBusAddress, serial), BusCode::NoAnswer);

    QFile traffic(log);
    ASSERT_TRUE(traffic.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromLatin1(traffic.readAll()).split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 5);
    EXPECT_TRUE(lines[0].startsWith("-> FA 30 04 43 | <- FA 30 07 00 09 05 00 00 ")) << lines[0].toStdString();
    EXPECT_TRUE(lines[1].endsWith("[flipbit]"));
    EXPECT_TRUE(lines[4].endsWith("[silence]"));
}

// An answer that comes after the program gave up on it, behind the next answer, is discarded before the request
// after that is sent: each exchange gets its own answer.
TEST_F(PtyEndToEndTest, LateAnswerIsDiscardedBeforeTheNextRequest) {
    startGauge({"--type", "1", "--faults", faultsFile("late function=69 at=1\n")});
    ASSERT_EQ(bus.OpenComPort(1, 200, 9600), 0);

    std::int32_t serial = 0;
    EXPECT_EQ(bus.BusF69(kDeviceBusAddress, serial), BusCode::NoAnswer);
    std::uint8_t d[6] = {};
    EXPECT_EQ(bus.BusF48(kDeviceBusAddress, d[0], d[1], d[2], d[3], d[4], d[5]), 0);  // the late answer follows it
    EXPECT_EQ(d[0], 7);
    float rangeMax = 0;
    EXPECT_EQ(bus.BusF30(kDeviceBusAddress, Coefficient::PressureRangeMax, rangeMax), 0);
    EXPECT_EQ(rangeMax, 10.0F);
    EXPECT_EQ(bus.BusF69(kDeviceBusAddress, serial), 0);
    EXPECT_EQ(serial, gaugePreset(1).serialNumber);
}

TEST(PtyEndToEnd, ServesEveryDeviceType) {
    // The settle wait after open goes through the virtual clock; the serial reads still take real time.
    VirtualClock clock;
    for (int type = kFirstDeviceType; type <= kLastDeviceType; ++type) {
        SCOPED_TRACE("device type " + std::to_string(type));
        PtyGaugeProcess gauge{QStringLiteral(PRESVIK_GAUGE_PATH)};
        ASSERT_TRUE(gauge.start({"--type", QString::number(type)}));
        const std::string path = gauge.path();
        BusLink bus(clock, [path](int) { return std::optional<std::string>(path); });
        ASSERT_EQ(bus.OpenComPort(1, 200, 9600), 0);
        const GaugeIdentity expected = gaugePreset(type).identity;
        std::uint8_t d[6] = {};
        EXPECT_EQ(bus.BusF48(kDeviceBusAddress, d[0], d[1], d[2], d[3], d[4], d[5]), 0);
        EXPECT_EQ(std::vector<std::uint8_t>(d, d + 4),
                  (std::vector<std::uint8_t>{expected.deviceClass, expected.deviceGroup, expected.firmwareYear,
                                             expected.firmwareWeek}));
        std::int32_t serial = 0;
        EXPECT_EQ(bus.BusF69(kDeviceBusAddress, serial), 0);
        EXPECT_EQ(serial, gaugePreset(type).serialNumber);
    }
}

}  // namespace

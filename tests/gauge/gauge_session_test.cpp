// The procedures of the gauge core, without a window.
#include "gauge/gauge_session.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <thread>

#include "buslink/big_endian.h"
#include "buslink/device_data_map.h"
#include "buslink/event_loop_clock.h"
#include "sim/gauge_model.h"
#include "sim/pty_gauge_process.h"
#include "tests/support/bus_fixture.h"

namespace {

// The simulated gauge, the bus and the clock come from BusFixture. As a base class it is built
// before session and destroyed after it, so the bus outlives the session that uses it.
class GaugeSessionTest : public BusFixture {
protected:
    GaugeSessionTest() {
        // Called from inside the session's procedures. The sum runs over the whole test and is not
        // reset between procedures, which is why later expectations add up, as in 2 + 17.
        session.setProgress([this](std::uint8_t step) { steps += step; });
    }
    void openAs(int deviceType) {
        // The model is exchanged before the port is opened, so every request of the test meets the
        // chosen preset.
        gauge.model() = gaugePreset(deviceType);
        ASSERT_EQ(session.open(kPort), 0);
    }
    // (function, item) of the requests the gauge received.
    std::vector<std::pair<int, int>> requests() const {
        std::vector<std::pair<int, int>> out;
        for (const TrafficEntry &e : gauge.traffic()) {
            // Only requests longer than four bytes have their item listed; shorter ones get -1,
            // such as the serial number request {69, -1}. A repeated request appears once for each
            // time it was sent.
            out.emplace_back(e.request[1], e.request.size() > 4 ? e.request[2] : -1);
        }
        return out;
    }

    GaugeSession session{bus};
    int steps = 0;
};

TEST_F(GaugeSessionTest, ReadsALeakGaugeWithoutAWindow) {
    openAs(8);
    const Identification id = session.identify();
    ASSERT_TRUE(id.ok());
    ASSERT_TRUE(id.identity.kind.has_value());
    EXPECT_EQ(id.identity.kind->deviceType, 8);
    EXPECT_EQ(id.identity.kind->label, "SIKT (Leak)");
    EXPECT_EQ(steps, 2);

    const DeviceInformation info = session.readDeviceInformation(8);
    EXPECT_FALSE(info.error.has_value());
    EXPECT_EQ(info.serialNumber, gaugePreset(8).serialNumber);
    EXPECT_EQ(info.pressureMax, gaugePreset(8).coefficient(Coefficient::PressureRangeMax));
    ASSERT_TRUE(info.channelMask.has_value());
    EXPECT_EQ(info.channels[0].value, 1.2345F);  // P1
    EXPECT_EQ(info.leakTime, 3725.0F);
    EXPECT_EQ(info.leakStatus, 1);
    EXPECT_EQ(info.leakStopValue, 0.012F);
    EXPECT_EQ(info.leakStartValue, 10.5F);
    EXPECT_EQ(steps, 2 + 17);  // serial number, seven coefficients, channel flags, five channels, three leak values

    const UnitConfigurationReading units = session.readUnitConfiguration(8);
    EXPECT_FALSE(units.error.has_value());
    EXPECT_EQ(units.startCode, 0);
    EXPECT_EQ(units.minutes, 20);
    // The seconds are stored in two bytes, high byte first: 0x0E 0x10 would be 14 * 256 + 16 =
    // 3600.
    EXPECT_EQ(units.leakStopSeconds, gaugePreset(8).indexes.at(ConfigIndex::LeakStopTime)[0] * 256 +
                                         gaugePreset(8).indexes.at(ConfigIndex::LeakStopTime)[1]);
    for (const UserUnitReading &unit : units.userUnits) {
        EXPECT_TRUE(unit.factor.has_value());
        EXPECT_TRUE(unit.chars.has_value());
    }
}

// A readout ends at the first request that fails twice, keeps what it read and names the failure as the
// window shows it.
TEST_F(GaugeSessionTest, ReadoutStopsAtTheFirstFinalFailure) {
    openAs(4);
    ASSERT_TRUE(session.identify().ok());
    // Drops the identification, so the list compared at the end begins with the readout's own
    // first request, the serial number.
    gauge.clearTraffic();
    gauge.addFault(*FaultRule::parse("silence function=30 item=81"));
    const DeviceInformation info = session.readDeviceInformation(4);
    ASSERT_TRUE(info.error.has_value());
    EXPECT_EQ(info.error->code, BusCode::NoAnswer);
    EXPECT_EQ(info.error->step, "F30 coefficient 81");
    EXPECT_EQ(info.error->message, QString::fromUtf8("Communication-Error.  N\u00B0 30  Code -4"));
    EXPECT_TRUE(info.pressureMin.has_value());
    EXPECT_FALSE(info.pressureMax.has_value());
    EXPECT_FALSE(info.channelFlagsAsked);
    // Coefficient 81 stands twice, for the first try and its one repetition. Nothing follows, so
    // the remaining coefficients and the channel flags were not asked for.
    EXPECT_EQ(requests(), (std::vector<std::pair<int, int>>{{69, -1}, {30, 80}, {30, 81}, {30, 81}}));
}

// What is written is what reads back, in the gauge's memory as in the next readout.
TEST_F(GaugeSessionTest, WrittenConfigurationReadsBack) {
    openAs(4);
    UnitConfigurationWrite c;
    c.startUnit = 2;
    c.minutes = 42;
    c.lockFun2 = 0x55;
    c.lockFun3 = 0x0A;
    // The second factor is a marker given by its bits. The loop below therefore compares through
    // SingleBits, which also works for patterns that a float comparison would call unequal to
    // themselves.
    c.factors = {2.5F, SingleFromBits(kUserUnitNotInUse), 0.1F, 1.0F, 750.062F};
    c.chars = {{{'B', 'A', 'R', ' '},
                {' ', ' ', ' ', ' '},
                {'k', 'P', 'a', ' '},
                {'x', 'y', 'z', 'w'},
                {'m', 'm', 0xB0, ' '}}};
    EXPECT_FALSE(session.writeUnitConfiguration(4, c).has_value());
    // Byte order of this index: start unit, lockFun2, lockFun3, a 0, then the minutes.
    EXPECT_EQ(gauge.model().indexes.at(ConfigIndex::Display), (ConfigBytes{2, 0x55, 0x0A, 0, 42}));

    const UnitConfigurationReading read = session.readUnitConfiguration(4);
    ASSERT_FALSE(read.error.has_value());
    EXPECT_EQ(read.startCode, 2);
    EXPECT_EQ(read.minutes, 42);
    EXPECT_EQ(read.lockFun2, 0x55);
    EXPECT_EQ(read.lockFun3, 0x0A);
    for (std::size_t n = 0; n < 5; ++n) {
        EXPECT_EQ(SingleBits(*read.userUnits[n].factor), SingleBits(c.factors[n])) << n;
        EXPECT_EQ(*read.userUnits[n].chars, c.chars[n]) << n;
    }
}

TEST_F(GaugeSessionTest, FailedWriteNamesItsStepAndSendsNoMore) {
    openAs(4);
    gauge.addFault(*FaultRule::parse("exception function=31 item=113 code=2"));
    const std::optional<GaugeError> error = session.writeUnitConfiguration(4, UnitConfigurationWrite{});
    ASSERT_TRUE(error.has_value());
    // A positive code is the exception the gauge answered with; failures of the link itself, such
    // as no answer with -4, are negative.
    EXPECT_EQ(error->code, 2);
    EXPECT_EQ(error->step, "F31 coefficient 113");
    EXPECT_EQ(error->message, QString::fromUtf8("Communication-Error.  N\u00B0 31  Code 2"));
    // The display bytes go first, then each user unit with its factor (function 31) before its
    // characters (function 101). Unit 1 is complete with 112 and 9; unit 2 fails at 113, is tried
    // once more, and units 3 to 5 are not sent.
    EXPECT_EQ(requests(), (std::vector<std::pair<int, int>>{{101, 17}, {31, 112}, {101, 9}, {31, 113}, {31, 113}}));
}

// A Bluetooth port waits longer: 3000 ms until the gauge has answered, 1000 ms from then on.
TEST_F(GaugeSessionTest, BluetoothPortGetsItsTimeouts) {
    session.setBluetooth(true);
    openAs(4);
    EXPECT_EQ(bus.answerTimeout(), 3000);
    ASSERT_TRUE(session.identify().ok());
    EXPECT_EQ(bus.answerTimeout(), 1000);
    // Forgets the waits of opening and identifying, so that only those of the close are compared:
    // ten of 200 ms, a pause of 2 s.
    clock.clearWaits();
    session.close();
    EXPECT_EQ(clock.waits(), std::vector<int>(10, 200));
    EXPECT_EQ(steps, 2 + 9);
}

// 252 is 0xFC, the low byte of -4. These commands show it unsigned, while a readout prints the
// same code as -4.
TEST_F(GaugeSessionTest, AdjustAndLeakCommandsPrintTheLowByte) {
    openAs(8);
    gauge.addFault(*FaultRule::parse("noecho function=95"));
    gauge.addFault(*FaultRule::parse("noecho function=101"));
    EXPECT_EQ(session.writeAdjustFactors(0.0F, 1.0F)->message,
              QString::fromUtf8("Communication-Error.  N\u00B0 95  Code 252"));
    EXPECT_EQ(session.writeLeakStopTime(300)->message,
              QString::fromUtf8("Communication-Error.  N\u00B0 101  Code 252"));
}

// The frames a gauge received, as presvik-gauge logs them, without the times.
QStringList loggedFrames(const QString &log) {
    // An unreadable log gives an empty list, which then differs from the expected frames and fails
    // the test.
    QFile file(log);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return QString::fromLatin1(file.readAll()).split('\n', Qt::SkipEmptyParts);
}

// The frames of a window's Read of a gauge of this type, from the traffic snapshots.
QStringList readFramesOf(int deviceType) {
    // The type is padded to two digits, so type 4 reads type04.txt.
    QFile file(QStringLiteral(PRESVIK_SOURCE_DIR "/tests/traffic/type%1.txt").arg(deviceType, 2, 10, QChar('0')));
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    QStringList frames;
    // Skips the heading line and takes the unbroken run of lines starting with "->"; whatever
    // follows the first other line is left out.
    for (const QString &line : QString::fromUtf8(file.readAll()).split('\n').mid(1)) {
        if (!line.startsWith(QStringLiteral("->"))) {
            break;
        }
        frames << line;
    }
    return frames;
}

// Two gauges on two ptys read at once by two sessions in two threads: each sees its own exact traffic.
TEST(GaugeSessionThreads, TwoGaugesAreReadAtTheSameTime) {
    QTemporaryDir dir;
    const int types[2] = {4, 8};
    PtyGaugeProcess gauges[2] = {PtyGaugeProcess(QStringLiteral(PRESVIK_GAUGE_PATH)),
                                 PtyGaugeProcess(QStringLiteral(PRESVIK_GAUGE_PATH))};
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(gauges[i].start({"--type", QString::number(types[i]), "--log", dir.filePath(QString::number(i))}));
    }
    bool complete[2] = {false, false};
    // Runs on a worker thread and builds its own clock, link and session there. The threads share
    // only the two arrays, each using its own index, and bool elements of a plain array can be
    // written concurrently without a race.
    const auto readGauge = [&](int i) {
        EventLoopClock clock;
        const std::string path = gauges[i].path();
        // The port number is ignored: whatever is opened on this link leads to the pty of gauge i.
        BusLink link(clock, [path](int) { return std::optional<std::string>(path); });
        GaugeSession session(link);
        if (session.open(1) != 0) {
            return;
        }
        const Identification id = session.identify();
        const int type = id.identity.kind ? id.identity.kind->deviceType : 0;
        // The && keeps the order of the expected frames, identification, information, units, and
        // skips the readouts if identification failed, when type may be 0.
        complete[i] =
            id.ok() && !session.readDeviceInformation(type).error && !session.readUnitConfiguration(type).error;
        session.close();
    };
    std::thread first(readGauge, 0);
    std::thread second(readGauge, 1);
    // Both joins must come before complete and the logs are read; they make the threads' writes
    // visible here.
    first.join();
    second.join();
    for (int i = 0; i < 2; ++i) {
        EXPECT_TRUE(complete[i]) << i;
        const QStringList expected = readFramesOf(types[i]);
        // Without this, a missing snapshot and an empty log would compare as equal.
        ASSERT_GT(expected.size(), 20);
        EXPECT_EQ(loggedFrames(dir.filePath(QString::number(i))), expected) << "device type " << types[i];
    }
}

}  // namespace

// presvik-cli against simulated gauges on ptys through the real serial backend: the files and exchanges of the
// window, many gauges at once, the exit statuses, monitoring and the settings commands.
#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <cerrno>
#include <cstring>
#include <functional>
#include <map>
#include <memory>

#include "buslink/big_endian.h"
#include "buslink/device_data_map.h"
#include "cli/cli_run.h"
#include "cli/exit_status.h"
#include "configfile/ini_file.h"
#include "gauge/gauge_backup.h"
#include "gauge/number_format.h"
#include "sim/built_in_bench.h"
#include "sim/fault_rule.h"
#include "tests/support/cli_capture.h"
#include "tests/support/form_fixture.h"
#include "tests/support/odd_gauge.h"
#include "tests/support/pty_gauge_thread.h"

namespace {

// A gauge whose display configuration differs from the preset's in every field a file keeps. The labels use
// characters of both alphabets and no blank, which a file cannot keep.
GaugeModel changedGauge(int deviceType) {
    GaugeModel m = gaugePreset(deviceType);
    const bool shortIndexes = deviceType == 1 || deviceType == 2;
    m.indexes[shortIndexes ? ConfigIndex::DisplayShort : ConfigIndex::Display] = {2, 0x0F, 0x05, 0, 30};
    const std::uint8_t chars[5][4] = {
        {'b', 'A', 'r', '1'}, {'P', 'S', 'E', '2'}, {'h', 'P', 'A', '3'}, {'C', 'd', 'E', '4'}, {'1', '2', '3', '4'}};
    const float factors[5] = {12.5F, 0.25F, SingleFromBits(kUserUnitNotInUse), 1000.0F, 3.0F};
    for (int n = 1; n <= 5; ++n) {
        const auto i = static_cast<std::size_t>(n - 1);
        m.setCoefficient(Coefficient::userUnitFactor(n), factors[i]);
        m.indexes[ConfigIndex::userUnitChars(n)] = {chars[i][0], chars[i][1], chars[i][2], chars[i][3], 0};
    }
    return m;
}

// The display configuration as the Write sets it: the user units, and start-up unit, flags and minutes.
struct WrittenMemory {
    std::vector<std::uint32_t> factors;
    std::vector<ConfigBytes> chars;
    ConfigBytes display{};
    bool operator==(const WrittenMemory &) const = default;
};

WrittenMemory writtenMemory(const GaugeModel &m, int deviceType) {
    WrittenMemory w;
    for (int n = 1; n <= 5; ++n) {
        w.factors.push_back(m.coefficients.at(Coefficient::userUnitFactor(n)));
        w.chars.push_back(m.indexes.at(ConfigIndex::userUnitChars(n)));
    }
    // Types 7 and 9 are written their user units only; the short index of types 1 and 2 gets 0 in d3 and d4.
    const bool shortIndex = deviceType == 1 || deviceType == 2;
    if (deviceType != 7 && deviceType != 9) {
        w.display = m.indexes.at(shortIndex ? ConfigIndex::DisplayShort : ConfigIndex::Display);
        w.display[3] = 0;
        if (shortIndex) {
            w.display[2] = 0;
        }
    }
    return w;
}

std::vector<std::vector<std::uint8_t>> requestsOf(const SimulatedGauge &gauge) {
    std::vector<std::vector<std::uint8_t>> requests;
    for (const TrafficEntry &e : gauge.traffic()) {
        requests.push_back(e.request);
    }
    return requests;
}

bool hasWrites(const SimulatedGauge &gauge) {
    for (const TrafficEntry &e : gauge.traffic()) {
        if (e.request.size() > 1 &&
            (e.request[1] == BusFunction::WriteCoefficient || e.request[1] == BusFunction::WriteConfiguration ||
             e.request[1] == BusFunction::Command)) {
            return true;
        }
    }
    return false;
}

class CliTest : public ::testing::Test {
protected:
    CliTest() : settingsFile(dir.filePath(QStringLiteral("TarnKonfig.ini")).toStdString()) {
        setDecimalSeparator(QChar('.'));  // the texts below are those of a point locale
    }

    // Serves a gauge on a pty as COM port; the settings file maps it.
    PtyGaugeThread &addGauge(int port, GaugeModel model) {
        gauges_.push_back(std::make_unique<PtyGaugeThread>(std::move(model)));
        PtyGaugeThread &g = *gauges_.back();
        EXPECT_TRUE(g.start());
        IniFile ini = IniFile::load(settingsFile).value_or(IniFile());
        ini.writeString("Ports", "COM" + std::to_string(port), g.path());
        ini.writeString("Simulator", "Port", "0");
        EXPECT_TRUE(ini.save(settingsFile));
        return g;
    }

    CliRun run(const QStringList &arguments, const std::function<void(const QString &)> &onOutput = {}) {
        return runCliCaptured(arguments, stop, settingsFile, onOutput);
    }

    QString path(const char *name) const { return dir.filePath(QString::fromLatin1(name)); }

    // A configuration file read by the program from a gauge holding changedGauge(deviceType).
    QString changedConfigurationFile(int deviceType) {
        PtyGaugeThread &source = addGauge(90, changedGauge(deviceType));
        const QString file = path("changed.Tarn");
        const CliRun r = run({"read-config", "--port", "90", "-o", file});
        EXPECT_EQ(r.status, 0) << r.err.toStdString();
        source.stop();
        return file;
    }

    QTemporaryDir dir;
    std::filesystem::path settingsFile;
    StopSignal stop;

private:
    std::vector<std::unique_ptr<PtyGaugeThread>> gauges_;
};

// The file of read-config is the file the window's Save writes after a Read of the same gauge.
class ReadConfigTest : public FormFixture, public ::testing::WithParamInterface<int> {};

TEST_P(ReadConfigTest, WritesTheFileOfTheWindowsSave) {
    const int type = GetParam();
    useGauge(type);
    selectPort(3);
    read();
    const QString windowFile = dir.filePath(QStringLiteral("window.Tarn"));
    ASSERT_TRUE(form().SaveConfigurationFile(windowFile));

    const QString cliFile = dir.filePath(QStringLiteral("cli.Tarn"));
    StopSignal stop;
    QString err;
    CliOutput output([](const QByteArray &) {}, [&](const QByteArray &b) { err += QString::fromUtf8(b); });
    ASSERT_EQ(runCli({"read-config", "--sim", QString::number(type), "-o", cliFile}, output, stop, settingsFile), 0)
        << err.toStdString();

    QFile a(windowFile);
    QFile b(cliFile);
    ASSERT_TRUE(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
    EXPECT_EQ(b.readAll().toStdString(), a.readAll().toStdString()) << "device type " << type;
}

INSTANTIATE_TEST_SUITE_P(Types, ReadConfigTest, ::testing::Range(1, 13));

// write-config sends what the window sends for a Read, an Open of the file and a Write (with the Read after
// it), and leaves the second gauge holding what the first held.
class WriteConfigTest : public CliTest, public ::testing::WithParamInterface<int> {};

TEST_P(WriteConfigTest, SendsTheWindowsExchangesAndCopiesTheConfiguration) {
    const int type = GetParam();
    const QString file = changedConfigurationFile(type);

    PtyGaugeThread &target = addGauge(3, gaugePreset(type));
    const CliRun r = run({"write-config", "--port", "3", file});
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("Startup unit: ")) || type == 7 || type == 9) << r.out.toStdString();
    EXPECT_TRUE(r.out.endsWith(
        type <= 2 ? QStringLiteral("Written and verified.\nMake Power-On-Reset to activate the changes\n")
                  : QStringLiteral("Written and verified.\n")))
        << r.out.toStdString();
    target.stop();
    WrittenMemory expected = writtenMemory(changedGauge(type), type);
    if (type == 9) {
        expected.factors.assign(5, kUserUnitNotInUse);  // the type shows no user units: a Read leaves none in use
    }
    EXPECT_EQ(writtenMemory(target.gauge.model(), type), expected);

    // The same in the window, on the same preset.
    struct Window : FormFixture {
        void TestBody() override {}
        std::vector<std::vector<std::uint8_t>> readOpenWrite(int deviceType, const QString &fileName) {
            useGauge(deviceType);
            gauge.clearTraffic();
            selectPort(3);
            read();
            form().LoadConfigurationFile(fileName);
            form().WriteButtonClick();
            return requestsOf(gauge);
        }
    } window;
    EXPECT_EQ(requestsOf(target.gauge), window.readOpenWrite(type, file)) << "device type " << type;
}

INSTANTIATE_TEST_SUITE_P(Types, WriteConfigTest, ::testing::Values(1, 4, 6, 8, 9, 10));

TEST_F(CliTest, DryRunPrintsTheDifferencesAndWritesNothing) {
    const QString file = changedConfigurationFile(4);
    PtyGaugeThread &target = addGauge(3, gaugePreset(4));
    const CliRun r = run({"write-config", "--port", "3", file, "--dry-run", "--json"});
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    const QJsonObject gauge = QJsonDocument::fromJson(r.out.toUtf8())["gauges"][0].toObject();
    const QStringList changes = gauge["changes"].toVariant().toStringList();
    EXPECT_TRUE(changes.contains(QStringLiteral("Startup unit: Bar -> kPa"))) << changes.join('\n').toStdString();
    EXPECT_TRUE(changes.contains(QStringLiteral("Power down after: 20 min -> 30 min")));
    EXPECT_TRUE(changes.contains(QStringLiteral("Enabled units, MPa: on -> off")));
    EXPECT_TRUE(changes.contains(QStringLiteral("User unit 2: 750.06201 t o r r -> 0.25000 P S E 2")));
    EXPECT_TRUE(
        changes.contains(QStringLiteral("User unit 3: not in use \u2423 \u2423 \u2423 \u2423 -> not in use h P A 3")));
    EXPECT_TRUE(changes.contains(QStringLiteral("User unit 4: not in use -> 1000.00000 C d E 4")))
        << changes.join('\n').toStdString();
    target.stop();
    EXPECT_FALSE(hasWrites(target.gauge));
}

// Eight gauges written at once: every one gets the file, and their exchanges run side by side.
TEST_F(CliTest, WritesEightGaugesAtOnce) {
    const QString file = changedConfigurationFile(4);
    std::vector<PtyGaugeThread *> targets;
    for (int port = 1; port <= 8; ++port) {
        targets.push_back(&addGauge(port, gaugePreset(4)));
    }
    const CliRun r = run({"write-config", "--port", "1-8", file, "--trace"});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    const QStringList trace = r.err.split(QChar('\n'), Qt::SkipEmptyParts);
    for (int port = 1; port <= 8; ++port) {
        const QString label = QStringLiteral("COM%1: ").arg(port);
        EXPECT_TRUE(r.out.contains(label + QStringLiteral("Written and verified."))) << port;
        // Each gauge's first exchange comes before every other gauge's last one: they ran at the same time.
        const auto linesOf = [&](int p) {
            std::vector<qsizetype> at;
            for (qsizetype i = 0; i < trace.size(); ++i) {
                if (trace[i].startsWith(QStringLiteral("COM%1: ").arg(p))) {
                    at.push_back(i);
                }
            }
            return at;
        };
        const std::vector<qsizetype> own = linesOf(port);
        ASSERT_GT(own.size(), 50U);
        for (int other = 1; other <= 8; ++other) {
            EXPECT_LT(own.front(), linesOf(other).back()) << port << " " << other;
        }
    }
    for (PtyGaugeThread *t : targets) {
        t->stop();
        EXPECT_EQ(writtenMemory(t->gauge.model(), 4), writtenMemory(changedGauge(4), 4));
    }
}

TEST_F(CliTest, EachFailureHasItsStatusAndNamesThePort) {
    const QString file = changedConfigurationFile(10);

    CliRun r = run({"info", "--device", path("no-such-tty")});
    EXPECT_EQ(r.status, ExitStatus::PortNotOpened);
    EXPECT_EQ(r.err, path("no-such-tty") + QStringLiteral(": Cannot open ") + path("no-such-tty") +
                         QStringLiteral(": %1; see presvik-cli check --device ")
                             .arg(QString::fromLocal8Bit(std::strerror(ENOENT))) +  // in the locale's language
                         path("no-such-tty") +
                         QChar('\n'));

    r = run({"info", "--port", "7"});
    EXPECT_EQ(r.status, ExitStatus::PortNotOpened);
    EXPECT_EQ(r.err, QStringLiteral("COM7: Can`t open comport N` 7: no device has the number COM7; see presvik-cli "
                                    "check --port 7\n"));

    GaugeModel silent = gaugePreset(4);
    PtyGaugeThread &mute = addGauge(4, silent);
    mute.gauge.addFault(*FaultRule::parse("silence function=48"));
    r = run({"info", "--port", "4"});
    EXPECT_EQ(r.status, ExitStatus::NoAnswer);
    EXPECT_TRUE(r.err.startsWith(QStringLiteral("COM4: F48 identification: the gauge did not answer (result -4")))
        << r.err.toStdString();

    PtyGaugeThread &other = addGauge(5, gaugePreset(4));
    r = run({"write-config", "--port", "5", file});
    EXPECT_EQ(r.status, ExitStatus::InputRefused);
    EXPECT_TRUE(r.err.startsWith(QStringLiteral("COM5: Error: Device changed (the file is for device type 10")))
        << r.err.toStdString();
    other.stop();
    EXPECT_FALSE(hasWrites(other.gauge));

    PtyGaugeThread &forgetting = addGauge(6, gaugePreset(10));
    forgetting.gauge.addFault(*FaultRule::parse("forget function=31 item=113"));
    r = run({"write-config", "--port", "6", file});
    EXPECT_EQ(r.status, ExitStatus::NotVerified);
    EXPECT_TRUE(r.err.startsWith(QStringLiteral("COM6: verification: written -> read back: User unit 2: ")))
        << r.err.toStdString();

    // The worst status of several ports.
    r = run({"info", "--port", "6,7"});
    EXPECT_EQ(r.status, ExitStatus::PortNotOpened);
}

// A damaged or foreign file is refused before any port is opened (the device here does not even exist).
TEST_F(CliTest, ConfigurationFileIsCheckedBeforeAnythingIsOpened) {
    const QString file = changedConfigurationFile(4);
    QFile source(file);
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    const QByteArray good = source.readAll();
    struct Damage {
        QByteArray bytes;
        const char *says;
    };
    const Damage damages[] = {
        {QByteArray("\x7f"
                    "ELF\x02\x01\x01",
                    7),
         "it has no section [Configuration]"},
        {QByteArray(good).replace("Faktor2=0.25", "Faktor2=abc"), "the key Faktor2 holds no number: \"abc\""},
        {QByteArray(good).replace("LockFun2=15\r\n", ""), "the key LockFun2 is missing"},
        {QByteArray(good).replace("GeraeteClassGroup=4", "GeraeteClassGroup=40"), "device type from 1 to 12"},
        {QByteArray(good).replace("UserChar1A=b", "UserChar1A=bar"), "the key UserChar1A holds no single character"},
        {QByteArray(good).replace("Ausschalten=30", "Ausschalten=99999999999"), "Error PowerDown"},
    };
    for (const Damage &d : damages) {
        ASSERT_NE(d.bytes, good) << d.says;
        QFile damaged(path("damaged.Tarn"));
        ASSERT_TRUE(damaged.open(QIODevice::WriteOnly | QIODevice::Truncate));
        damaged.write(d.bytes);
        damaged.close();
        const CliRun r = run({"write-config", "--device", path("no-such-tty"), damaged.fileName()});
        EXPECT_EQ(r.status, ExitStatus::InputRefused) << d.says;
        EXPECT_TRUE(r.err.contains(QString::fromLatin1(d.says))) << r.err.toStdString();
    }
    const CliRun missing = run({"write-config", "--device", path("no-such-tty"), path("missing.Tarn")});
    EXPECT_EQ(missing.status, ExitStatus::InputRefused);
}

// A file that cannot be written is refused with the system's reason before any port is opened: nothing is
// traced, so nothing was exchanged. With --device, {port} becomes the device's name, fit for a file name.
TEST_F(CliTest, OutputFilesAreCheckedBeforeAnyPortIsOpened) {
    struct Case {
        QStringList arguments;
        QString file;
        int reason;  // errno: the system says it in the locale's words
    };
    const Case cases[] = {
        {{"read-config", "--sim", "4", "-o", "/nonexistent/x.Tarn"}, "/nonexistent/x.Tarn", ENOENT},
        {{"read-config", "--sim", "4", "-o", dir.path()}, dir.path(), EISDIR},
        {{"monitor", "--sim", "4", "--count", "1", "--csv", path("missing/live.csv")},
         path("missing/live.csv"),
         ENOENT},
        {{"monitor", "--device", "/dev/serial/by-id/usb-Maker_Cable:1.0", "--csv", path("missing/{port}.csv")},
         path("missing/usb-Maker_Cable_1.0.csv"),
         ENOENT},
    };
    for (const Case &c : cases) {
        const CliRun r = run(c.arguments + QStringList{"--trace"});
        EXPECT_EQ(r.status, ExitStatus::InputRefused) << c.arguments.join(' ').toStdString();
        EXPECT_EQ(r.err, QStringLiteral("presvik-cli: Cannot write the file %1: %2\n")
                             .arg(c.file, QString::fromLocal8Bit(std::strerror(c.reason))));
    }
}

// Port 99 is the simulated gauge and port 98 its reference, another gauge of the same type; in one run both are
// reached at once.
TEST_F(CliTest, Ports98And99AreTheSimulatedReferenceAndGauge) {
    IniFile ini;
    ini.writeString("Simulator", "DeviceType", "4");
    ASSERT_TRUE(ini.save(settingsFile));
    const CliRun r = run({"info", "--port", "98,99", "--json"});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    const QJsonArray gauges = QJsonDocument::fromJson(r.out.toUtf8()).object()["gauges"].toArray();
    ASSERT_EQ(gauges.size(), 2);
    std::map<QString, int> serials;
    for (const QJsonValue &g : gauges) {
        EXPECT_EQ(g["deviceType"].toInt(), 4);
        serials[g["gauge"].toString()] = g["serialNumber"].toInt();
    }
    EXPECT_EQ(serials["COM99"], gaugePreset(4).serialNumber);
    EXPECT_EQ(serials["COM98"], referencePreset(4).serialNumber);
    EXPECT_NE(serials["COM98"], serials["COM99"]);
}

TEST_F(CliTest, MonitorWritesEveryTickToTheCsvFile) {
    const QString csv = path("live.csv");
    const CliRun r = run({"monitor", "--sim", "4", "--count", "4", "--csv", csv});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_EQ(r.out.count(QChar('\n')), 4);
    EXPECT_TRUE(r.out.contains(
        QStringLiteral("  P1 1.235 bar  P2 0.500 bar  TOB1 22.3 \u00B0C  TOB2 23.0 \u00B0C  T 21.5 \u00B0C\n")))
        << r.out.toStdString();

    QFile file(csv);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> rows = file.readAll().split('\n');
    ASSERT_EQ(rows.size(), 6);  // header, four ticks, nothing after the last line end
    EXPECT_EQ(rows[0], QByteArray("time,seconds,P1 [bar],P2 [bar],TOB1 [\xC2\xB0"
                                  "C],TOB2 [\xC2\xB0"
                                  "C],T [\xC2\xB0"
                                  "C]\r"));
    const GaugeModel preset = gaugePreset(4);
    const QByteArray values = QByteArray::number(preset.channels.at(Channel::P1).value) + ',' +
                              QByteArray::number(preset.channels.at(Channel::P2).value) + ',' +
                              QByteArray::number(preset.channels.at(Channel::Tob1).value) + ',' +
                              QByteArray::number(preset.channels.at(Channel::Tob2).value) + ',' +
                              QByteArray::number(preset.channels.at(Channel::T).value) + '\r';
    double lastSeconds = -1;
    for (int i = 1; i <= 4; ++i) {
        const QList<QByteArray> fields = rows[i].split(',');
        ASSERT_EQ(fields.size(), 7);
        EXPECT_TRUE(QDateTime::fromString(QString::fromLatin1(fields[0]), Qt::ISODateWithMs).isValid());
        EXPECT_GT(fields[1].toDouble(), lastSeconds);
        lastSeconds = fields[1].toDouble();
        EXPECT_EQ(rows[i].mid(rows[i].indexOf(',', rows[i].indexOf(',') + 1) + 1), values);
    }
}

TEST_F(CliTest, CtrlCEndsMonitoringWithTheFileComplete) {
    const QString csv = path("stopped.csv");
    const CliRun r = run({"monitor", "--sim", "8", "--json", "--csv", csv}, [&](const QString &) { stop.request(); });
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    const QStringList lines = r.out.split(QChar('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 1);
    const QJsonObject tick = QJsonDocument::fromJson(lines[0].toUtf8()).object();
    EXPECT_EQ(tick["P1"].toDouble(), 1.2345);
    EXPECT_TRUE(tick.contains(QStringLiteral("TOB2")));
    EXPECT_FALSE(tick.contains(QStringLiteral("TOB1")));  // the leak gauge has no TOB1
    QFile file(csv);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    EXPECT_EQ(bytes.count('\n'), 2);
    EXPECT_TRUE(bytes.endsWith(",21.5\r\n")) << bytes.toStdString();
    EXPECT_TRUE(bytes.contains(",1.2345,0.012,,10.5,")) << bytes.toStdString();
}

// JSON lines of several gauges are JSON each, the gauge named inside.
TEST_F(CliTest, MonitorOfSeveralGaugesWritesPlainJsonLines) {
    addGauge(3, gaugePreset(4));
    addGauge(4, gaugePreset(5));
    const CliRun r = run({"monitor", "--port", "3,4", "--count", "2", "--json"});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    const QStringList lines = r.out.split(QChar('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 4);
    QStringList gauges;
    for (const QString &line : lines) {
        QJsonParseError error{};
        const QJsonObject tick = QJsonDocument::fromJson(line.toUtf8(), &error).object();
        EXPECT_EQ(error.error, QJsonParseError::NoError) << line.toStdString();
        gauges << tick["gauge"].toString();
    }
    EXPECT_EQ(gauges.count(QStringLiteral("COM3")), 2);
    EXPECT_EQ(gauges.count(QStringLiteral("COM4")), 2);
}

// Minutes or seconds past 59 are refused before anything is sent; only the firmware's limit of the whole time
// cuts a stop time, and only then does the program say so.
TEST_F(CliTest, LeakStopTimeIsRefusedLimitedOrWrittenAsGiven) {
    struct Case {
        const char *time;
        bool oldFirmware;
        int seconds;  // -1: refused
        bool limited;
    };
    const Case cases[] = {
        {"0:05:00", false, 300, false}, {"18:00:00", false, 64800, false}, {"25:00:00", false, 64800, true},
        {"1:39:59", true, 5999, false}, {"1:45:00", true, 5999, true},     {"0:75:00", false, -1, false},
        {"1:60:00", false, -1, false},  {"2:03:75", false, -1, false},     {"1:00", false, -1, false},
        {"a:00:00", false, -1, false},  {"-1:00:00", false, -1, false},    {"1:0000:00", false, -1, false},
    };
    for (const Case &c : cases) {
        GaugeModel model = gaugePreset(8);
        if (c.oldFirmware) {
            model.identity.firmwareYear = 11;
            model.identity.firmwareWeek = 19;
        }
        PtyGaugeThread &g = addGauge(8, model);
        const CliRun r = run({"leak-stop", "--port", "8", c.time, "--no-backup"});
        g.stop();
        const ConfigBytes stored = g.gauge.model().indexes.at(ConfigIndex::LeakStopTime);
        if (c.seconds < 0) {
            EXPECT_EQ(r.status, ExitStatus::InputRefused) << c.time;
            EXPECT_TRUE(g.gauge.traffic().empty()) << c.time;
            EXPECT_TRUE(r.out.isEmpty()) << c.time;
        } else {
            EXPECT_EQ(r.status, 0) << c.time << r.err.toStdString();
            EXPECT_EQ(stored[0] * 256 + stored[1], c.seconds) << c.time;
            EXPECT_EQ(r.out.contains(QStringLiteral("(limited by the firmware)")), c.limited) << r.out.toStdString();
        }
    }
    PtyGaugeThread &noLeak = addGauge(9, gaugePreset(4));
    EXPECT_EQ(run({"leak-stop", "--port", "9", "0:05:00"}).status, ExitStatus::InputRefused);
    noLeak.stop();
    EXPECT_FALSE(hasWrites(noLeak.gauge));
}

TEST_F(CliTest, AdjustWritesZeroAndGainAndReadsThemBack) {
    GaugeModel adjusted = gaugePreset(4);
    adjusted.setCoefficient(Coefficient::AdjustZero, 0.5F);
    adjusted.setCoefficient(Coefficient::AdjustGain, 1.25F);
    PtyGaugeThread &factory = addGauge(3, adjusted);
    CliRun r = run({"adjust", "--port", "3", "--factory"});
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    factory.stop();
    EXPECT_EQ(factory.gauge.model().coefficient(Coefficient::AdjustZero), 0.0F);
    EXPECT_EQ(factory.gauge.model().coefficient(Coefficient::AdjustGain), 1.0F);

    PtyGaugeThread &twoPoint = addGauge(4, gaugePreset(4));
    r = run({"adjust", "--port", "4", "--zero-actual", "0.1", "--fs-actual", "10.2", "--zero-target", "0",
             "--fs-target", "10"});
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    twoPoint.stop();
    const float gain = static_cast<float>(static_cast<long double>(10.0F) / (10.2F - 0.1F));
    EXPECT_EQ(twoPoint.gauge.model().coefficient(Coefficient::AdjustGain), gain);

    r = run({"adjust", "--device", path("no-such-tty"), "--zero-actual", "1", "--fs-actual", "1", "--zero-target", "0",
             "--fs-target", "10"});
    EXPECT_EQ(r.status, ExitStatus::InputRefused);
    EXPECT_TRUE(r.err.contains(QStringLiteral("no gain can be computed")));
    r = run({"adjust", "--device", path("no-such-tty"), "--zero-actual", "x", "--fs-actual", "1", "--zero-target", "0",
             "--fs-target", "10"});
    EXPECT_EQ(r.err, QStringLiteral("presvik-cli: Value @ Zero : \"x\" is not a number.\n"));
}

// A port mapped by hand is listed, and info and monitor reach its gauge through the serial backend.
TEST_F(CliTest, ListedPortIsReadAndMonitored) {
    PtyGaugeThread &g = addGauge(42, gaugePreset(5));
    const CliRun ports = run({"ports", "--json"});
    ASSERT_EQ(ports.status, 0);
    const QJsonArray list = QJsonDocument::fromJson(ports.out.toUtf8())["ports"].toArray();
    const auto listed =
        std::find_if(list.begin(), list.end(), [](const QJsonValue &p) { return p.toObject()["com"].toInt() == 42; });
    ASSERT_NE(listed, list.end()) << ports.out.toStdString();
    EXPECT_EQ((*listed).toObject()["device"].toString().toStdString(), g.path());
    EXPECT_FALSE(ports.out.contains(QStringLiteral("simulated")));  // hidden by [Simulator] Port=0

    const CliRun info = run({"info", "--port", "42"});
    EXPECT_EQ(info.status, 0) << info.err.toStdString();
    EXPECT_TRUE(info.out.contains(QStringLiteral("SN'         50733\n"))) << info.out.toStdString();
    const CliRun monitor = run({"monitor", "--port", "42", "--count", "2"});
    EXPECT_EQ(monitor.status, 0) << monitor.err.toStdString();
    EXPECT_EQ(monitor.out.count(QStringLiteral("  P1 1.235 bar  T 21.5 \u00B0C\n")), 2) << monitor.out.toStdString();
}

TEST_F(CliTest, InfoAndTraceTellTheGauge) {
    const CliRun r = run({"info", "--sim", "8", "--json", "--trace"});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    const QJsonObject gauge = QJsonDocument::fromJson(r.out.toUtf8())["gauges"][0].toObject();
    EXPECT_EQ(gauge["deviceType"].toInt(), 8);
    EXPECT_EQ(gauge["serialNumber"].toInt(), gaugePreset(8).serialNumber);
    EXPECT_EQ(gauge["pressureMax"].toDouble(), 25.0);
    EXPECT_TRUE(
        r.err.contains(QStringLiteral("sim: F30 coefficient 81 (pressure range max): read 25 | -> FA 1E 51 AD 99 | "
                                      "echo complete | <- FA 1E 41 C8 00 00 ")))
        << r.err.toStdString();

    const CliRun text = run({"info", "--sim", "4"});
    EXPECT_TRUE(text.out.contains(QStringLiteral("SN'         41288\n"))) << text.out.toStdString();
    EXPECT_TRUE(text.err.isEmpty());
}

// check: the report on stdout; 0 when the gauge answers, else the status of the port or of the bus.
TEST_F(CliTest, CheckReportsTheGaugeOrWhyItCannotBeReached) {
    addGauge(42, gaugePreset(5));
    PtyGaugeThread noisy(gaugePreset(5));
    noisy.gauge.addFault(*FaultRule::parse("flipbit function=48"));
    ASSERT_TRUE(noisy.start());
    const struct {
        QStringList arguments;
        int status;
        QString says;
    } cases[] = {
        {{"check", "--port", "42"}, ExitStatus::Done, "The gauge answers on COM42 ("},
        {{"check", "--sim", "8"}, ExitStatus::Done, "The gauge answers on simulated:gauge: SIKT (Leak), device type 8"},
        {{"check", "--port", "43"}, ExitStatus::PortNotOpened, "COM43 is mapped to no device."},
        {{"check", "--device", path("no-such-tty")},
         ExitStatus::PortNotOpened,
         path("no-such-tty") + " does not exist"},
        {{"check", "--device", QString::fromStdString(noisy.path())},
         ExitStatus::NoAnswer,
         "has a wrong CRC or length"},
    };
    for (const auto &c : cases) {
        const CliRun r = run(c.arguments);
        EXPECT_EQ(r.status, c.status) << c.arguments.join(' ').toStdString() << "\n" << r.out.toStdString();
        EXPECT_TRUE(r.out.contains(c.says)) << r.out.toStdString();
        EXPECT_TRUE(r.err.isEmpty()) << r.err.toStdString();
    }
}

// A change keeps what the gauge held; backups lists it, and write-config of the backup writes it back.
TEST_F(CliTest, AChangeKeepsABackupThatWritesTheGaugeBack) {
    const QString file = changedConfigurationFile(4);
    const QString folder = path("backups");
    PtyGaugeThread &target = addGauge(3, gaugePreset(4));
    CliRun r = run({"write-config", "--port", "3", file, "--backups", folder});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains("Backup kept: " + folder + "/SIKT_SN")) << r.out.toStdString();

    r = run({"backups", "--backups", folder, "--json"});
    ASSERT_EQ(r.status, 0);
    const QJsonArray listed = QJsonDocument::fromJson(r.out.toUtf8())["backups"].toArray();
    ASSERT_EQ(listed.size(), 1);
    EXPECT_EQ(listed[0]["change"].toString(), "Write of the display configuration");
    EXPECT_EQ(listed[0]["serialNumber"].toInt(), gaugePreset(4).serialNumber);
    const QString backup = listed[0]["file"].toString();
    r = run({"backups", "--backups", folder});
    EXPECT_TRUE(r.out.endsWith("  SIKT, serial number " + QString::number(gaugePreset(4).serialNumber) +
                               "  before: Write of the display configuration  " + backup + "\n"))
        << r.out.toStdString();

    r = run({"write-config", "--port", "3", backup, "--no-backup"});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    target.stop();
    EXPECT_EQ(writtenMemory(target.gauge.model(), 4), writtenMemory(gaugePreset(4), 4));
    EXPECT_EQ(listBackups(folder.toStdString()).size(), 1U);  // --no-backup kept none
}

// write-config of the backup kept before a write-config gives the gauge back every byte it held.
class CliRestoreTableTest : public CliTest, public ::testing::WithParamInterface<int> {};

TEST_P(CliRestoreTableTest, WriteConfigOfTheBackupRestoresEveryByte) {
    const int type = GetParam();
    const QString file = changedConfigurationFile(type);
    const QString folder = path("backups");
    PtyGaugeThread &target = addGauge(3, oddGauge(type));
    CliRun r = run({"write-config", "--port", "3", file, "--backups", folder});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    const std::vector<BackupEntry> kept = listBackups(folder.toStdString());
    ASSERT_EQ(kept.size(), 1U);
    r = run({"write-config", "--port", "3", QString::fromStdString(kept[0].path.string()), "--no-backup"});
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains("Written and verified.")) << r.out.toStdString();
    target.stop();
    EXPECT_EQ(target.gauge.model().indexes, oddGauge(type).indexes);
    EXPECT_EQ(target.gauge.model().coefficients, oddGauge(type).coefficients);
}

INSTANTIATE_TEST_SUITE_P(Types, CliRestoreTableTest, ::testing::Range(1, 13));

TEST_F(CliTest, ABackupGoesBackOnlyToItsGaugeUnlessAsked) {
    const QString file = changedConfigurationFile(4);
    const QString folder = path("backups");
    PtyGaugeThread &first = addGauge(3, oddGauge(4));
    ASSERT_EQ(run({"write-config", "--port", "3", file, "--backups", folder}).status, 0);
    first.stop();
    const QString backup = QString::fromStdString(listBackups(folder.toStdString()).at(0).path.string());

    GaugeModel other = oddGauge(4);
    other.serialNumber = 815;
    PtyGaugeThread &second = addGauge(4, other);
    CliRun r = run({"write-config", "--port", "4", backup, "--no-backup"});
    EXPECT_EQ(r.status, ExitStatus::InputRefused);
    EXPECT_EQ(r.err,
              "COM4: The backup is of SIKT, serial number 4711; the gauge on the port has serial number 815: "
              "nothing was written (--to-another-gauge writes it anyway)\n");
    r = run({"write-config", "--port", "4", backup, "--dry-run", "--to-another-gauge"});
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    second.stop();
    EXPECT_FALSE(hasWrites(second.gauge));

    PtyGaugeThread &third = addGauge(5, other);
    r = run({"write-config", "--port", "5", backup, "--no-backup", "--to-another-gauge"});
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    third.stop();
    EXPECT_EQ(third.gauge.model().indexes, oddGauge(4).indexes);  // the held bytes, exactly
}

TEST_F(CliTest, AStopWhileTheBackupIsKeptWritesNothing) {
    const QString file = changedConfigurationFile(4);
    PtyGaugeThread &target = addGauge(3, oddGauge(4));
    const CliRun r = run({"write-config", "--port", "3", file, "--backups", path("backups")}, [&](const QString &text) {
        if (text.contains("Backup kept")) {
            stop.request();
        }
    });
    EXPECT_EQ(r.status, ExitStatus::Interrupted);
    EXPECT_TRUE(r.err.endsWith("COM3: Interrupted: nothing was written\n")) << r.err.toStdString();
    target.stop();
    EXPECT_FALSE(hasWrites(target.gauge));
}

// A backup whose configuration section was edited is a configuration file like any other: what it reads is
// written, not the bytes held; and a dry run of a backup names the bytes the words do not show.
TEST_F(CliTest, AnEditedBackupIsWrittenAsItReads) {
    const QString file = changedConfigurationFile(4);
    const QString folder = path("backups");
    PtyGaugeThread &target = addGauge(3, oddGauge(4));
    ASSERT_EQ(run({"write-config", "--port", "3", file, "--backups", folder}).status, 0);
    const std::filesystem::path backup = listBackups(folder.toStdString()).at(0).path;

    CliRun r = run({"write-config", "--port", "3", QString::fromStdString(backup.string()), "--dry-run"});
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains("\nindex 17: 02 0F 05 00 1E -> 00 7F 1F 5A 14\n")) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains("\nindex 9: 62 41 72 31 00 -> 6B 20 67 00 77\n")) << r.out.toStdString();

    IniFile edited = *IniFile::load(backup);
    edited.writeString("Configuration", "Ausschalten", "9");
    ASSERT_TRUE(edited.save(backup));
    r = run({"write-config", "--port", "3", QString::fromStdString(backup.string()), "--no-backup"});
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    target.stop();
    EXPECT_EQ(target.gauge.model().indexes.at(ConfigIndex::Display), (ConfigBytes{0, 0x7F, 0x1F, 0, 9}));
}

TEST_F(CliTest, WithoutABackupNothingIsChangedUnlessAsked) {
    QFile blocker(path("blocked"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    PtyGaugeThread &target = addGauge(8, gaugePreset(8));
    const QString folder = path("blocked") + "/backups";
    CliRun r = run({"leak-stop", "--port", "8", "1:00:00", "--backups", folder});
    EXPECT_EQ(r.status, ExitStatus::InputRefused);
    EXPECT_TRUE(r.err.startsWith("COM8: No backup of the gauge could be kept: The folder ")) << r.err.toStdString();
    r = run({"adjust", "--port", "8", "--factory", "--backups", folder});
    EXPECT_EQ(r.status, ExitStatus::InputRefused);
    target.stop();
    EXPECT_FALSE(hasWrites(target.gauge));

    PtyGaugeThread &again = addGauge(8, gaugePreset(8));
    r = run({"leak-stop", "--port", "8", "1:00:00", "--backups", path("kept")});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    r = run({"leak-stop", "--port", "8", "0:30:00", "--no-backup"});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    again.stop();
    EXPECT_TRUE(hasWrites(again.gauge));
    const std::vector<BackupEntry> kept = listBackups(path("kept").toStdString());
    ASSERT_EQ(kept.size(), 1U);
    EXPECT_EQ(kept[0].backup->held.indexes.at(ConfigIndex::LeakStopTime),
              gaugePreset(8).indexes.at(ConfigIndex::LeakStopTime));
}

// Factors that a mistyped or swapped value gives are refused before anything is sent or kept: the gain at once,
// the zero against the gauge's range (0 to 16 bar); --force writes them.
struct DoubtfulAdjust {
    const char *zeroActual;
    const char *fsActual;
    const char *zeroTarget;
    const char *fsTarget;
    bool force;
    const char *refusal;  // stderr; nullptr: written
};

class AdjustDoubtTest : public CliTest, public ::testing::WithParamInterface<DoubtfulAdjust> {};

TEST_P(AdjustDoubtTest, RefusesFactorsThatLookMistakenUnlessForced) {
    const DoubtfulAdjust &c = GetParam();
    PtyGaugeThread &gauge = addGauge(3, gaugePreset(4));
    QStringList arguments{"adjust",    "--port",        "3",          "--zero-actual", c.zeroActual, "--fs-actual",
                          c.fsActual,  "--zero-target", c.zeroTarget, "--fs-target",   c.fsTarget,   "--backups",
                          path("kept")};
    if (c.force) {
        arguments << "--force";
    }
    const CliRun r = run(arguments);
    gauge.stop();
    if (c.refusal != nullptr) {
        EXPECT_EQ(r.status, ExitStatus::InputRefused);
        EXPECT_EQ(r.err.toStdString(), c.refusal);
        EXPECT_FALSE(hasWrites(gauge.gauge));
        EXPECT_TRUE(listBackups(path("kept").toStdString()).empty());
    } else {
        EXPECT_EQ(r.status, 0) << r.err.toStdString();
        EXPECT_TRUE(r.out.endsWith("written and verified.\n")) << r.out.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Values, AdjustDoubtTest,
    ::testing::Values(
        DoubtfulAdjust{"0", "0.001", "0", "16", false,
                       "presvik-cli: The gain 15999.999 is far from 1 (0.5 to 2 is usual): nothing was written "
                       "(--force writes it anyway)\n"},
        DoubtfulAdjust{"16", "0", "0", "16", false,
                       "presvik-cli: The gain -1 is not positive: nothing was written (--force writes it anyway)\n"},
        DoubtfulAdjust{"-20", "0", "0", "20", false,
                       "COM3: The zero offset 20 bar is larger than the whole range of the gauge (0 to 16 bar): "
                       "nothing was written (--force writes it anyway)\n"},
        DoubtfulAdjust{"0", "0.001", "0", "16", true, nullptr}, DoubtfulAdjust{"-20", "0", "0", "20", true, nullptr},
        DoubtfulAdjust{"0", "8", "0", "16", false, nullptr}));

// A file that the gauge holds in words but not in bytes is written (the preset holds the second "not in use"
// pattern, which a Write replaces); written again, it changes nothing: nothing is sent and no backup kept.
TEST_F(CliTest, WriteConfigOfWhatTheGaugeHoldsWritesNothing) {
    const QString file = path("held.Tarn");
    const QString kept = path("kept");
    PtyGaugeThread &first = addGauge(3, gaugePreset(4));
    ASSERT_EQ(run({"read-config", "--port", "3", "-o", file}).status, 0);
    CliRun r = run({"write-config", "--port", "3", file, "--backups", kept});
    first.stop();
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    // The words show no change, but the preset's unit 4 holds the other "not in use" pattern, which a Write
    // of the file replaces: said as bytes, and written.
    EXPECT_TRUE(r.out.startsWith("coefficient 115: FEFFFFFF -> FFFFFFFF\n")) << r.out.toStdString();
    EXPECT_TRUE(r.out.endsWith("Written and verified.\n")) << r.out.toStdString();
    EXPECT_TRUE(hasWrites(first.gauge));

    PtyGaugeThread &second = addGauge(4, first.gauge.model());
    r = run({"write-config", "--port", "4", file, "--backups", kept});
    second.stop();
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_EQ(r.out.toStdString(), "The gauge holds the configuration of the file.\nNothing was written.\n");
    EXPECT_FALSE(hasWrites(second.gauge));
    EXPECT_EQ(listBackups(kept.toStdString()).size(), 1U);  // the first write's
}

}  // namespace

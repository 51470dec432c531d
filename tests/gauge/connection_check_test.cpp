// The connection check against real causes: ports that lead nowhere, devices that are missing, held, locked,
// closed to the user or gone, and gauges on ptys that are silent, garbled or healthy.
#include "gauge/connection_check.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <filesystem>
#include <fstream>
#include <functional>
#include <utility>

#include "buslink/qt_serial_line.h"
#include "configfile/ini_file.h"
#include "gauge/device_type_table.h"
#include "ports/linux_port_catalog.h"
#include "sim/pty_gauge_process.h"
#include "sim/virtual_clock.h"
#include "tests/support/pty_gauge_thread.h"
#include "tests/support/unprivileged_scope.h"

namespace {

namespace fs = std::filesystem;
using Kind = ConnectionFinding::Kind;

std::vector<Kind> kindsOf(const std::vector<ConnectionFinding> &findings) {
    std::vector<Kind> kinds;
    for (const ConnectionFinding &f : findings) {
        kinds.push_back(f.kind);
    }
    return kinds;
}

QString text(const fs::path &path) {
    return QString::fromStdString(path.string());
}

std::string report(const std::vector<ConnectionFinding> &findings) {
    return connectionReportText(findings).toStdString();
}

// The id of a process that has ended.
qint64 endedProcessId() {
    QProcess process;
    process.start(QStringLiteral("true"), {});
    EXPECT_TRUE(process.waitForStarted(5000));
    const qint64 pid = process.processId();
    EXPECT_TRUE(process.waitForFinished(5000));
    return pid;
}

// A real serial line whose device goes away as the first request is sent.
class VanishingLine : public QtSerialLine {
public:
    explicit VanishingLine(std::function<void()> vanish) : vanish_(std::move(vanish)) {}
    int write(const std::uint8_t *data, int count) override {
        if (vanish_) {
            std::exchange(vanish_, {})();
        }
        return QtSerialLine::write(data, count);
    }

private:
    std::function<void()> vanish_;
};

class ConnectionCheckTest : public ::testing::Test {
protected:
    ConnectionCheckTest() : root(dir.path().toStdString()), settingsFile(root / "TarnKonfig.ini") {
        fs::create_directory(byIdDir());
        fs::create_directory(lockDir());
        IniFile ini;
        ini.writeString("Simulator", "Port", "0");
        EXPECT_TRUE(ini.save(settingsFile));
    }

    void mapPort(int port, const std::string &path) {
        IniFile ini = IniFile::load(settingsFile).value_or(IniFile());
        ini.writeString("Ports", "COM" + std::to_string(port), path);
        ASSERT_TRUE(ini.save(settingsFile));
    }

    // Stable names and lock files in the test's folder; processes those of the system.
    ConnectionCheckSetup setup() {
        ConnectionCheckSetup s{clock};
        s.settingsFile = settingsFile;
        s.paths.byIdDir = byIdDir();
        s.paths.lockDirs = {lockDir()};
        return s;
    }

    std::vector<ConnectionFinding> checkPort(int port, LineFactory lines = {}) {
        LinuxPortCatalog catalog(settingsFile);
        ConnectionCheckSetup s = setup();
        s.port = port;
        s.catalog = &catalog;
        s.lineFactory = std::move(lines);
        return checkConnection(s);
    }

    std::vector<ConnectionFinding> checkDevice(const std::string &path) {
        ConnectionCheckSetup s = setup();
        s.device = path;
        return checkConnection(s);
    }

    fs::path byIdDir() const { return root / "by-id"; }
    fs::path lockDir() const { return root / "lock"; }

    QTemporaryDir dir;
    fs::path root;
    fs::path settingsFile;
    VirtualClock clock;  // the settle and the pause of identification; serial reads still take real time
};

TEST_F(ConnectionCheckTest, UnmappedPortListsThePresentPortsAndTheAdapters) {
    PtyGaugeThread gauge(gaugePreset(4));
    ASSERT_TRUE(gauge.start());
    mapPort(42, gauge.path());
    fs::create_symlink(gauge.path(), byIdDir() / "usb-Bench_Adapter_A1-if00-port0");

    const std::vector<ConnectionFinding> findings = checkPort(43);
    ASSERT_EQ(kindsOf(findings), (std::vector<Kind>{Kind::NotMapped, Kind::StableNames})) << report(findings);
    EXPECT_TRUE(findings[0].text.startsWith("COM43 is mapped to no device."));
    EXPECT_TRUE(findings[0].text.contains("COM42 " + text(gauge.path()))) << report(findings);
    EXPECT_TRUE(findings[0].text.contains("[Ports] COM43=<device path>"));
    EXPECT_TRUE(findings[1].text.contains("usb-Bench_Adapter_A1-if00-port0 -> " + text(gauge.path())))
        << report(findings);
}

// A mapped device that is absent: a path that was never there, and a stable name whose adapter is unplugged.
class MissingDeviceTest : public ConnectionCheckTest, public ::testing::WithParamInterface<const char *> {};

TEST_P(MissingDeviceTest, SaysSoAndListsTheStableNamesToMapTheRightOne) {
    PtyGaugeThread other(gaugePreset(1));
    ASSERT_TRUE(other.start());
    fs::create_symlink(other.path(), byIdDir() / "usb-Bench_Adapter_B2-if00-port0");
    fs::create_symlink(root / "gone", byIdDir() / "usb-Unplugged-if00-port0");
    const fs::path mapped = root / GetParam();
    mapPort(5, mapped.string());

    const std::vector<ConnectionFinding> findings = checkPort(5);
    ASSERT_EQ(kindsOf(findings), (std::vector<Kind>{Kind::DeviceMissing, Kind::StableNames})) << report(findings);
    EXPECT_TRUE(
        findings[0].text.startsWith(QStringLiteral("COM5 is mapped to %1, which does not exist").arg(text(mapped))));
    EXPECT_EQ(findings[1].text,
              QStringLiteral("Adapters under %1: usb-Bench_Adapter_B2-if00-port0 -> %2, usb-Unplugged-if00-port0 -> "
                             "(missing). Map the right one in %3: [Ports] COM5=%1/<name>.")
                  .arg(text(byIdDir()), text(other.path()), text(settingsFile)));
}

INSTANTIATE_TEST_SUITE_P(Paths, MissingDeviceTest, ::testing::Values("no-such-tty", "by-id/usb-Unplugged-if00-port0"));

// Devices an ordinary user cannot open. Joining the device's group is enough when the group may read and write
// it and is not root; otherwise a udev rule gives the device to group dialout, matched as sysfs describes the
// device: a USB adapter by its ids, an on-board port or a device sysfs does not know by its kernel name.
struct ClosedDevice {
    mode_t mode;
    const char *group;       // the device's group; its owner is root
    const char *kernelName;  // the pty poses as this device in sysfs; nullptr: sysfs does not know it
    const char *says;        // after "User U may not open P"
    const char *match;       // what the udev rule matches, {node} for the node's name; nullptr: join the group
};

class NoPermissionTest : public ConnectionCheckTest, public ::testing::WithParamInterface<ClosedDevice> {
protected:
    // A sysfs in which the device with the number of `node` is `name`: ttyUSB0 an FTDI adapter, else on-board.
    fs::path sysfsWith(const std::string &node, const char *name) {
        const fs::path sys = root / "sys";
        fs::permissions(root, fs::perms::others_read | fs::perms::others_exec, fs::perm_options::add);  // as /sys
        const bool usb = std::string(name) == "ttyUSB0";
        const fs::path device = sys / (usb ? "devices/pci0/usb1/1-1/1-1:1.0/ttyUSB0" : "devices/platform/serial8250");
        fs::create_directories(device);
        fs::create_directories(sys / "class/tty" / name);
        fs::create_symlink(device, sys / "class/tty" / name / "device");
        if (usb) {
            std::ofstream(sys / "devices/pci0/usb1/1-1/idVendor") << "0403\n";
            std::ofstream(sys / "devices/pci0/usb1/1-1/idProduct") << "6001\n";
        }
        struct stat st {};
        EXPECT_EQ(::stat(node.c_str(), &st), 0);
        fs::create_directories(sys / "dev/char");
        fs::create_symlink(
            sys / "class/tty" / name,
            sys / "dev/char" / (std::to_string(major(st.st_rdev)) + ':' + std::to_string(minor(st.st_rdev))));
        return sys;
    }
};

TEST_P(NoPermissionTest, SaysWhatGivesTheUserTheDevice) {
    const ClosedDevice &c = GetParam();
    const group *deviceGroup = ::getgrnam(c.group);
    if (::geteuid() != 0 || deviceGroup == nullptr) {
        GTEST_SKIP() << "only root can give a device to root and to group " << c.group;
    }
    PtyGaugeThread gauge(gaugePreset(4));
    ASSERT_TRUE(gauge.start());
    const std::string node = gauge.path();
    ASSERT_EQ(::chown(node.c_str(), 0, deviceGroup->gr_gid), 0);
    ASSERT_EQ(::chmod(node.c_str(), c.mode), 0);
    ConnectionCheckSetup s = setup();
    s.device = node;
    s.paths.sysRoot = c.kernelName != nullptr ? sysfsWith(node, c.kernelName) : root / "no-sys";

    std::vector<ConnectionFinding> findings;
    std::string user;
    {
        UnprivilegedScope nobody;
        user = ::getpwuid(::geteuid())->pw_name;
        findings = checkConnection(s);
    }
    ASSERT_EQ(kindsOf(findings), std::vector<Kind>{Kind::NoPermission}) << report(findings);
    const auto filled = [&](const char *pattern) {
        return QString::fromUtf8(pattern)
            .replace(QStringLiteral("{user}"), QString::fromStdString(user))
            .replace(QStringLiteral("{node}"), text(fs::path(node).filename()))
            .toStdString();
    };
    const std::string said = findings[0].text.toStdString();
    EXPECT_EQ(said.substr(0, said.find(')') + 1), "User " + user + " may not open " + node + filled(c.says));
    const std::string advice =
        c.match == nullptr
            ? filled(". Run sudo usermod -aG dialout {user}, then log out and in again.")
            : filled(R"(. Give it to group dialout with a udev rule: run echo 'SUBSYSTEM=="tty", )") + filled(c.match) +
                  filled(R"(, GROUP="dialout", MODE="0660"' | sudo tee -a /etc/udev/rules.d/99-presvik-serial.rules, )"
                         R"(then sudo udevadm control --reload && sudo udevadm trigger, then sudo usermod -aG dialout )"
                         R"({user} and log out and in again.)");
    EXPECT_TRUE(said.ends_with(advice)) << said;
}

INSTANTIATE_TEST_SUITE_P(
    Devices, NoPermissionTest,
    ::testing::Values(ClosedDevice{0060, "dialout", nullptr, " (group dialout, mode 0060)", nullptr},
                      ClosedDevice{0600, "root", "ttyS0", ": it belongs to root only (group root, mode 0600)",
                                   R"(KERNEL=="ttyS0")"},
                      ClosedDevice{0600, "root", "ttyUSB0", ": it belongs to root only (group root, mode 0600)",
                                   R"(ATTRS{idVendor}=="0403", ATTRS{idProduct}=="6001")"},
                      ClosedDevice{0020, "dialout", nullptr, ": it belongs to root only (group dialout, mode 0020)",
                                   R"(KERNEL=="{node}")"}));

// A port that this test has open is named by its lock file or, where the check sees no lock file, by the open
// files of this process.
class HeldPortTest : public ConnectionCheckTest, public ::testing::WithParamInterface<bool> {};

TEST_P(HeldPortTest, NamesTheProgramAndItsProcess) {
    PtyGaugeThread gauge(gaugePreset(4));
    ASSERT_TRUE(gauge.start());
    mapPort(7, gauge.path());
    QtSerialLine holder;
    ASSERT_TRUE(holder.open(gauge.path()));

    const bool systemLockDirs = GetParam();
    LinuxPortCatalog catalog(settingsFile);
    ConnectionCheckSetup s = setup();
    s.port = 7;
    s.catalog = &catalog;
    if (systemLockDirs) {
        s.paths.lockDirs = ConnectionCheckPaths().lockDirs;
    }
    const std::vector<ConnectionFinding> findings = checkConnection(s);
    holder.close();

    ASSERT_FALSE(findings.empty());
    EXPECT_EQ(findings.back().kind, Kind::HeldBy) << report(findings);
    const QString self =
        QFileInfo(QCoreApplication::applicationFilePath()).fileName().left(15);  // as the kernel keeps it
    EXPECT_TRUE(findings.back().text.startsWith(QStringLiteral("COM7 (%1) is in use by %2 (process %3")
                                                    .arg(text(gauge.path()), self)
                                                    .arg(QCoreApplication::applicationPid())))
        << report(findings);
    EXPECT_EQ(findings.back().text.contains(QStringLiteral("lock file ")), systemLockDirs) << report(findings);
}

INSTANTIATE_TEST_SUITE_P(LockFilesAndOpenFiles, HeldPortTest, ::testing::Bool());

// A monitor of presvik-cli, run as root on the device through a link: the check opens the device by its own
// name, is refused, names the monitor and leaves its exchanges alone.
TEST_F(ConnectionCheckTest, AMonitorOnTheDeviceThroughALinkIsNamedAndKeepsRunning) {
    PtyGaugeProcess gauge(QStringLiteral(PRESVIK_GAUGE_PATH));
    ASSERT_TRUE(gauge.start({"--type", "4"}));
    const fs::path link = byIdDir() / "usb-Bench_Adapter_C3-if00-port0";
    fs::create_symlink(gauge.path(), link);
    QProcess monitor;
    monitor.start(QStringLiteral(PRESVIK_CLI_PATH), {"monitor", "--device", text(link)});
    const auto nextRow = [&monitor] {
        while (!monitor.canReadLine()) {
            if (!monitor.waitForReadyRead(10000)) {
                return QByteArray();
            }
        }
        return monitor.readLine();
    };
    ASSERT_FALSE(nextRow().isEmpty()) << monitor.readAllStandardError().toStdString();

    const std::vector<ConnectionFinding> findings = checkDevice(gauge.path());
    ASSERT_EQ(kindsOf(findings), std::vector<Kind>{Kind::HeldBy}) << report(findings);
    EXPECT_EQ(findings[0].text, QStringLiteral("%1 is in use by presvik-cli (process %2): close that program and "
                                               "check again.")
                                    .arg(text(gauge.path()))
                                    .arg(monitor.processId()));
    nextRow();
    EXPECT_FALSE(nextRow().isEmpty());
    EXPECT_EQ(monitor.readAllStandardError(), QByteArray());
    monitor.terminate();
    EXPECT_TRUE(monitor.waitForFinished(5000));
}

// Other programs have /dev/null open too; it is no serial port, which is all there is to say.
TEST_F(ConnectionCheckTest, DeviceThatIsNoSerialPortBlamesNoHolder) {
    const std::vector<ConnectionFinding> findings = checkDevice("/dev/null");
    EXPECT_EQ(kindsOf(findings), std::vector<Kind>{Kind::OpenFailed}) << report(findings);
}

// A lock file left behind is a finding of its own; the check goes on and reaches the gauge.
TEST_F(ConnectionCheckTest, LockFileOfAnEndedProcessIsReportedAndTheGaugeStillChecked) {
    PtyGaugeThread gauge(gaugePreset(4));
    ASSERT_TRUE(gauge.start());
    mapPort(8, gauge.path());
    const fs::path lockFile = lockDir() / ("LCK..pts_" + fs::path(gauge.path()).filename().string());
    const qint64 ended = endedProcessId();
    const std::pair<QByteArray, QString> locks[] = {
        {QByteArray::number(ended).rightJustified(10, ' ') + '\n',
         QStringLiteral("Stale lock file %1 of process %2, which is not running: remove it")
             .arg(text(lockFile))
             .arg(ended)},
        {QByteArray("\x01\x02garbage"), QStringLiteral("Lock file %1 names no process: remove it").arg(text(lockFile))},
    };
    for (const auto &[content, expected] : locks) {
        QFile file(text(lockFile));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
        file.close();

        const std::vector<ConnectionFinding> findings = checkPort(8);
        ASSERT_EQ(kindsOf(findings), (std::vector<Kind>{Kind::StaleLock, Kind::Answered})) << report(findings);
        EXPECT_TRUE(findings[0].text.startsWith(expected)) << report(findings);
    }
}

// presvik-gauge with faults on the identification request: where the bytes stop tells the cause.
struct BusFault {
    const char *rule;
    Kind kind;
    const char *says;
};

class BusFaultTest : public ConnectionCheckTest, public ::testing::WithParamInterface<BusFault> {};

TEST_P(BusFaultTest, TellsWhereTheBytesStopped) {
    QFile faults(dir.filePath(QStringLiteral("faults")));
    ASSERT_TRUE(faults.open(QIODevice::WriteOnly));
    faults.write(GetParam().rule);
    faults.close();
    PtyGaugeProcess gauge(QStringLiteral(PRESVIK_GAUGE_PATH));
    ASSERT_TRUE(gauge.start({"--type", "4", "--faults", faults.fileName()}));
    mapPort(9, gauge.path());

    const std::vector<ConnectionFinding> findings = checkPort(9);
    ASSERT_EQ(kindsOf(findings), std::vector<Kind>{GetParam().kind}) << report(findings);
    EXPECT_TRUE(findings[0].text.contains(QString::fromUtf8(GetParam().says))) << report(findings);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, BusFaultTest,
    ::testing::Values(BusFault{"noecho function=48\n", Kind::NoEcho, "did not come back as its echo"},
                      BusFault{"silence function=48\n", Kind::EchoOnly, "came back as its echo, but no gauge answered"},
                      BusFault{"flipbit function=48 bytes=3\n", Kind::BadAnswer, "has a wrong CRC or length"},
                      BusFault{"short function=48 bytes=2\n", Kind::BadAnswer, "has a wrong CRC or length"},
                      BusFault{"exception function=48 code=2\n", Kind::Refused, "with exception code 2"}));

// A gauge that answers is named from the device type table; a class the table does not know is said to be one.
TEST_F(ConnectionCheckTest, AnsweringGaugeIsIdentified) {
    GaugeModel unknown = gaugePreset(4);
    unknown.identity.deviceClass = 99;
    for (const GaugeModel &model : {gaugePreset(4), gaugePreset(8), unknown}) {
        PtyGaugeThread gauge(model);
        ASSERT_TRUE(gauge.start());
        mapPort(10, gauge.path());
        const GaugeIdentity &id = model.identity;
        const std::optional<DeviceKind> kind =
            lookupDeviceType(id.deviceClass, id.deviceGroup, id.firmwareYear, id.firmwareWeek);

        const std::vector<ConnectionFinding> findings = checkPort(10);
        ASSERT_EQ(kindsOf(findings), std::vector<Kind>{Kind::Answered}) << report(findings);
        const QString identity =
            QStringLiteral("class %1, group %2, firmware ").arg(id.deviceClass).arg(id.deviceGroup);
        EXPECT_TRUE(findings[0].text.contains(identity)) << report(findings);
        if (kind) {
            EXPECT_TRUE(
                findings[0].text.startsWith(QStringLiteral("The gauge answers on COM10 (%1): %2, device type %3")
                                                .arg(text(gauge.path()), kind->label)
                                                .arg(kind->deviceType)))
                << report(findings);
        } else {
            EXPECT_TRUE(findings[0].text.contains("which the device type table does not know")) << report(findings);
        }
    }
}

TEST_F(ConnectionCheckTest, DeviceThatVanishesDuringTheCheckIsSaidToHaveVanished) {
    PtyGaugeProcess gauge(QStringLiteral(PRESVIK_GAUGE_PATH));
    ASSERT_TRUE(gauge.start({"--type", "4"}));
    mapPort(11, gauge.path());
    const std::string path = gauge.path();
    const auto unplug = [&gauge] {
        gauge.process().kill();  // its end of the pty closes, and the device node goes with it
        gauge.process().waitForFinished(5000);
    };

    const std::vector<ConnectionFinding> findings =
        checkPort(11, [&](const std::string &) { return std::make_unique<VanishingLine>(unplug); });
    ASSERT_EQ(kindsOf(findings), std::vector<Kind>{Kind::DeviceVanished}) << report(findings);
    EXPECT_TRUE(findings[0].text.startsWith(QStringLiteral("COM11 (%1) vanished during the check").arg(text(path))));
}

}  // namespace

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QProgressBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <fstream>
#include <map>

#include "ports/linux_port_catalog.h"
#include "ports/port_kind.h"
#include "ports/port_numbering.h"
#include "ports/port_watch.h"
#include "ports/sysfs_serial_devices.h"
#include "tests/support/form_fixture.h"

namespace {

struct KindCase {
    const char *deviceName;
    PortKind kind;
};

class PortKindTest : public ::testing::TestWithParam<KindCase> {};

TEST_P(PortKindTest, TellsTheKindFromTheDeviceName) {
    EXPECT_EQ(portKindOf(GetParam().deviceName), GetParam().kind);
}

INSTANTIATE_TEST_SUITE_P(Table, PortKindTest,
                         ::testing::Values(KindCase{"VCP0", PortKind::Usb}, KindCase{"USBSER3", PortKind::UsbSer},
                                           KindCase{"Bt7", PortKind::Bluetooth},
                                           KindCase{"Serial1", PortKind::Standard},
                                           KindCase{"BtVCP", PortKind::Usb},     // the first rule wins
                                           KindCase{"bt2", PortKind::Standard},  // case matters
                                           KindCase{"Simulated gauge", PortKind::Simulated}));

TEST(PortKind, DriversMapToKindTags) {
    EXPECT_EQ(kindTagOfDriver("ttyUSB0", "ftdi_sio"), "VCP");
    EXPECT_EQ(kindTagOfDriver("ttyUSB1", "cp210x"), "VCP");
    EXPECT_EQ(kindTagOfDriver("ttyUSB2", "ch341-uart"), "VCP");
    EXPECT_EQ(kindTagOfDriver("ttyACM0", "cdc_acm"), "USBSER");
    EXPECT_EQ(kindTagOfDriver("rfcomm0", ""), "Bt");
    EXPECT_EQ(kindTagOfDriver("ttyS0", "serial8250"), "Serial");
}

TEST(PortNumbering, KeepsNumbersAcrossRunsAndReplugging) {
    const std::vector<PresentDevice> first{{"ttyS0", "/dev/ttyS0", 1},
                                           {"usb-0403-6001-A1", "/dev/ttyUSB0", std::nullopt},
                                           {"usb-10c4-ea60-B2", "/dev/ttyUSB1", std::nullopt}};
    const PortNumbering a = numberPorts(first, {}, {99});
    EXPECT_EQ(a.byNumber.at(1).path, "/dev/ttyS0");
    EXPECT_EQ(a.byNumber.at(3).id, "usb-0403-6001-A1");
    EXPECT_EQ(a.byNumber.at(4).id, "usb-10c4-ea60-B2");
    EXPECT_TRUE(a.changed);

    // The second adapter comes back alone, on another device file: it keeps COM4; a new one takes COM5,
    // because COM3 still belongs to the first adapter.
    const std::vector<PresentDevice> second{{"usb-10c4-ea60-B2", "/dev/ttyUSB0", std::nullopt},
                                            {"usb-1a86-7523-C3", "/dev/ttyUSB1", std::nullopt}};
    const PortNumbering b = numberPorts(second, a.remembered, {99});
    EXPECT_EQ(b.byNumber.at(4).path, "/dev/ttyUSB0");
    EXPECT_EQ(b.byNumber.at(5).id, "usb-1a86-7523-C3");
    EXPECT_FALSE(b.byNumber.contains(3));

    // A number mapped by hand is never given to a device.
    const PortNumbering c = numberPorts({{"x", "/dev/ttyUSB9", std::nullopt}}, {}, {3, 4});
    EXPECT_EQ(c.byNumber.begin()->first, 5);
}

namespace fs = std::filesystem;

// A small sysfs: an on-board UART, an empty UART slot, a USB serial converter, a CDC-ACM device, a console.
class SysfsTree {
public:
    SysfsTree() {
        tty("ttyS0", "devices/platform/serial8250", "serial8250", "4");
        tty("ttyS1", "devices/platform/serial8250", "serial8250", "0");
        tty("ttyUSB0", "devices/pci0/usb1/1-1/1-1:1.0/ttyUSB0", "ftdi_sio");
        usbDevice("devices/pci0/usb1/1-1", "0403", "6001", "A1B2C3");
        tty("ttyACM0", "devices/pci0/usb1/1-2/1-2:1.0", "cdc_acm");
        usbDevice("devices/pci0/usb1/1-2", "2341", "0043", nullptr);
        fs::create_directories(root() / "class/tty/tty0");
    }
    fs::path root() const { return dir_.path().toStdString(); }

private:
    void write(const fs::path &file, const char *text) { std::ofstream(file) << text << "\n"; }
    void tty(const char *name, const char *device, const char *driver, const char *type = nullptr) {
        const fs::path folder = root() / "class/tty" / name;
        fs::create_directories(folder);
        fs::create_directories(root() / device);
        fs::create_directories(root() / "bus/drivers" / driver);
        fs::create_symlink(root() / device, folder / "device");
        if (!fs::exists(root() / device / "driver")) {
            fs::create_symlink(root() / "bus/drivers" / driver, root() / device / "driver");
        }
        if (type != nullptr) {
            write(folder / "type", type);
        }
    }
    void usbDevice(const char *folder, const char *vendor, const char *product, const char *serial) {
        write(root() / folder / "idVendor", vendor);
        write(root() / folder / "idProduct", product);
        if (serial != nullptr) {
            write(root() / folder / "serial", serial);
        }
    }
    QTemporaryDir dir_;
};

TEST(SysfsSerialDevices, ListsTheDevicesWithTheirDriversAndUsbIdentity) {
    const SysfsTree tree;
    const std::vector<SysfsSerialDevice> devices = sysfsSerialDevices(tree.root());
    ASSERT_EQ(devices.size(), 3U);
    EXPECT_EQ(devices[0].name, "ttyACM0");
    EXPECT_EQ(devices[0].driver, "cdc_acm");
    EXPECT_EQ(devices[0].usbVendor, 0x2341U);
    EXPECT_EQ(devices[0].usbProduct, 0x0043U);
    EXPECT_EQ(devices[0].usbSerialNumber, "");
    EXPECT_EQ(devices[1].name, "ttyS0");  // ttyS1 is an empty slot; tty0 has no device
    EXPECT_EQ(devices[1].driver, "serial8250");
    EXPECT_FALSE(devices[1].usbVendor.has_value());
    EXPECT_EQ(devices[2].name, "ttyUSB0");
    EXPECT_EQ(devices[2].driver, "ftdi_sio");
    EXPECT_EQ(devices[2].usbVendor, 0x0403U);
    EXPECT_EQ(devices[2].usbProduct, 0x6001U);
    EXPECT_EQ(devices[2].usbSerialNumber, "A1B2C3");
}

// A hand-mapped port is listed only while its device exists, and its number is kept from everyone else.
TEST(LinuxPortCatalogTest, ListsMappedPortsOnlyWhileTheirDeviceExists) {
    QTemporaryDir dir;
    const std::string present = dir.filePath("gauge").toStdString();
    std::ofstream(present) << "";
    const fs::path settings = dir.filePath("TarnKonfig.ini").toStdString();
    std::ofstream(settings) << "[Ports]\r\nCOM7=" << dir.filePath("unplugged").toStdString() << "\r\nCOM8=" << present
                            << "\r\n[Simulator]\r\nPort=7\r\n";
    LinuxPortCatalog catalog(settings);
    std::map<QString, PortEntry> byName;
    for (const PortEntry &e : catalog.ports()) {
        byName[e.portName] = e;
    }
    EXPECT_FALSE(byName.contains("COM7"));  // neither listed nor given to the simulated gauge
    ASSERT_TRUE(byName.contains("COM8"));
    EXPECT_EQ(byName["COM8"].deviceName, "Serial8");
    EXPECT_EQ(byName["COM8"].path, present);
}

// The simulated reference stands beside the simulated gauge, on a port of its own, and only with it.
TEST(LinuxPortCatalogTest, ListsTheSimulatedReferenceBesideTheSimulatedGauge) {
    struct Case {
        const char *simulatorSection;
        std::map<QString, std::string> simulated;  // port name, path
    };
    const Case cases[] = {
        {"", {{"COM98", kSimulatedReferencePath}, {"COM99", kSimulatedGaugePath}}},
        {"ReferencePort=40\r\n", {{"COM40", kSimulatedReferencePath}, {"COM99", kSimulatedGaugePath}}},
        {"ReferencePort=0\r\n", {{"COM99", kSimulatedGaugePath}}},
        {"Port=98\r\n", {{"COM98", kSimulatedGaugePath}}},  // the same number: the gauge keeps it
        {"Port=0\r\n", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.simulatorSection);
        QTemporaryDir dir;
        const fs::path settings = dir.filePath("TarnKonfig.ini").toStdString();
        std::ofstream(settings) << "[Simulator]\r\n" << c.simulatorSection;
        LinuxPortCatalog catalog(settings);
        std::map<QString, std::string> simulated;
        for (const PortEntry &e : catalog.ports()) {
            if (isSimulatedPath(e.path)) {
                simulated[e.portName] = e.path;
                EXPECT_EQ(portKindOf(e.deviceName), PortKind::Simulated);
            }
        }
        EXPECT_EQ(simulated, c.simulated);
    }
}

using PortDiscoveryTest = FormFixture;

TEST_F(PortDiscoveryTest, MarksThePortsPresent) {
    catalog.entries = {{"VCP0", "COM5", "/dev/ttyUSB0"}, {"Serial1", "COM1", "/dev/ttyS0"},
                       {"Bt2", "COM12", "/dev/rfcomm0"}, {"Serial0", "COM1x", "/dev/x"},
                       {"Serial9", "XYZ", "/dev/y"},     {"Simulated gauge", "COM99", kSimulatedGaugePath}};
    TForm1 &f = form();
    f.AfterFirstFrame();
    EXPECT_EQ(f.ComboBoxComPort->itemText(4), "5 (USB)");
    EXPECT_EQ(f.ComboBoxComPort->itemText(0), "1 (Ser)");
    EXPECT_EQ(f.ComboBoxComPort->itemText(11), "12 (Bt)");
    EXPECT_EQ(f.ComboBoxComPort->itemText(98), "99 (Sim)");
    EXPECT_EQ(f.ComboBoxComPort->itemText(1), "2");
    EXPECT_FALSE(f.CheckBoxBtCom->isVisibleTo(&f));
}

// With no port stored, the ports once listed select the first one present: a real one before the simulated gauge,
// never the simulated reference. A stored port is selected whether it is present or not.
TEST_F(PortDiscoveryTest, FirstStartSelectsTheFirstPortPresent) {
    const std::vector<PortEntry> simulated{{"Simulated reference", "COM98", kSimulatedReferencePath},
                                           {"Simulated gauge", "COM99", kSimulatedGaugePath}};
    std::vector<PortEntry> withReal = simulated;
    withReal.push_back({"VCP0", "COM12", "/dev/ttyUSB1"});
    withReal.push_back({"VCP1", "COM5", "/dev/ttyUSB0"});
    const struct {
        const char *name;
        QByteArray settings;  // empty: no settings file
        std::vector<PortEntry> ports;
        int selected;
    } cases[] = {
        {"only the simulator", {}, simulated, 99},
        {"real adapters too", {}, withReal, 5},
        {"nothing present", {}, {}, 1},
        {"no port in the file", "[Configuration]\r\nSpeicherpfad=/home/a\r\n", simulated, 99},
        {"a stored port, absent", "[Configuration]\r\nPort=7\r\n", withReal, 7},
        {"a stored port, present", "[Configuration]\r\nPort=12\r\n", withReal, 12},
    };
    for (const auto &c : cases) {
        QFile::remove(QString::fromStdString(settingsFile.string()));
        if (!c.settings.isEmpty()) {
            writeSettings(c.settings);
        }
        catalog.entries = c.ports;
        form().AfterFirstFrame();
        EXPECT_EQ(form().ComboBoxComPort->currentIndex() + 1, c.selected) << c.name;
        destroyForm();
    }
}

TEST_F(PortDiscoveryTest, NoPortsOffersTheBluetoothBox) {
    catalog.entries.clear();
    TForm1 &f = form();
    f.AfterFirstFrame();
    EXPECT_EQ(f.statusText(), "Cannot acces the Registry Key : ");
    EXPECT_EQ(f.General->LabelComport->text(), "Select bluetooth if needed");
    EXPECT_TRUE(f.CheckBoxBtCom->isVisibleTo(&f));
    for (int i = 0; i < f.ComboBoxComPort->count(); ++i) {
        EXPECT_EQ(f.ComboBoxComPort->itemText(i), QString::number(i + 1));
    }
}

// Looking for ports waits for the first frame, and happens once.
TEST_F(PortDiscoveryTest, PortsAreListedOnceTheWindowIsSeen) {
    catalog.entries = {{"Serial2", "COM3", "/dev/ttyS2"}};
    TForm1 &f = form();
    EXPECT_EQ(f.ComboBoxComPort->itemText(2), "3");
    f.show();
    QTRY_COMPARE_WITH_TIMEOUT(f.ComboBoxComPort->itemText(2), QStringLiteral("3 (Ser)"), 5000);
    catalog.entries.clear();
    f.AfterFirstFrame();
    EXPECT_EQ(f.ComboBoxComPort->itemText(2), "3 (Ser)");
}

TEST_F(PortDiscoveryTest, BluetoothPortGetsLongTimeoutsAndAClosingDelay) {
    catalog.entries = {{"Bt7", "COM7", "/dev/rfcomm0"}};
    selectPort(7);
    read();
    EXPECT_EQ(statusTexts.front(), "Bluetooth Serial Com-Port : COM7");
    EXPECT_TRUE(statusTexts.contains("open Com-Port 7 (Bluetooth connection)"));
    EXPECT_EQ(line->readTimeoutMs(), 3000);
    EXPECT_TRUE(form().BluetoothPort);
    const std::vector<int> tail(clock.waits().end() - 10, clock.waits().end());
    EXPECT_EQ(tail, std::vector<int>(10, 200));
    const std::vector<int> closing(progress.end() - 11, progress.end());
    EXPECT_EQ(closing, (std::vector<int>{30, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0}));
    EXPECT_EQ(statusTexts.back(), "done...");
}

struct AnswerTimeoutCase {
    bool bluetooth;
    int failingWrite;  // 1: the first identification request; 3: the serial number request after it
    int waitAfterFailure;
};

class AnswerTimeoutTest : public FormFixture, public ::testing::WithParamInterface<AnswerTimeoutCase> {};

// A failed exchange waits out the answer timeout: on Bluetooth 3000 ms while identifying, 1000 ms once a gauge
// has answered; on a wired port the 200 ms of the open throughout.
TEST_P(AnswerTimeoutTest, FailedExchangeWaitsTheAnswerTimeoutOfItsStep) {
    const AnswerTimeoutCase &c = GetParam();
    catalog.entries = {{c.bluetooth ? "Bt7" : "Serial7", "COM7", "/dev/simulated7"}};
    lineFaults.failingWrite = c.failingWrite;
    selectPort(7);
    read();
    EXPECT_EQ(form().LabelReadyBusyError->text(), "Ready");  // the repeated request went through
    // Every exchange begins with a 1 ms wait; the failure's wait follows the failing exchange's one.
    int exchanges = 0;
    const std::vector<int> &waits = clock.waits();
    for (std::size_t i = 0; i + 1 < waits.size(); ++i) {
        if (waits[i] == 1 && ++exchanges == c.failingWrite) {
            EXPECT_EQ(waits[i + 1], c.waitAfterFailure);
            return;
        }
    }
    ADD_FAILURE() << "no exchange " << c.failingWrite;
}

INSTANTIATE_TEST_SUITE_P(Table, AnswerTimeoutTest,
                         ::testing::Values(AnswerTimeoutCase{true, 1, 3000}, AnswerTimeoutCase{true, 3, 1000},
                                           AnswerTimeoutCase{false, 1, 200}, AnswerTimeoutCase{false, 3, 200}));

TEST_F(PortDiscoveryTest, TickedBluetoothBoxHoldsUntilTheNextRead) {
    catalog.entries.clear();  // an empty list shows the box
    form().CheckBoxBtCom->setChecked(true);
    selectPort(3);
    portResolver = [](int) { return std::optional<std::string>("/dev/simulated3"); };
    read();
    EXPECT_TRUE(statusTexts.contains("open Com-Port 3 (Bluetooth connection)"));
    EXPECT_EQ(line->readTimeoutMs(), 3000);
    form().CheckBoxBtCom->setChecked(false);
    read();  // the kind of the port is looked up again: no longer Bluetooth
    EXPECT_EQ(line->readTimeoutMs(), 200);
}

TEST_F(PortDiscoveryTest, PortNotListedHasNoKind) {
    catalog.entries = {{"Bt7", "COM7", "/dev/rfcomm0"}};
    selectPort(4);
    form().ShowPortKind();
    EXPECT_FALSE(form().BluetoothPort);
    EXPECT_EQ(form().General->LabelComport->text(), "");
}

class HotPlugTest : public FormFixture {};

// An adapter's stable name appears in the watched folder and goes again; the catalog lists COM5 while it is there.
TEST_F(HotPlugTest, APluggedAdapterAppearsAndAPulledOneGoesWithoutARestart) {
    QTemporaryDir byId;
    const std::filesystem::path link = byId.filePath(QStringLiteral("usb-Adapter_A1-if00-port0")).toStdString();
    catalog.listing = [&] {
        std::vector<PortEntry> ports{{QStringLiteral("Serial3"), QStringLiteral("COM3"), "/dev/simulated3"}};
        if (std::filesystem::is_symlink(link)) {
            ports.push_back({QStringLiteral("VCP0"), QStringLiteral("COM5"), link.string()});
        }
        return ports;
    };
    PortWatch watch({byId.path()});
    form().watchPorts(watch);
    form().AfterFirstFrame();
    selectPort(3);
    const QString marked3 = form().ComboBoxComPort->itemText(2);
    EXPECT_EQ(form().ComboBoxComPort->itemText(4), "5");

    QSignalSpy changes(&watch, &PortWatch::portsChanged);
    std::filesystem::create_symlink("/dev/null", link);
    ASSERT_TRUE(changes.wait(5000));
    EXPECT_EQ(form().ComboBoxComPort->itemText(4), portMark(PortKind::Usb, 5));
    EXPECT_EQ(form().ComboBoxComPort->itemText(2), marked3);
    EXPECT_EQ(form().ComboBoxComPort->currentIndex(), 2);
    EXPECT_GE(catalog.refreshes, 1);

    std::filesystem::remove(link);
    ASSERT_TRUE(changes.wait(5000));
    EXPECT_EQ(form().ComboBoxComPort->itemText(4), "5");
    EXPECT_EQ(form().ComboBoxComPort->currentIndex(), 2);
}

// udev makes /dev/serial/by-id with the first adapter: a watch on a folder that is not there yet sees it come.
TEST(PortWatch, AFolderThatAppearsLaterIsWatchedToo) {
    QTemporaryDir dev;
    const QString byId = dev.filePath(QStringLiteral("by-id"));
    PortWatch watch({dev.path(), byId});
    QSignalSpy changes(&watch, &PortWatch::portsChanged);
    ASSERT_TRUE(QDir().mkpath(byId));
    ASSERT_TRUE(changes.wait(5000));
    std::filesystem::create_symlink("/dev/null", (byId + QStringLiteral("/usb-B")).toStdString());
    ASSERT_TRUE(changes.wait(5000));
}

}  // namespace

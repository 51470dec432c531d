#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QProgressBar>

#include "buslink/bus_port.h"
#include "tests/support/form_fixture.h"
#include "window/linux_port_catalog.h"
#include "window/port_kind.h"
#include "window/port_numbering.h"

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

using PortDiscoveryTest = FormFixture;

TEST_F(PortDiscoveryTest, MarksThePortsPresent) {
    catalog.entries = {{"VCP0", "COM5", "/dev/ttyUSB0"}, {"Serial1", "COM1", "/dev/ttyS0"},
                       {"Bt2", "COM12", "/dev/rfcomm0"}, {"Serial0", "COM1x", "/dev/x"},
                       {"Serial9", "XYZ", "/dev/y"},     {"Simulated gauge", "COM99", kSimulatedGaugePath}};
    TForm1 &f = form();
    EXPECT_EQ(f.ComboBoxComPort->itemText(4), "5 (USB)");
    EXPECT_EQ(f.ComboBoxComPort->itemText(0), "1 (Ser)");
    EXPECT_EQ(f.ComboBoxComPort->itemText(11), "12 (Bt)");
    EXPECT_EQ(f.ComboBoxComPort->itemText(98), "99 (Sim)");
    EXPECT_EQ(f.ComboBoxComPort->itemText(1), "2");
    EXPECT_FALSE(f.CheckBoxBtCom->isVisibleTo(&f));
}

TEST_F(PortDiscoveryTest, NoPortsOffersTheBluetoothBox) {
    catalog.entries.clear();
    TForm1 &f = form();
    EXPECT_EQ(f.statusText(), "Cannot acces the Registry Key : ");
    EXPECT_EQ(f.LabelComport->text(), "Select bluetooth if needed");
    EXPECT_TRUE(f.CheckBoxBtCom->isVisibleTo(&f));
    for (int i = 0; i < f.ComboBoxComPort->count(); ++i) {
        EXPECT_EQ(f.ComboBoxComPort->itemText(i), QString::number(i + 1));
    }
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

TEST_F(PortDiscoveryTest, TickedBluetoothBoxHoldsUntilTheNextRead) {
    catalog.entries.clear();  // an empty list shows the box
    form().CheckBoxBtCom->setChecked(true);
    selectPort(3);
    SetBusPortResolver([](int) { return std::optional<std::string>("/dev/simulated3"); });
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
    EXPECT_EQ(form().LabelComport->text(), "");
}

}  // namespace

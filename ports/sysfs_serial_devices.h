#pragma once

#include <QString>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// A serial device that the kernel lists, as sysfs describes it.
struct SysfsSerialDevice {
    QString name;    // ttyUSB0
    QString driver;  // ftdi_sio; empty when the device has none
    // USB vendor and product of the adapter, and its serial number; absent for other devices.
    std::optional<unsigned> usbVendor;
    std::optional<unsigned> usbProduct;
    QString usbSerialNumber;
};

// The serial devices present, read from sysfs (sysRoot is "/sys" but for tests) without opening any of
// them: opening an on-board port to probe it would pulse its DTR and RTS lines, on a gauge's port too.
// Ttys without a device behind them (consoles, ptys) are left out, and so are on-board UART slots that hold
// no UART (type 0).
std::vector<SysfsSerialDevice> sysfsSerialDevices(const std::filesystem::path &sysRoot = "/sys");

// The kernel driver of a tty (ftdi_sio for ttyUSB0); empty when it has none or does not exist.
QString ttyDriver(const QString &name, const std::filesystem::path &sysRoot = "/sys");

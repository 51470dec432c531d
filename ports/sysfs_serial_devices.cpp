#include "ports/sysfs_serial_devices.h"

#include <algorithm>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

// The first line of a sysfs attribute, or nullopt when it is absent.
std::optional<std::string> attribute(const fs::path &file) {
    std::ifstream in(file);
    std::string line;
    if (!in.is_open() || !std::getline(in, line)) {
        return std::nullopt;
    }
    return line;
}

std::optional<unsigned> hexAttribute(const fs::path &file) {
    const std::optional<std::string> text = attribute(file);
    if (!text) {
        return std::nullopt;
    }
    bool ok = false;
    const unsigned value = QString::fromStdString(*text).trimmed().toUInt(&ok, 16);
    return ok ? std::optional<unsigned>(value) : std::nullopt;
}

// A UART slot of the serial core that holds no UART reports type 0 (PORT_UNKNOWN).
bool isEmptyUartSlot(const fs::path &ttyFolder) {
    const std::optional<std::string> type = attribute(ttyFolder / "type");
    return type && QString::fromStdString(*type).trimmed() == QStringLiteral("0");
}

void readUsbIdentity(const fs::path &device, const fs::path &sysRoot, SysfsSerialDevice &out) {
    // The USB device that carries idVendor is a few levels above the tty's device (interface, port).
    std::error_code ec;
    fs::path folder = fs::canonical(device, ec);
    const fs::path root = fs::canonical(sysRoot, ec);
    for (int level = 0; !ec && level < 6 && !folder.empty() && folder != root && folder != folder.root_path();
         ++level, folder = folder.parent_path()) {
        if (const std::optional<unsigned> vendor = hexAttribute(folder / "idVendor")) {
            out.usbVendor = vendor;
            out.usbProduct = hexAttribute(folder / "idProduct");
            out.usbSerialNumber = QString::fromStdString(attribute(folder / "serial").value_or(std::string()));
            return;
        }
    }
}

}  // namespace

std::vector<SysfsSerialDevice> sysfsSerialDevices(const fs::path &sysRoot) {
    std::vector<SysfsSerialDevice> devices;
    std::error_code ec;
    for (fs::directory_iterator it(sysRoot / "class" / "tty", ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path folder = it->path();
        const fs::path device = folder / "device";
        std::error_code linkError;
        if (!fs::exists(device, linkError) || isEmptyUartSlot(folder)) {
            continue;
        }
        SysfsSerialDevice d;
        d.name = QString::fromStdString(folder.filename().string());
        d.driver = ttyDriver(d.name, sysRoot);
        readUsbIdentity(device, sysRoot, d);
        devices.push_back(d);
    }
    std::sort(devices.begin(), devices.end(),
              [](const SysfsSerialDevice &a, const SysfsSerialDevice &b) { return a.name < b.name; });
    return devices;
}

QString ttyDriver(const QString &name, const fs::path &sysRoot) {
    std::error_code ec;
    const fs::path link = sysRoot / "class" / "tty" / name.toStdString() / "device" / "driver";
    const fs::path target = fs::read_symlink(link, ec);
    return ec ? QString() : QString::fromStdString(target.filename().string());
}

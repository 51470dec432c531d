#include "ports/linux_port_catalog.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>

#include "configfile/ini_file.h"
#include "ports/port_numbering.h"
#include "ports/sysfs_serial_devices.h"

namespace {

constexpr int kDefaultSimulatedPort = 99;
constexpr int kDefaultSimulatedReferencePort = 98;

// INI keys must not carry the characters that structure the file.
std::string iniSafe(std::string text) {
    for (char &c : text) {
        if (c == '=' || c == '[' || c == ']' || c == ';' || c == '\r' || c == '\n') {
            c = '_';
        }
    }
    return text;
}

std::vector<PresentDevice> presentDevices(std::map<std::string, QString> &tags) {
    std::vector<PresentDevice> devices;
    for (const SysfsSerialDevice &device : sysfsSerialDevices()) {
        PresentDevice d;
        d.path = "/dev/" + device.name.toStdString();
        if (device.usbVendor && !device.usbSerialNumber.isEmpty()) {
            d.id = iniSafe(QStringLiteral("usb-%1-%2-%3")
                               .arg(*device.usbVendor, 4, 16, QChar('0'))
                               .arg(device.usbProduct.value_or(0), 4, 16, QChar('0'))
                               .arg(device.usbSerialNumber)
                               .toStdString());
        } else {
            d.id = iniSafe(d.path);
        }
        if (device.name.startsWith(QStringLiteral("ttyS"))) {
            bool ok = false;
            const int k = device.name.mid(4).toInt(&ok);
            if (ok) {
                d.fixedNumber = k + 1;
            }
        }
        tags[d.path] = kindTagOfDriver(device.name, device.driver);
        devices.push_back(d);
    }
    // Bound Bluetooth serial ports have no device in sysfs.
    const QStringList rfcomm = QDir(QStringLiteral("/dev")).entryList({QStringLiteral("rfcomm*")}, QDir::System);
    for (const QString &name : rfcomm) {
        const std::string path = "/dev/" + name.toStdString();
        if (!tags.contains(path)) {
            devices.push_back({iniSafe(path), path, std::nullopt});
            tags[path] = QStringLiteral("Bt");
        }
    }
    return devices;
}

}  // namespace

QString kindTagOfDriver(const QString &deviceFileName, const QString &driver) {
    static const QStringList usbSerialConverters{QStringLiteral("ftdi_sio"),   QStringLiteral("cp210x"),
                                                 QStringLiteral("ch341"),      QStringLiteral("ch341-uart"),
                                                 QStringLiteral("pl2303"),     QStringLiteral("ark3116"),
                                                 QStringLiteral("cypress_m8"), QStringLiteral("mct_u232"),
                                                 QStringLiteral("oti6858"),    QStringLiteral("ti_usb_3410_5052"),
                                                 QStringLiteral("io_ti"),      QStringLiteral("keyspan"),
                                                 QStringLiteral("f81232"),     QStringLiteral("f81534"),
                                                 QStringLiteral("xr_serial"),  QStringLiteral("usb_serial_simple"),
                                                 QStringLiteral("option"),     QStringLiteral("qcserial")};
    if (deviceFileName.startsWith(QStringLiteral("rfcomm"))) {
        return QStringLiteral("Bt");
    }
    if (driver == QStringLiteral("cdc_acm") || deviceFileName.startsWith(QStringLiteral("ttyACM"))) {
        return QStringLiteral("USBSER");
    }
    if (usbSerialConverters.contains(driver) || deviceFileName.startsWith(QStringLiteral("ttyUSB"))) {
        return QStringLiteral("VCP");
    }
    return QStringLiteral("Serial");
}

LinuxPortCatalog::LinuxPortCatalog(std::filesystem::path settingsFile) : settingsFile_(std::move(settingsFile)) {}

namespace {

int simulatorSetting(const std::filesystem::path &settingsFile, const char *key, int byDefault) {
    const IniFile ini = IniFile::load(settingsFile).value_or(IniFile());
    const std::optional<std::string> text = ini.value("Simulator", key);
    if (!text) {
        return byDefault;
    }
    const int n = QString::fromStdString(*text).toInt();
    return n >= 1 && n <= kLastPort ? n : 0;
}

}  // namespace

int LinuxPortCatalog::simulatedPort() const {
    return simulatorSetting(settingsFile_, "Port", kDefaultSimulatedPort);
}

int LinuxPortCatalog::simulatedReferencePort() const {
    // The reference stands on the simulated gauge's bench: without that gauge there is none.
    const int port = simulatorSetting(settingsFile_, "ReferencePort", kDefaultSimulatedReferencePort);
    return simulatedPort() > 0 && port != simulatedPort() ? port : 0;
}

std::vector<PortEntry> LinuxPortCatalog::ports() {
    constexpr auto kListingLifetime = std::chrono::seconds(2);
    const auto now = std::chrono::steady_clock::now();
    if (!lastListing_ || now - lastListing_->at > kListingLifetime) {
        lastListing_ = Listing{scan(), now};
    }
    return lastListing_->entries;
}

std::vector<PortEntry> LinuxPortCatalog::scan() {
    // A settings file that cannot be read is listed from nothing and never rewritten.
    const std::optional<IniFile> readable = IniFile::loadForUpdate(settingsFile_);
    IniFile ini = readable.value_or(IniFile());
    std::vector<PortEntry> entries;
    std::set<int> reserved;

    // Ports mapped by hand come first; a mapped path tells its kind by the device it leads to.
    for (const std::string &key : ini.keys("Ports")) {
        const QString name = QString::fromStdString(key);
        bool ok = false;
        const int n = name.mid(3).toInt(&ok);
        const std::string path = ini.readString("Ports", key, "");
        if (!name.startsWith(QStringLiteral("COM"), Qt::CaseInsensitive) || !ok || n < 1 || n > kLastPort ||
            path.empty() || reserved.contains(n)) {
            continue;
        }
        // A mapping whose device is absent (unplugged, a pty gone) is not listed; its number stays reserved,
        // so that no other adapter takes it meanwhile.
        reserved.insert(n);
        const QString target = QFileInfo(QString::fromStdString(path)).canonicalFilePath();
        if (target.isEmpty()) {
            continue;
        }
        const QString file = QFileInfo(target).fileName();
        const QString tag = kindTagOfDriver(file, ttyDriver(file));
        entries.push_back({tag + QString::number(n), QStringLiteral("COM%1").arg(n), path});
    }
    const int simPort = simulatedPort();
    const bool simulatorListed = simPort > 0 && !reserved.contains(simPort);  // a mapping by hand takes its number
    if (simulatorListed) {
        reserved.insert(simPort);
    }

    std::map<std::string, int> remembered;
    for (const std::string &id : ini.keys("PortNumbers")) {
        const int n = QString::fromStdString(ini.readString("PortNumbers", id, "")).toInt();
        if (n >= 1 && n <= kLastPort) {
            remembered[id] = n;
        }
    }
    std::map<std::string, QString> tags;
    const PortNumbering numbering = numberPorts(presentDevices(tags), remembered, reserved);
    for (const auto &[n, device] : numbering.byNumber) {
        entries.push_back({tags[device.path] + QString::number(n), QStringLiteral("COM%1").arg(n), device.path});
    }
    if (numbering.changed && readable) {
        for (const auto &[id, n] : numbering.remembered) {
            ini.writeString("PortNumbers", id, std::to_string(n));
        }
        ini.save(settingsFile_);  // best effort: without it the numbers hold for this run
    }
    // The reference takes its number only when no device has it: a real adapter numbered there keeps it.
    const int referencePort = simulatedReferencePort();
    const bool referenceListed =
        referencePort > 0 && !reserved.contains(referencePort) && !numbering.byNumber.contains(referencePort);
    if (referenceListed) {
        entries.push_back({QStringLiteral("Simulated reference"), QStringLiteral("COM%1").arg(referencePort),
                           kSimulatedReferencePath});
    }
    if (simulatorListed) {
        entries.push_back(
            {QStringLiteral("Simulated gauge"), QStringLiteral("COM%1").arg(simPort), kSimulatedGaugePath});
    }
    return entries;
}

std::optional<std::string> devicePathOf(PortCatalog &catalog, int port) {
    const QString name = QStringLiteral("COM%1").arg(port);
    for (const PortEntry &e : catalog.ports()) {
        if (e.portName == name) {
            return e.path;
        }
    }
    return std::nullopt;
}

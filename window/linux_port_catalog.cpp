/*
 * Builds the list of ports a user can choose from by merging ports mapped by hand, the devices
 * found now and the simulated gauge. scan() gathers the numbers already taken and passes them,
 * with the numbers remembered from section [PortNumbers], to numberPorts(), which gives the
 * devices theirs. ports() keeps the result of scan() for a short while, and devicePathOf()
 * searches that list to turn a COM number into a path. The kind tag before each real port's number
 * is drawn from its kernel driver and device file name.
 */
#include "window/linux_port_catalog.h"

#include <QDir>
#include <QFileInfo>
#include <QSerialPortInfo>
#include <algorithm>

#include "configfile/ini_file.h"
#include "window/port_numbering.h"

namespace {

constexpr int kDefaultSimulatedPort = 99;

// In sysfs the driver entry is a link to the driver's folder, whose last part is the driver's
// name, such as ftdi_sio. Without such a link the result is empty, and kindTagOfDriver() then goes
// by the file name.
QString driverOf(const QString &deviceFileName) {
    const QFileInfo link(QStringLiteral("/sys/class/tty/%1/device/driver").arg(deviceFileName));
    return link.exists() ? QFileInfo(link.symLinkTarget()).fileName() : QString();
}

// INI keys must not carry the characters that structure the file.
std::string iniSafe(std::string text) {
    for (char &c : text) {
        if (c == '=' || c == '[' || c == ']' || c == ';' || c == '\r' || c == '\n') {
            c = '_';
        }
    }
    return text;
}

// Fills tags as a second result, keyed by device path, because the numbering knows nothing of
// kinds; scan() joins the two again.
std::vector<PresentDevice> presentDevices(std::map<std::string, QString> &tags) {
    std::vector<PresentDevice> devices;
    for (const QSerialPortInfo &info : QSerialPortInfo::availablePorts()) {
        PresentDevice d;
        d.path = info.systemLocation().toStdString();
        // An adapter with a serial number is known by what it is, not by where it is plugged in,
        // so it keeps its id when its device file name changes. The ids are four-digit
        // hexadecimal: vendor 0x403 becomes "0403". The serial number is inserted last, so a
        // percent sign in it is not taken for a placeholder.
        if (info.hasVendorIdentifier() && !info.serialNumber().isEmpty()) {
            d.id = iniSafe(QStringLiteral("usb-%1-%2-%3")
                               .arg(info.vendorIdentifier(), 4, 16, QChar('0'))
                               .arg(info.productIdentifier(), 4, 16, QChar('0'))
                               .arg(info.serialNumber())
                               .toStdString());
        } else {
            // Nothing tells two such devices apart but their path, so the id is tied to that.
            d.id = iniSafe(d.path);
        }
        const QString name = info.portName();
        if (name.startsWith(QStringLiteral("ttyS"))) {
            bool ok = false;
            // The text after "ttyS" must be a number: ttyS0 asks for COM1 and ttyS4 for COM5,
            // while a name such as ttySAC0 fails here and gets no fixed number.
            const int k = name.mid(4).toInt(&ok);
            if (ok) {
                d.fixedNumber = k + 1;
            }
        }
        tags[d.path] = kindTagOfDriver(name, driverOf(name));
        devices.push_back(d);
    }
    // Bound Bluetooth serial ports are not always listed by the serial port enumeration.
    const QStringList rfcomm = QDir(QStringLiteral("/dev")).entryList({QStringLiteral("rfcomm*")}, QDir::System);
    for (const QString &name : rfcomm) {
        const std::string path = "/dev/" + name.toStdString();
        // The tags double as the list of paths already seen, so a port that the enumeration did
        // report is not added twice.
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
    // The order of the tests decides: an rfcomm name wins whatever the driver is. For USB devices
    // either the driver or the name is enough, so ttyUSB0 is "VCP" even with an unknown or empty
    // driver.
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

// A missing entry and a bad one differ: without the key the default applies, while text that is no
// number, or a number outside 1 to kLastPort, gives 0 and hides the gauge.
int LinuxPortCatalog::simulatedPort() const {
    const IniFile ini = IniFile::load(settingsFile_).value_or(IniFile());
    const std::optional<std::string> text = ini.value("Simulator", "Port");
    if (!text) {
        return kDefaultSimulatedPort;
    }
    const int n = QString::fromStdString(*text).toInt();
    return n >= 1 && n <= kLastPort ? n : 0;
}

// A scan reads the settings file and asks the system for its devices, so calls in quick succession
// share one result. A device plugged in or removed can therefore go unnoticed for up to two
// seconds. The steady clock keeps this span right when the system time is changed.
std::vector<PortEntry> LinuxPortCatalog::ports() {
    constexpr auto kListingLifetime = std::chrono::seconds(2);
    const auto now = std::chrono::steady_clock::now();
    if (!lastListing_ || now - lastListing_->at > kListingLifetime) {
        lastListing_ = Listing{scan(), now};
    }
    return lastListing_->entries;
}

std::vector<PortEntry> LinuxPortCatalog::scan() {
    IniFile ini = IniFile::load(settingsFile_).value_or(IniFile());
    std::vector<PortEntry> entries;
    std::set<int> reserved;

    // Ports mapped by hand come first; a mapped path tells its kind by the device it leads to.
    for (const std::string &key : ini.keys("Ports")) {
        const QString name = QString::fromStdString(key);
        bool ok = false;
        // What follows the first three characters must be a number: "COM7" and "com7" both give 7.
        // Entries that break the rules are skipped silently, and of two keys with the same number
        // the first one counts.
        const int n = name.mid(3).toInt(&ok);
        const std::string path = ini.readString("Ports", key, "");
        if (!name.startsWith(QStringLiteral("COM"), Qt::CaseInsensitive) || !ok || n < 1 || n > kLastPort ||
            path.empty() || reserved.contains(n)) {
            continue;
        }
        // The link is followed just to find the kind: a link to ttyUSB0 mapped as COM7 is listed
        // as "VCP7". The entry keeps the path as written, so it still works when the link later
        // leads to another device. A target that does not exist now is listed all the same, as
        // "Serial".
        const QString target = QFileInfo(QString::fromStdString(path)).canonicalFilePath();
        const QString file = QFileInfo(target).fileName();
        const QString tag = target.isEmpty() ? QStringLiteral("Serial") : kindTagOfDriver(file, driverOf(file));
        entries.push_back({tag + QString::number(n), QStringLiteral("COM%1").arg(n), path});
        reserved.insert(n);
    }
    const int simPort = simulatedPort();
    if (simPort > 0 && !reserved.contains(simPort)) {
        // Reserved before the devices are numbered, so that the simulated gauge's number counts as
        // taken.
        reserved.insert(simPort);
    }

    std::map<std::string, int> remembered;
    for (const std::string &id : ini.keys("PortNumbers")) {
        const int n = QString::fromStdString(ini.readString("PortNumbers", id, "")).toInt();
        // Text that is no number becomes 0 and is dropped here along with numbers out of range, so
        // the device counts as one not seen before.
        if (n >= 1 && n <= kLastPort) {
            remembered[id] = n;
        }
    }
    std::map<std::string, QString> tags;
    const PortNumbering numbering = numberPorts(presentDevices(tags), remembered, reserved);
    for (const auto &[n, device] : numbering.byNumber) {
        entries.push_back({tags[device.path] + QString::number(n), QStringLiteral("COM%1").arg(n), device.path});
    }
    if (numbering.changed) {
        for (const auto &[id, n] : numbering.remembered) {
            ini.writeString("PortNumbers", id, std::to_string(n));
        }
        ini.save(settingsFile_);  // best effort: without it the numbers hold for this run
    }
    // The simulated gauge comes last and gives way: when a port mapped by hand already has its
    // number, the gauge is not listed.
    if (simPort > 0 && std::none_of(entries.begin(), entries.end(), [&](const PortEntry &e) {
            return e.portName == QStringLiteral("COM%1").arg(simPort);
        })) {
        entries.push_back(
            {QStringLiteral("Simulated gauge"), QStringLiteral("COM%1").arg(simPort), kSimulatedGaugePath});
    }
    return entries;
}

// Goes through ports() and so uses the same short-lived list. A port that is not listed gives
// nullopt; the simulated gauge gives kSimulatedGaugePath, which is no device file to be looked up
// on disk.
std::optional<std::string> devicePathOf(PortCatalog &catalog, int port) {
    const QString name = QStringLiteral("COM%1").arg(port);
    for (const PortEntry &e : catalog.ports()) {
        if (e.portName == name) {
            return e.path;
        }
    }
    return std::nullopt;
}

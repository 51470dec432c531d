// The connection check: from the COM number to the device, its lock files, holders and permissions, then one
// identification as a command makes it, watched exchange by exchange to tell where the bytes stopped.
#include "gauge/connection_check.h"

#include <QRegularExpression>

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <QStringList>
#include <algorithm>
#include <cerrno>

#include "buslink/device_data_map.h"
#include "buslink/exchange_observer.h"
#include "gauge/exchange_description.h"
#include "gauge/gauge_session.h"
#include "gauge/port_holders.h"
#include "ports/port_catalog.h"
#include "ports/port_kind.h"
#include "ports/port_resolution.h"
#include "ports/sysfs_serial_devices.h"

namespace fs = std::filesystem;
using Kind = ConnectionFinding::Kind;

namespace {

// What to do, in the same words wherever the connection is judged.
const QString kWakeTheGauge = QStringLiteral("switch the gauge on or wake it, and check its bus address");
const QString kCheckTheWiring = QStringLiteral("check the cable, the adapter and the power of the two-wire interface");
const QString kLookForNoise =
    QStringLiteral("look for noise and loose contacts on the cable, and check that the port runs at 9600 baud");
const QString kPlugInAgain = QStringLiteral("unplug the adapter, plug it in again");
const QString kNoGaugeOfThisProgram = QStringLiteral("it is no gauge of this program, or a faulty one");

// The device the check is about, and how the findings name it.
struct Target {
    std::string path;
    QString subject;  // "COM5 (/dev/ttyUSB0)", or the path when the device was named directly
    // Starts as the setup's flag; checkConnection also sets it when the catalog entry is a
    // Bluetooth port. identifyOnPort hands it to the session before opening.
    bool bluetooth = false;
};

// Keeps the exchanges in the order the link reports them. After a failed identification
// failedExchange judges the connection from these records, not from the identification's result.
class ExchangeRecorder : public ExchangeObserver {
public:
    void exchanged(const ExchangeRecord &record) override { records.push_back(record); }
    std::vector<ExchangeRecord> records;
};

QString text(const fs::path &path) {
    return QString::fromStdString(path.string());
}

// Falls back to plain words when no file is set, so that the advice still reads as a sentence.
QString settingsName(const ConnectionCheckSetup &s) {
    return s.settingsFile.empty() ? QStringLiteral("the settings file") : text(s.settingsFile);
}

// A device named directly has no COM number, so the advice shows the placeholder COM<n>; port 5
// gives "COM5". checkConnection compares this text with the catalog's port names, so its form must
// stay equal to theirs.
QString comName(const ConnectionCheckSetup &s) {
    return s.device ? QStringLiteral("COM<n>") : QStringLiteral("COM%1").arg(s.port);
}

// A missing device, as opposed to one the user may not even look at.
bool isMissing(const std::string &path) {
    struct stat st {};
    // errno counts only after stat has failed, hence the order of the test. stat follows links, so
    // a link whose target is gone is missing too. A refusal (EACCES) gives false and is left to
    // noPermission.
    return ::stat(path.c_str(), &st) != 0 && (errno == ENOENT || errno == ENOTDIR);
}

QString groupName(gid_t gid) {
    // getgrgid_r puts the strings of the entry into this buffer, so the name is copied into a
    // QString before the buffer goes away. An unknown group, or an entry too large for the buffer,
    // leaves found null, and the number is shown instead.
    std::vector<char> buffer(16384);
    group entry{};
    group *found = nullptr;
    ::getgrgid_r(gid, &entry, buffer.data(), buffer.size(), &found);
    return found != nullptr ? QString::fromLocal8Bit(found->gr_name) : QString::number(gid);
}

// Works as groupName does, for a user: the account name, or the number when the lookup yields
// nothing.
QString ownerName(uid_t uid) {
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd *found = nullptr;
    ::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found);
    return found != nullptr ? QString::fromLocal8Bit(found->pw_name) : QString::number(uid);
}

// The effective user, because noPermission tests access with the effective ids as well.
QString userName() {
    return ownerName(::geteuid());
}

QStringList userGroups() {
    // With size 0 getgroups only returns the number of groups; a failure (-1) becomes 0, so the
    // vector never gets a negative size.
    const int count = std::max(::getgroups(0, nullptr), 0);
    std::vector<gid_t> ids(static_cast<std::size_t>(count));
    // The second call returns how many ids it wrote, and the list is cut to that number; a failure
    // leaves it empty.
    ids.resize(static_cast<std::size_t>(std::max(::getgroups(count, ids.data()), 0)));
    // getgroups need not include the effective group, so it is added by hand and may now be there
    // twice. unique drops only neighbours that are equal, hence the sort before it: 1000, 20, 1000
    // becomes 20, 1000.
    ids.push_back(::getegid());
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    QStringList names;
    for (const gid_t id : ids) {
        names << groupName(id);
    }
    return names;
}

// Without a catalog, or with an empty one, the list of ports reads "none". The texts go in through
// one arg call, which replaces all markers in a single pass, so a percent sign in a path is not
// taken for a marker.
ConnectionFinding notMapped(const ConnectionCheckSetup &s) {
    QStringList present;
    if (s.catalog != nullptr) {
        for (const PortEntry &p : s.catalog->ports()) {
            present << p.portName + QChar(' ') + QString::fromStdString(p.path);
        }
    }
    return {Kind::NotMapped,
            QStringLiteral("%1 is mapped to no device. Present ports: %2. Choose one of them, or map "
                           "%1 in %3: [Ports] %1=<device path>.")
                .arg(comName(s), present.isEmpty() ? QStringLiteral("none") : present.join(", "), settingsName(s))};
}

// The adapters under their stable names, whatever their number is today.
ConnectionFinding stableNames(const ConnectionCheckSetup &s) {
    QStringList names;
    std::error_code ec;
    // The error code overloads keep a missing directory from throwing: the loop then does not run,
    // and the empty list leads to the advice to plug the adapter in. An error while stepping on
    // ends the loop with the names found so far.
    for (fs::directory_iterator it(s.paths.byIdDir, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code linkError;
        // Resolves the link to the node it points to now, such as /dev/ttyUSB0. It has an error
        // code of its own, because a dangling link written to ec would end the loop; here it is
        // only listed as missing.
        const fs::path device = fs::canonical(it->path(), linkError);
        names << text(it->path().filename()) + QStringLiteral(" -> ") +
                     (linkError ? QStringLiteral("(missing)") : text(device));
    }
    // A directory is listed in no particular order; sorting gives the same report for the same
    // adapters.
    names.sort();
    const QString dir = text(s.paths.byIdDir);
    if (names.isEmpty()) {
        return {Kind::StableNames, QStringLiteral("No adapter is present under %1: plug the adapter in.").arg(dir)};
    }
    return {Kind::StableNames, QStringLiteral("Adapters under %1: %2. Map the right one in %3: [Ports] %4=%1/<name>.")
                                   .arg(dir, names.join(", "), settingsName(s), comName(s))};
}

// Only a device reached through a COM number gets the advice about its mapping; for one named
// directly there is no mapping to change.
ConnectionFinding missing(const ConnectionCheckSetup &s, const Target &t) {
    const QString path = QString::fromStdString(t.path);
    if (s.device) {
        return {Kind::DeviceMissing, QStringLiteral("%1 does not exist: the adapter is unplugged or has another name. "
                                                    "Plug it in, or name the right device.")
                                         .arg(path)};
    }
    return {Kind::DeviceMissing, QStringLiteral("%1 is mapped to %2, which does not exist: the adapter is unplugged or "
                                                "has another name. Plug it in, or map %1 to the right device.")
                                     .arg(comName(s), path)};
}

// With a name and a lock file this gives "name (process 812, lock file <path>)"; without a name
// the part in brackets stands alone, and without a lock file it is just "process 812".
QString holderText(const PortHolder &h) {
    const QString process = QStringLiteral("process %1").arg(h.pid);
    const QString where = h.lockFile.empty() ? process : process + QStringLiteral(", lock file ") + text(h.lockFile);
    return h.name.isEmpty() ? where : QStringLiteral("%1 (%2)").arg(h.name, where);
}

// No holder named: one that this process may not look into.
ConnectionFinding heldBy(const Target &t, const std::vector<PortHolder> &holders) {
    QStringList names;
    for (const PortHolder &h : holders) {
        names << holderText(h);
    }
    return {Kind::HeldBy, QStringLiteral("%1 is in use by %2: close that program and check again.")
                              .arg(t.subject, names.isEmpty() ? QStringLiteral("another program")
                                                              : names.join(QStringLiteral(" and ")))};
}

ConnectionFinding staleLock(const StaleLockFile &lock) {
    const QString file = text(lock.file);
    // Without a process number nothing tells whether the owner still runs, so the advice to remove
    // the file carries a condition.
    if (!lock.pid) {
        return {Kind::StaleLock, QStringLiteral("Lock file %1 names no process: remove it (sudo rm %1) if no program "
                                                "uses the port.")
                                     .arg(file)};
    }
    return {Kind::StaleLock,
            QStringLiteral("Stale lock file %1 of process %2, which is not running: remove it (sudo rm %1).")
                .arg(file)
                .arg(*lock.pid)};
}

// The kernel's name of a character device (ttyUSB0), as sysfs lists it by its device number; the name of the node
// when sysfs does not know it.
QString kernelName(const std::string &path, dev_t device, const fs::path &sysRoot) {
    // sysfs has a link for each character device under its numbers: 188:0 resolves to a directory
    // whose last part is ttyUSB0. Going by the number gives the kernel's name even when the path
    // is a link with another name.
    std::error_code ec;
    const fs::path entry = fs::canonical(
        sysRoot / "dev" / "char" / (std::to_string(major(device)) + ':' + std::to_string(minor(device))), ec);
    if (!ec) {
        return text(entry.filename());
    }
    // This call sets ec anew. If the path resolves, the name of its target is used, otherwise the
    // last part of the path as given.
    const fs::path node = fs::canonical(path, ec);
    return text((ec ? fs::path(path) : node).filename());
}

// The udev rule that gives the device to group dialout whenever it appears: a USB adapter by its vendor and
// product (any port it is plugged into), another device by its kernel name.
std::optional<QString> dialoutRule(const std::string &path, dev_t device, const fs::path &sysRoot) {
    const QString name = kernelName(path, device, sysRoot);
    // The rule goes into a command the user runs as root: a name that is not a plain kernel name is left out.
    static const QRegularExpression kPlainName(QStringLiteral("^[A-Za-z0-9._-]+$"));
    // A quote or a space in the name, for example, would break the quoting of the rule or of the
    // echo command around it. nullopt makes noPermission describe the remedy without a ready
    // command.
    if (!kPlainName.match(name).hasMatch()) {
        return std::nullopt;
    }
    // The match by kernel name is the fallback; it is replaced below only when sysfs lists the
    // device with both a vendor and a product number.
    QString match = QStringLiteral("KERNEL==\"%1\"").arg(name);
    for (const SysfsSerialDevice &d : sysfsSerialDevices(sysRoot)) {
        if (d.name == name && d.usbVendor && d.usbProduct) {
            // udev compares these attributes as text, and sysfs writes them as four hex digits
            // with leading zeros: 0x403 must appear as "0403", since "403" would not match.
            match = QStringLiteral("ATTRS{idVendor}==\"%1\", ATTRS{idProduct}==\"%2\"")
                        .arg(*d.usbVendor, 4, 16, QChar('0'))
                        .arg(*d.usbProduct, 4, 16, QChar('0'));
        }
    }
    return QStringLiteral("SUBSYSTEM==\"tty\", %1, GROUP=\"dialout\", MODE=\"0660\"").arg(match);
}

// Root may open anything; an ordinary user needs read and write access, through the device's group. A device
// that no group of users may use (group root, or a group without read and write) is given to group dialout by a
// udev rule: a chmod would not outlive the next boot or replug, and joining group root is never the answer.
std::optional<ConnectionFinding> noPermission(const ConnectionCheckSetup &s, const Target &t) {
    struct stat st {};
    // AT_EACCESS asks for the effective ids, as opening does. Only EACCES is a matter of
    // permissions; after another error, or when stat fails, the function gives no finding and the
    // check goes on to open the port. errno is read before stat can change it.
    if (::faccessat(AT_FDCWD, t.path.c_str(), R_OK | W_OK, AT_EACCESS) == 0 || errno != EACCES ||
        ::stat(t.path.c_str(), &st) != 0) {
        return std::nullopt;
    }
    const QString path = QString::fromStdString(t.path);
    const QString group = groupName(st.st_gid);
    const QString user = userName();
    // st_mode also holds the file type, which the mask removes: 020660 is shown as "0660", in
    // octal with four digits.
    const QString mode = QStringLiteral("%1").arg(st.st_mode & 07777, 4, 8, QChar('0'));
    // Both group bits are needed, because the port is read and written: mode 0620 lets the group
    // write but not read, so joining that group would not help.
    const bool groupMayUse = st.st_gid != 0 && (st.st_mode & S_IRGRP) != 0 && (st.st_mode & S_IWGRP) != 0;
    // The option -a adds the group to those the user has; -G alone would replace them. Groups are
    // taken on at login, hence the advice to log in again.
    if (groupMayUse) {
        return ConnectionFinding{
            Kind::NoPermission,
            QStringLiteral("User %1 may not open %2 (group %3, mode %4); the user's groups: %5. Run sudo usermod -aG "
                           "%3 %1, then log out and in again.")
                .arg(user, path, group, mode, userGroups().join(QStringLiteral(", ")))};
    }
    const QString owner = ownerName(st.st_uid);
    // A member of dialout needs only the rule; anyone else must also join the group, and the last
    // part of the advice is chosen by this.
    const bool inDialout = userGroups().contains(QStringLiteral("dialout"));
    const std::optional<QString> rule = dialoutRule(t.path, st.st_rdev, s.paths.sysRoot);
    if (!rule) {
        return ConnectionFinding{
            Kind::NoPermission,
            QStringLiteral("User %1 may not open %2: it belongs to %3 only (group %4, mode %5). Give it to group "
                           "dialout with a udev rule in /etc/udev/rules.d/99-presvik-serial.rules.")
                .arg(user, path, owner, group, mode)};
    }
    // The rule contains double quotes, so echo gets it in single quotes; dialoutRule has already
    // turned down names that hold a single quote. The closing words get the user name by an arg
    // call of their own before they are put in as %7.
    return ConnectionFinding{
        Kind::NoPermission,
        QStringLiteral(
            "User %1 may not open %2: it belongs to %3 only (group %4, mode %5). Give it to group "
            "dialout with a udev rule: run echo '%6' | sudo tee -a /etc/udev/rules.d/99-presvik-serial.rules, "
            "then sudo udevadm control --reload && sudo udevadm trigger%7.")
            .arg(user, path, owner, group, mode, *rule,
                 inDialout ? QStringLiteral(", then check again")
                           : QStringLiteral(", then sudo usermod -aG dialout %1 and log out and in again").arg(user))};
}

ConnectionFinding vanished(const Target &t) {
    return {Kind::DeviceVanished, QStringLiteral("%1 vanished during the check: the adapter was unplugged or lost its "
                                                 "power. Plug it in and check again.")
                                      .arg(t.subject)};
}

ConnectionFinding answered(const Target &t, const DeviceIdentity &id) {
    // A gauge of unknown type is reported as Answered too, because the connection works; only the
    // text tells that the program cannot use it.
    if (!id.kind) {
        return {Kind::Answered, QStringLiteral("A device answers on %1 with class %2, group %3, firmware %4, which the "
                                               "device type table does not know: the program cannot work with it.")
                                    .arg(t.subject)
                                    .arg(id.deviceClass())
                                    .arg(id.deviceGroup())
                                    .arg(id.firmwareText())};
    }
    return {Kind::Answered,
            QStringLiteral("The gauge answers on %1: %2, device type %3 (class %4, group %5, firmware %6).")
                .arg(t.subject, id.kind->label)
                .arg(id.kind->deviceType)
                .arg(id.deviceClass())
                .arg(id.deviceGroup())
                .arg(id.firmwareText())};
}

// How far one exchange got: the furthest of the attempts tells the most.
int progressOf(const ExchangeRecord &r) {
    // Bytes of an answer count most, whatever became of the echo. The numbers are an order as well
    // as the cases of the switch in failedExchange, so both must change together.
    if (!r.answer.empty()) {
        return 4;
    }
    switch (r.echo) {
        case EchoVerdict::Complete:
            return 3;
        case EchoVerdict::Partial:
        case EchoVerdict::Garbled:
            return 2;
        case EchoVerdict::Missing:
            return 1;
        // An echo that was not read ranks lowest and ends in the text about a failed port.
        case EchoVerdict::NotRead:
            break;
    }
    return 0;
}

ConnectionFinding failedExchange(const Target &t, const std::vector<ExchangeRecord> &records) {
    // Without this return max_element would give the end of an empty list, and reading through it
    // would be undefined.
    if (records.empty()) {
        return {Kind::PortFailed,
                QStringLiteral("%1 opened, but no request could be sent: check again.").arg(t.subject)};
    }
    // Of equal attempts the first is taken: progress 1, 3, 3 selects the second record. The
    // request, answer and result in the text then all come from that one exchange.
    const ExchangeRecord &r = *std::max_element(
        records.begin(), records.end(), [](const auto &a, const auto &b) { return progressOf(a) < progressOf(b); });
    const QString sent = bytesText(r.request);
    switch (progressOf(r)) {
        case 4:
            // A result above zero is an exception code, a well-formed reply of the device; with
            // another result the bytes that came are reported as a damaged answer.
            if (r.result > 0) {
                return {Kind::Refused, QStringLiteral("A device at address %1 answered the identification request with "
                                                      "exception code %2 instead of its identity: %3.")
                                           .arg(kDeviceBusAddress)
                                           .arg(r.result)
                                           .arg(kNoGaugeOfThisProgram)};
            }
            return {
                Kind::BadAnswer,
                QStringLiteral("The answer %1 has a wrong CRC or length: %2.").arg(bytesText(r.answer), kLookForNoise)};
        // The echo shows that the request went out and came back through the interface, so the
        // advice turns from the cable to the gauge.
        case 3:
            return {Kind::EchoOnly,
                    QStringLiteral("The request %1 came back as its echo, but no gauge answered at address %2: %3.")
                        .arg(sent)
                        .arg(kDeviceBusAddress)
                        .arg(kWakeTheGauge)};
        case 2:
            return {Kind::BadAnswer, QStringLiteral("The echo of the request %1 came back incomplete or changed: %2.")
                                         .arg(sent, kLookForNoise)};
        case 1:
            return {Kind::NoEcho, QStringLiteral("%1 opens, but the request %2 did not come back as its echo: %3.")
                                      .arg(t.subject, sent, kCheckTheWiring)};
        default:
            break;
    }
    return {Kind::PortFailed, QStringLiteral("%1 failed while the request was sent or read (result %2, %3): %4 and "
                                             "check again.")
                                  .arg(t.subject)
                                  .arg(r.result)
                                  .arg(resultMeaning(r.result), kPlugInAgain)};
}

// Opens the port as a command does and identifies the gauge as a command does.
ConnectionFinding identifyOnPort(const ConnectionCheckSetup &s, const Target &t, bool onDisk) {
    // The resolver passed to the link ignores the COM number and returns this path, so the link
    // opens the very device that was checked before. It holds its own copy.
    const std::string path = t.path;
    BusLink link(
        s.clock, [path](int) { return std::optional<std::string>(path); }, s.lineFactory);
    ExchangeRecorder recorder;
    link.setObserver(&recorder);
    // The link gets a pointer, not a copy, so the stop signal must outlive this call. Without one
    // no interrupt is set here.
    if (s.stop != nullptr) {
        link.setInterruptCheck([stop = s.stop] { return stop->requested(); });
        link.setInterruptSignal(s.stop);
    }
    GaugeSession session(link);
    session.setBluetooth(t.bluetooth);
    // A device named directly has no number; 1 merely fills the argument, as the resolver does not
    // look at it. COM numbers up to 256 fit the 16-bit type.
    if (session.open(static_cast<std::int16_t>(s.device ? 1 : s.port)) != BusCode::Ok) {
        // The device was there when the check began, so a node that is gone now means that it was
        // unplugged in between. A simulated port has no node and is not asked about.
        if (onDisk && isMissing(path)) {
            return vanished(t);
        }
        // Holders are blamed only when they are why the line refused the device.
        if (const OpenFailure &failure = link.openFailure(); failure.held) {
            std::vector<PortHolder> holders;
            // The line knows processes but no lock files, so the last field stays empty and
            // holderText leaves that part out. An empty list still gives a finding, about "another
            // program".
            for (const DeviceHolder &h : failure.holders) {
                holders.push_back({h.pid, QString::fromLocal8Bit(h.name), {}});
            }
            return heldBy(t, holders);
        }
        return {Kind::OpenFailed, QStringLiteral("%1 exists but could not be opened: a program of another user may "
                                                 "have it (sudo fuser -v %2 names it), or it is no serial port.")
                                      .arg(t.subject, QString::fromStdString(path))};
    }
    const Identification id = session.identify();
    session.close();
    if (id.ok()) {
        return answered(t, id.identity);
    }
    // This comes before the records are judged: an adapter pulled out during the exchange may also
    // leave an echo missing, and the user would be sent to check the wiring.
    if (onDisk && isMissing(path)) {
        return vanished(t);
    }
    return failedExchange(t, recorder.records);
}

}  // namespace

std::vector<ConnectionFinding> checkConnection(const ConnectionCheckSetup &s) {
    Target t;
    t.bluetooth = s.bluetooth;
    if (s.device) {
        t.path = *s.device;
        t.subject = QString::fromStdString(t.path);
    } else {
        // Stays empty when the catalog does not list the port. The path then comes from the
        // settings file, and the port kind is unknown, so only the setup's flag can make it
        // Bluetooth.
        std::optional<PortEntry> entry;
        if (s.catalog != nullptr) {
            const std::vector<PortEntry> ports = s.catalog->ports();
            const auto found =
                std::find_if(ports.begin(), ports.end(), [&](const PortEntry &p) { return p.portName == comName(s); });
            if (found != ports.end()) {
                entry = *found;
            }
        }
        // The catalog leaves out a mapping whose device is absent; the settings file still has it.
        const std::optional<std::string> mapped =
            entry ? std::optional<std::string>(entry->path)
                  : (s.settingsFile.empty() ? std::nullopt : settingsFilePortResolver(s.settingsFile)(s.port));
        if (!mapped) {
            // Without a path there is nothing to look at or to open, so the check ends with the
            // two findings that help to map the port.
            return {notMapped(s), stableNames(s)};
        }
        t.path = *mapped;
        t.subject = QStringLiteral("%1 (%2)").arg(comName(s), QString::fromStdString(t.path));
        t.bluetooth = t.bluetooth || (entry && portKindOf(entry->deviceName) == PortKind::Bluetooth);
    }

    // A simulated port has no node, lock files or permissions, so the tests on disk are left out
    // and the check goes straight to identification.
    const bool onDisk = !isSimulatedPath(t.path);
    std::vector<ConnectionFinding> findings;
    if (onDisk) {
        if (isMissing(t.path)) {
            return {missing(s, t), stableNames(s)};
        }
        // A port held by another program refuses even root: a holder comes before any verdict on permissions.
        const LockFileScan locks = scanLockFiles(t.path, s.paths.lockDirs, s.paths.procRoot);
        // A stale lock does not end the check: it is reported, and the tests go on, so several
        // findings may stand before the verdict.
        for (const StaleLockFile &lock : locks.stale) {
            findings.push_back(staleLock(lock));
        }
        if (!locks.holders.empty()) {
            findings.push_back(heldBy(t, locks.holders));
            return findings;
        }
        // Opening would fail without access, so the check stops here with the advice on groups or
        // the udev rule instead of the vaguer text about a failed opening.
        if (std::optional<ConnectionFinding> denied = noPermission(s, t)) {
            findings.push_back(*denied);
            return findings;
        }
    }
    // Adds exactly one finding, whether the gauge answers, the port does not open or the exchange
    // fails.
    findings.push_back(identifyOnPort(s, t, onDisk));
    return findings;
}

QString connectionReportText(const std::vector<ConnectionFinding> &findings) {
    QString report;
    for (const ConnectionFinding &f : findings) {
        // Each line gets its newline, the last one too; no findings give an empty text.
        report += f.text + QChar('\n');
    }
    return report;
}

ExchangeFailureAdvice exchangeFailureAdvice(BusResult code) {
    // The named codes are sorted out first; what remains above zero is an exception code from the
    // gauge, and the rest gets the general text with the meaning of its code.
    switch (code) {
        case BusCode::NoAnswer:
            // The result alone does not tell whether the echo came: the check does.
            return {QStringLiteral("the gauge did not answer"),
                    kWakeTheGauge + QStringLiteral("; when not even the echo comes back, ") + kCheckTheWiring};
        case BusCode::BadAnswer:
            return {QStringLiteral("the answer came garbled"), kLookForNoise};
        case BusCode::PortError:
        case BusCode::WriteFailed:
        case BusCode::ReadFailed:
            return {QStringLiteral("the port failed (%1): the adapter was unplugged or lost its power")
                        .arg(resultMeaning(code)),
                    kPlugInAgain};
        default:
            break;
    }
    if (code > 0) {
        return {QStringLiteral("the gauge answered with exception code %1").arg(code), kNoGaugeOfThisProgram};
    }
    return {QStringLiteral("the exchange failed (%1)").arg(resultMeaning(code)), kPlugInAgain};
}

// Who has a serial device by its lock files. Every file here may vanish while it is read (a process ends, a
// lock is released); such a file simply counts as absent.
#include "gauge/port_holders.h"

#include <QFile>
#include <algorithm>
#include <set>
#include <string>

#include "buslink/device_holders.h"

namespace fs = std::filesystem;

namespace {

// "/dev/pts/3" -> "LCK..pts_3": the name below /dev with its slashes made underscores.
std::string lockFileName(const fs::path &device) {
    std::string name = device.lexically_normal().string();
    if (name.starts_with("/dev/")) {
        name.erase(0, 5);
    }
    std::replace(name.begin(), name.end(), '/', '_');
    return "LCK.." + name;
}

// The device as given and as the links lead to it.
std::set<fs::path> namesOf(const fs::path &device) {
    std::set<fs::path> names{device.lexically_normal()};
    std::error_code ec;
    const fs::path target = fs::canonical(device, ec);
    if (!ec) {
        names.insert(target);
    }
    return names;
}

std::optional<int> pidOfLockFile(const fs::path &file) {
    QFile f(QString::fromStdString(file.string()));
    if (!f.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    bool ok = false;
    const int pid = QString::fromLatin1(f.readLine(64)).trimmed().toInt(&ok);
    return ok && pid > 0 ? std::optional<int>(pid) : std::nullopt;
}

bool isRunning(int pid, const fs::path &procRoot) {
    std::error_code ec;
    return fs::is_directory(procRoot / std::to_string(pid), ec);
}

}  // namespace

LockFileScan scanLockFiles(const fs::path &device, const std::vector<fs::path> &lockDirs, const fs::path &procRoot) {
    std::set<std::string> fileNames;
    for (const fs::path &name : namesOf(device)) {
        fileNames.insert(lockFileName(name));
    }
    LockFileScan scan;
    std::set<fs::path> seen;  // /var/lock is often a link to /run/lock
    for (const fs::path &dir : lockDirs) {
        for (const std::string &name : fileNames) {
            std::error_code ec;
            const fs::path file = fs::canonical(dir / name, ec);
            if (ec || !seen.insert(file).second) {
                continue;
            }
            const std::optional<int> pid = pidOfLockFile(file);
            if (pid && isRunning(*pid, procRoot)) {
                scan.holders.push_back({*pid, QString::fromLocal8Bit(processName(*pid, procRoot)), dir / name});
            } else {
                scan.stale.push_back({dir / name, pid});
            }
        }
    }
    return scan;
}

// Who has a serial device: lock files and the open files of processes. Every file here may vanish while it is
// read (a process ends, a lock is released); such a file simply counts as absent.
#include "gauge/port_holders.h"

#include <QFile>
#include <algorithm>
#include <set>
#include <string>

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

std::optional<int> pidOfDirectory(const fs::path &dir) {
    const std::string name = dir.filename().string();
    if (name.empty() || !std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    bool ok = false;
    const int pid = QString::fromStdString(name).toInt(&ok);
    return ok ? std::optional<int>(pid) : std::nullopt;
}

bool hasOpen(const fs::path &fdDir, const std::set<fs::path> &names) {
    std::error_code ec;
    for (fs::directory_iterator it(fdDir, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code linkError;
        const fs::path target = fs::read_symlink(it->path(), linkError);
        if (!linkError && names.contains(target)) {
            return true;
        }
    }
    return false;
}

}  // namespace

QString processName(int pid, const fs::path &procRoot) {
    QFile comm(QString::fromStdString((procRoot / std::to_string(pid) / "comm").string()));
    if (!comm.open(QIODevice::ReadOnly)) {
        return QString();
    }
    return QString::fromLocal8Bit(comm.readLine(256)).trimmed();
}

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
                scan.holders.push_back({*pid, processName(*pid, procRoot), dir / name});
            } else {
                scan.stale.push_back({dir / name, pid});
            }
        }
    }
    return scan;
}

std::vector<PortHolder> processesHolding(const fs::path &device, const fs::path &procRoot) {
    const std::set<fs::path> names = namesOf(device);
    std::vector<PortHolder> holders;
    std::error_code ec;
    for (fs::directory_iterator it(procRoot, ec), end; !ec && it != end; it.increment(ec)) {
        const std::optional<int> pid = pidOfDirectory(it->path());
        if (pid && hasOpen(it->path() / "fd", names)) {
            holders.push_back({*pid, processName(*pid, procRoot), {}});
        }
    }
    return holders;
}

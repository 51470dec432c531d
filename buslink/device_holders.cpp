// Who else has a serial device open. Every file here may vanish while it is read (a process ends, a file is
// closed); such a file simply counts as absent.
#include "buslink/device_holders.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <fstream>
#include <optional>
#include <sstream>
#include <string_view>

namespace fs = std::filesystem;

namespace {

const fs::path kProcRoot = "/proc";

// A whole decimal number, blanks around it allowed.
std::optional<int> numberOf(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    const auto last = text.find_last_not_of(" \t\n");
    if (first == std::string_view::npos) {
        return std::nullopt;
    }
    text = text.substr(first, last - first + 1);
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size() ? std::optional<int>(value) : std::nullopt;
}

// The number N of /dev/pts/N.
std::optional<int> ptyIndexOf(const fs::path &device) {
    std::error_code ec;
    const fs::path path = fs::canonical(device, ec);
    if (ec || path.parent_path() != "/dev/pts") {
        return std::nullopt;
    }
    return numberOf(path.filename().string());
}

// /dev/ptmx, and /dev/pts/ptmx: the node whose every open makes a new pty master.
bool isPtyMultiplexer(const struct stat &st) {
    return S_ISCHR(st.st_mode) && major(st.st_rdev) == 5 && minor(st.st_rdev) == 2;
}

// The pty a master descriptor belongs to, from its fdinfo; nullopt when the kernel does not tell.
std::optional<int> ptyIndexOfMaster(const fs::path &fdInfo) {
    std::ifstream info(fdInfo);
    for (std::string line; std::getline(info, line);) {
        if (line.starts_with("tty-index:")) {
            return numberOf(std::string_view(line).substr(10));
        }
    }
    return std::nullopt;
}

struct OpenFiles {
    bool device = false;     // the device itself, under any name
    bool ptyMaster = false;  // the other end of the device's pty
};

OpenFiles openFilesOf(const fs::path &processDir, dev_t device, std::optional<int> ptyIndex) {
    OpenFiles found;
    std::error_code ec;
    for (fs::directory_iterator it(processDir / "fd", ec), end; !ec && it != end; it.increment(ec)) {
        // Only device nodes are looked at: a stat of any other file could wait on a slow file system.
        std::error_code linkError;
        const std::string target = fs::read_symlink(it->path(), linkError).string();
        struct stat st {};
        if (linkError || !target.starts_with("/dev/") || ::stat(it->path().c_str(), &st) != 0 || !S_ISCHR(st.st_mode)) {
            continue;
        }
        if (st.st_rdev == device) {
            found.device = true;
        } else if (ptyIndex && isPtyMultiplexer(st)) {
            // A kernel that does not name the pty: any master counts, so that a gauge is never taken for a holder.
            const std::optional<int> index = ptyIndexOfMaster(processDir / "fdinfo" / it->path().filename());
            found.ptyMaster = found.ptyMaster || !index || *index == *ptyIndex;
        }
    }
    return found;
}

}  // namespace

std::string processName(int pid, const fs::path &procRoot) {
    std::ifstream comm(procRoot / std::to_string(pid) / "comm");
    std::string name;
    std::getline(comm, name);
    return name;
}

std::vector<DeviceHolder> otherProcessesHolding(const fs::path &device) {
    struct stat st {};
    if (::stat(device.c_str(), &st) != 0 || !S_ISCHR(st.st_mode)) {
        return {};
    }
    const std::optional<int> ptyIndex = ptyIndexOf(device);
    const int self = static_cast<int>(::getpid());
    std::vector<DeviceHolder> holders;
    std::error_code ec;
    for (fs::directory_iterator it(kProcRoot, ec), end; !ec && it != end; it.increment(ec)) {
        const std::optional<int> pid = numberOf(it->path().filename().string());
        if (!pid || *pid == self) {
            continue;
        }
        const OpenFiles files = openFilesOf(it->path(), st.st_rdev, ptyIndex);
        if (files.device && !files.ptyMaster) {
            holders.push_back({*pid, processName(*pid)});
        }
    }
    return holders;
}

std::vector<DeviceHolder> flockHolders(const fs::path &device) {
    struct stat st {};
    if (::stat(device.c_str(), &st) != 0) {
        return {};
    }
    std::vector<DeviceHolder> holders;
    std::ifstream locks(kProcRoot / "locks");
    // "1: FLOCK  ADVISORY  WRITE 4711 00:1b:3 0 EOF": the lock, its process and the node as major:minor:inode
    // of its file system. A lock still waited for has "->" before its kind and holds nothing.
    for (std::string line; std::getline(locks, line);) {
        std::istringstream fields(line);
        std::string number, kind, mode, access, node;
        int pid = 0;
        fields >> number >> kind >> mode >> access >> pid >> node;
        unsigned int devMajor = 0;
        unsigned int devMinor = 0;
        unsigned long long inode = 0;
        if (kind == "FLOCK" && std::sscanf(node.c_str(), "%x:%x:%llu", &devMajor, &devMinor, &inode) == 3 &&
            makedev(devMajor, devMinor) == st.st_dev && inode == st.st_ino) {
            holders.push_back({pid, processName(pid)});
        }
    }
    return holders;
}

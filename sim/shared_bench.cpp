#include "sim/shared_bench.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <ostream>
#include <utility>

namespace {

constexpr std::string_view kFormatLine = "presvik-bench 1";
constexpr std::size_t kLongestName = 64;
constexpr std::size_t kLargestFile = 4096;
constexpr double kLowestSetPoint = -1.0;
constexpr double kHighestSetPoint = 10000.0;
// A stored time further ahead of the clock than this comes from before a restart of the machine; a smaller lead is
// that of a process which took its turn after this one read the clock.
constexpr std::int64_t kRestartLeadMs = 60'000;

// A file descriptor closed, and so unlocked, when it goes out of scope.
class OpenFile {
public:
    explicit OpenFile(int fd) : fd_(fd) {}
    ~OpenFile() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    OpenFile(OpenFile &&other) noexcept : fd_(other.release()) {}
    OpenFile(const OpenFile &) = delete;
    OpenFile &operator=(const OpenFile &) = delete;
    int fd() const { return fd_; }
    bool isOpen() const { return fd_ >= 0; }
    int release() { return std::exchange(fd_, -1); }

private:
    int fd_;
};

bool fail(std::string *error, std::string message) {
    if (error != nullptr) {
        *error = std::move(message);
    }
    return false;
}

std::string systemError(const std::string &what, const std::string &path) {
    return "cannot " + what + " " + path + ": " + std::strerror(errno);
}

std::string unknownBench(const std::string &name) {
    return "no simulated bench named " + name + "; start one with presvik-gauge --type N --bench " + name;
}

std::string endedBench(const std::string &name) {
    return "the simulated bench " + name + " has no gauges: its presvik-gauge processes have ended";
}

std::string benchPath(const std::string &name) {
    return benchDirectory() + "/" + name;
}

std::string membersPath(const std::string &name) {
    return benchPath(name) + ".members";
}

std::string lockPath(const std::string &benchFile) {
    return benchFile + ".lock";
}

// The directory must be the user's own and closed to others: the /tmp fallback is open to everyone, and a
// directory planted there by someone else would let them feed or watch the benches.
std::optional<std::string> directoryProblem(const std::string &directory) {
    struct stat st {};
    if (::lstat(directory.c_str(), &st) != 0) {
        return systemError("use the bench directory", directory);
    }
    if (S_ISLNK(st.st_mode)) {
        return "the bench directory " + directory + " is a symbolic link; refusing it";
    }
    if (!S_ISDIR(st.st_mode)) {
        return "the bench directory " + directory + " is not a directory";
    }
    if (st.st_uid != ::geteuid()) {
        return "the bench directory " + directory + " belongs to another user; refusing it";
    }
    if ((st.st_mode & 077) != 0) {
        char mode[8];
        std::snprintf(mode, sizeof mode, "%03o", static_cast<unsigned>(st.st_mode & 0777));
        return "the bench directory " + directory + " is open to other users (mode " + mode +
               "); refusing it, it must be 700";
    }
    return std::nullopt;
}

// What a bench file holds.
struct StoredBench {
    PressureBenchSettings settings;
    PressureBenchState state;
};

// The shortest text that reads back as the same number, with a decimal point whatever the locale.
std::string number(double value) {
    char text[32];
    const auto [end, ec] = std::to_chars(text, text + sizeof text, value);
    return std::string(text, end);
}

std::string formatBench(const PressureBenchSettings &settings, const PressureBenchState &state) {
    std::string text(kFormatLine);
    text += "\ntime_constant_s=" + number(settings.timeConstantS);
    text += "\nnoise_bar=" + number(settings.noiseBar);
    text += "\nleak_bar_per_min=" + number(settings.leakBarPerMin);
    text += "\nambient_c=" + number(settings.ambientC);
    text += "\ndrift_c_per_hour=" + number(settings.driftCPerHour);
    text += "\nstart_ms=" + std::to_string(state.startMs);
    text += "\nnow_ms=" + std::to_string(state.nowMs);
    text += "\nset_point_bar=" + number(state.setPoint);
    text += std::string("\nsource=") + (state.open ? "open" : "closed");
    text += "\npressure_bar=" + number(state.pressure);
    text += "\nripple_bar=" + number(state.ripple);
    text += std::string("\ndirection=") + (state.direction == PressureDirection::Rising ? "rising" : "falling");
    text += "\n";
    return text;
}

// Takes the values of a bench file one key after another, each required once.
class FieldReader {
public:
    FieldReader(std::map<std::string, std::string, std::less<>> values, std::string *error)
        : values_(std::move(values)), error_(error) {}

    bool number(std::string_view key, double &out, bool mayBeNegative = true) {
        const std::string *text = take(key);
        if (text == nullptr) {
            return false;
        }
        const auto [end, ec] = std::from_chars(text->data(), text->data() + text->size(), out);
        if (ec != std::errc{} || end != text->data() + text->size() || !std::isfinite(out)) {
            return fail(error_, "'" + *text + "' for " + std::string(key) + " is not a number");
        }
        if (!mayBeNegative && out < 0.0) {
            return fail(error_, std::string(key) + " is negative");
        }
        return true;
    }

    // Times are never negative, so that their differences cannot overflow.
    bool time(std::string_view key, std::int64_t &out) {
        const std::string *text = take(key);
        if (text == nullptr) {
            return false;
        }
        const auto [end, ec] = std::from_chars(text->data(), text->data() + text->size(), out);
        if (ec != std::errc{} || end != text->data() + text->size()) {
            return fail(error_, "'" + *text + "' for " + std::string(key) + " is not a whole number");
        }
        if (out < 0) {
            return fail(error_, std::string(key) + " is negative");
        }
        return true;
    }

    // out is true for the first word, false for the second.
    bool choice(std::string_view key, std::string_view first, std::string_view second, bool &out) {
        const std::string *text = take(key);
        if (text == nullptr) {
            return false;
        }
        if (*text != first && *text != second) {
            return fail(error_, "'" + *text + "' for " + std::string(key) + " is neither " + std::string(first) +
                                    " nor " + std::string(second));
        }
        out = *text == first;
        return true;
    }

    bool noneLeft() { return values_.empty() || fail(error_, "unknown key '" + values_.begin()->first + "'"); }

private:
    const std::string *take(std::string_view key) {
        const auto found = values_.find(key);
        if (found == values_.end()) {
            fail(error_, "no " + std::string(key));
            return nullptr;
        }
        taken_ = std::move(found->second);
        values_.erase(found);
        return &taken_;
    }

    std::map<std::string, std::string, std::less<>> values_;
    std::string *error_;
    std::string taken_;
};

std::optional<StoredBench> parseBench(std::string_view text, std::string *error) {
    const auto firstEnd = text.find('\n');
    if (text.substr(0, firstEnd) != kFormatLine) {
        fail(error, "it does not begin with the line '" + std::string(kFormatLine) + "'");
        return std::nullopt;
    }
    std::map<std::string, std::string, std::less<>> values;
    std::size_t lineNumber = 1;
    for (std::size_t start = firstEnd; start != std::string_view::npos && start + 1 < text.size();) {
        ++lineNumber;
        const auto end = text.find('\n', start + 1);
        const std::string_view line = text.substr(start + 1, end == std::string_view::npos ? end : end - start - 1);
        const auto equals = line.find('=');
        if (equals == std::string_view::npos || equals == 0) {
            fail(error, "line " + std::to_string(lineNumber) + " is not key=value");
            return std::nullopt;
        }
        if (!values.emplace(std::string(line.substr(0, equals)), std::string(line.substr(equals + 1))).second) {
            fail(error, "'" + std::string(line.substr(0, equals)) + "' is given twice");
            return std::nullopt;
        }
        start = end;
    }
    StoredBench bench;
    PressureBenchSettings &s = bench.settings;
    PressureBenchState &st = bench.state;
    bool rising = true;
    FieldReader read(std::move(values), error);
    const bool complete =
        read.number("time_constant_s", s.timeConstantS, false) && read.number("noise_bar", s.noiseBar, false) &&
        read.number("leak_bar_per_min", s.leakBarPerMin, false) && read.number("ambient_c", s.ambientC) &&
        read.number("drift_c_per_hour", s.driftCPerHour) && read.time("start_ms", st.startMs) &&
        read.time("now_ms", st.nowMs) && read.number("set_point_bar", st.setPoint) &&
        read.choice("source", "open", "closed", st.open) && read.number("pressure_bar", st.pressure) &&
        read.number("ripple_bar", st.ripple) && read.choice("direction", "rising", "falling", rising) &&
        read.noneLeft();
    if (!complete) {
        return std::nullopt;
    }
    if (st.startMs > st.nowMs) {
        fail(error, "start_ms is later than now_ms");
        return std::nullopt;
    }
    st.direction = rising ? PressureDirection::Rising : PressureDirection::Falling;
    return bench;
}

std::optional<StoredBench> readBench(const std::string &path, std::string *error) {
    const OpenFile file(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!file.isOpen()) {
        fail(error, systemError("open the bench file", path));
        return std::nullopt;
    }
    std::string text;
    char buffer[1024];
    while (text.size() <= kLargestFile) {
        const ssize_t n = ::read(file.fd(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            fail(error, systemError("read the bench file", path));
            return std::nullopt;
        }
        if (n == 0) {
            std::string why;
            std::optional<StoredBench> stored = parseBench(text, &why);
            if (!stored) {
                fail(error, "the bench file " + path + " is damaged: " + why);
            }
            return stored;
        }
        text.append(buffer, static_cast<std::size_t>(n));
    }
    fail(error, "the bench file " + path + " is damaged: it is larger than a bench file can be");
    return std::nullopt;
}

bool writeAll(int fd, const std::string &path, const std::string &text, std::string *error) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return fail(error, systemError("write the bench file", path));
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// Replaces the bench file whole: written aside and renamed over it, so that a reader finds the old bench or the
// new one, and a writer that dies or runs out of room leaves the old one. Only the holder of the bench's lock
// writes, so one name aside serves; what a killed writer left there is removed first.
bool writeBench(const std::string &path, const PressureBenchSettings &settings, const PressureBenchState &state,
                std::string *error) {
    const std::string aside = path + ".new";
    ::unlink(aside.c_str());
    OpenFile file(::open(aside.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!file.isOpen()) {
        return fail(error, systemError("write the bench file", aside));
    }
    bool written = writeAll(file.fd(), aside, formatBench(settings, state), error);
    if (::close(file.release()) != 0 && written) {
        written = fail(error, systemError("write the bench file", aside));
    }
    if (written && ::rename(aside.c_str(), path.c_str()) != 0) {
        written = fail(error, systemError("replace the bench file", path));
    }
    if (!written) {
        ::unlink(aside.c_str());
    }
    return written;
}

// The bench's lock, taken exclusively: every turn on the bench holds it, readers too. A file of its own, since
// the bench file is replaced at each turn.
OpenFile lockBench(const std::string &benchFile, std::string *error) {
    const std::string path = lockPath(benchFile);
    OpenFile lock(::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!lock.isOpen()) {
        fail(error, systemError("open the bench lock", path));
        return OpenFile(-1);
    }
    while (::flock(lock.fd(), LOCK_EX) != 0) {
        if (errno != EINTR) {
            fail(error, systemError("lock the bench", path));
            return OpenFile(-1);
        }
    }
    return lock;
}

// One turn on the bench whose lock the caller holds: the bench moved on to ms, changed, and written back.
std::optional<PressureBench> takeTurn(const std::string &path, std::int64_t ms,
                                      const std::function<void(PressureBench &)> &change, std::string *error) {
    std::optional<StoredBench> stored = readBench(path, error);
    if (!stored) {
        return std::nullopt;
    }
    PressureBenchState &state = stored->state;
    if (state.nowMs - ms > kRestartLeadMs) {
        // The machine restarted and its clock began again: the bench goes on from here, its temperature drift too
        // (as far back as the new clock reaches), rather than standing still until the clock catches up.
        state.startMs = std::max<std::int64_t>(0, ms - (state.nowMs - state.startMs));
        state.nowMs = ms;
    }
    // Another process took its turn between this one's reading the clock and getting the lock: the bench as that
    // turn left it, not the same time run twice.
    ms = std::max(ms, state.nowMs);
    // The ripple's noise starts afresh at each turn: a seed of the turn's time keeps it from repeating one value.
    stored->settings.seed = static_cast<std::uint32_t>(ms) ^ static_cast<std::uint32_t>(ms >> 32);
    PressureBench bench(stored->settings, state);
    bench.advanceTo(ms);
    change(bench);
    if (!writeBench(path, bench.settings(), bench.state(), error)) {
        return std::nullopt;
    }
    return bench;
}

// The lock of a bench some gauge process stands on, held; else the reason.
OpenFile lockLiveBench(const std::string &name, std::string *error) {
    if (const std::optional<std::string> problem = benchNameProblem(name)) {
        fail(error, *problem);
        return OpenFile(-1);
    }
    const std::string directory = benchDirectory();
    struct stat st {};
    if (::lstat(directory.c_str(), &st) != 0 && errno == ENOENT) {
        fail(error, unknownBench(name));
        return OpenFile(-1);
    }
    if (const std::optional<std::string> problem = directoryProblem(directory)) {
        fail(error, *problem);
        return OpenFile(-1);
    }
    const std::string path = benchPath(name);
    if (::lstat(path.c_str(), &st) != 0) {
        fail(error, errno == ENOENT ? unknownBench(name) : systemError("open the bench file", path));
        return OpenFile(-1);
    }
    OpenFile lock = lockBench(path, error);
    if (!lock.isOpen()) {
        return OpenFile(-1);
    }
    // Gauge processes hold the members file shared: when it can be taken whole, none is left. Under the bench's
    // lock, as a gauge joins, so that the bench is never seen between a gauge's start and its membership.
    const OpenFile members(::open(membersPath(name).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!members.isOpen() || ::flock(members.fd(), LOCK_EX | LOCK_NB) == 0) {
        fail(error, endedBench(name));
        return OpenFile(-1);
    }
    return lock;
}

std::optional<PressureBench> changeLiveBench(const std::string &name, std::int64_t ms,
                                             const std::function<void(PressureBench &)> &change, std::string *error) {
    const OpenFile lock = lockLiveBench(name, error);
    if (!lock.isOpen()) {
        return std::nullopt;
    }
    return takeTurn(benchPath(name), ms, change, error);
}

}  // namespace

std::int64_t steadyClockMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

std::string benchDirectory() {
    const char *runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime != nullptr && *runtime != '\0') {
        return std::string(runtime) + "/presvik-benches";
    }
    return "/tmp/presvik-benches-" + std::to_string(::geteuid());
}

std::optional<std::string> benchNameProblem(std::string_view name) {
    const auto allowed = [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
    };
    if (name.empty() || name.size() > kLongestName) {
        return "a bench name has 1 to 64 characters, '" + std::string(name) + "' has " + std::to_string(name.size());
    }
    for (const char c : name) {
        if (!allowed(c)) {
            return "a bench name has only letters, digits, _ and -, not '" + std::string(name) + "'";
        }
    }
    return std::nullopt;
}

std::optional<std::string> setPointProblem(double bar) {
    if (!std::isfinite(bar) || bar < kLowestSetPoint || bar > kHighestSetPoint) {
        return "a set-point is -1 (vacuum) to 10000 bar, not " + number(bar);
    }
    return std::nullopt;
}

std::optional<std::string> leakProblem(double barPerMinute) {
    if (!std::isfinite(barPerMinute) || barPerMinute < 0.0) {
        return "a leak is 0 or more bar per minute, not " + number(barPerMinute);
    }
    return std::nullopt;
}

std::unique_ptr<SharedBench> SharedBench::join(const std::string &name, const PressureBenchSettings &settings,
                                               std::int64_t ms, std::string *error, std::ostream &problems) {
    if (const std::optional<std::string> problem = benchNameProblem(name)) {
        fail(error, *problem);
        return nullptr;
    }
    const std::string directory = benchDirectory();
    if (::mkdir(directory.c_str(), 0700) != 0 && errno != EEXIST) {
        fail(error, systemError("create the bench directory", directory));
        return nullptr;
    }
    if (const std::optional<std::string> problem = directoryProblem(directory)) {
        fail(error, *problem);
        return nullptr;
    }
    // Under the bench's lock, so that no other process sees the bench between this one's test of the members
    // and its membership.
    const std::string path = benchPath(name);
    const OpenFile lock = lockBench(path, error);
    if (!lock.isOpen()) {
        return nullptr;
    }
    const std::string membersFile = membersPath(name);
    OpenFile members(::open(membersFile.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!members.isOpen()) {
        fail(error, systemError("open", membersFile));
        return nullptr;
    }
    // Taken whole, the members file tells that no gauge stands on the bench: it starts afresh with this process's
    // settings, whatever its file held, a bench long ended or a damaged one.
    const bool alone = ::flock(members.fd(), LOCK_EX | LOCK_NB) == 0;
    if (!alone && errno != EWOULDBLOCK) {
        fail(error, systemError("lock", membersFile));
        return nullptr;
    }
    std::optional<PressureBench> first;
    if (alone) {
        first.emplace(settings, ms);
        if (!writeBench(path, first->settings(), first->state(), error)) {
            return nullptr;
        }
    } else {
        first = takeTurn(
            path, ms, [](PressureBench &) {}, error);
        if (!first) {
            return nullptr;
        }
    }
    while (::flock(members.fd(), LOCK_SH) != 0) {
        if (errno != EINTR) {
            fail(error, systemError("lock", membersFile));
            return nullptr;
        }
    }
    std::unique_ptr<SharedBench> joined(
        new SharedBench(path, members.release(), first->settings().timeConstantS, problems));
    joined->lastGood_ = first->reading();
    return joined;
}

SharedBench::SharedBench(std::string path, int membersFd, double lagS, std::ostream &problems)
    : path_(std::move(path)), membersFd_(membersFd), lagS_(lagS), problems_(problems) {}

SharedBench::~SharedBench() {
    ::close(membersFd_);
}

BenchReading SharedBench::readAt(std::int64_t ms) {
    std::string error;
    std::optional<PressureBench> now;
    const OpenFile lock = lockBench(path_, &error);
    if (lock.isOpen()) {
        now = takeTurn(
            path_, ms, [](PressureBench &) {}, &error);
    }
    if (now) {
        lastGood_ = now->reading();
        reported_.clear();
    } else if (error != reported_) {
        problems_ << "presvik-gauge: " << error << "; the gauge goes on showing its last reading" << std::endl;
        reported_ = error;
    }
    return lastGood_;
}

std::optional<BenchStatus> showBench(const std::string &name, std::int64_t ms, std::string *error) {
    const std::optional<PressureBench> bench = changeLiveBench(
        name, ms, [](PressureBench &) {}, error);
    if (!bench) {
        return std::nullopt;
    }
    return BenchStatus{bench->setPoint(), bench->open(), bench->settings().leakBarPerMin, bench->truePressure(),
                       bench->temperature()};
}

bool setBenchSetPoint(const std::string &name, std::int64_t ms, double bar, std::string *error) {
    if (const std::optional<std::string> problem = setPointProblem(bar)) {
        return fail(error, *problem);
    }
    return changeLiveBench(
               name, ms, [bar](PressureBench &bench) { bench.setSetPoint(bar); }, error)
        .has_value();
}

bool closeBenchWithLeak(const std::string &name, std::int64_t ms, double barPerMinute, std::string *error) {
    if (const std::optional<std::string> problem = leakProblem(barPerMinute)) {
        return fail(error, *problem);
    }
    const auto close = [barPerMinute](PressureBench &bench) {
        bench.setLeak(barPerMinute);
        bench.close();
    };
    return changeLiveBench(name, ms, close, error).has_value();
}

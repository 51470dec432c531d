#include "ini_file.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <fstream>
#include <system_error>
#include <unordered_set>
#include <utility>

#if defined(__unix__)
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace {

constexpr bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

std::string_view trimmed(std::string_view text) {
    std::size_t begin = 0;
    while (begin < text.size() && isBlank(text[begin]))
        ++begin;
    std::size_t end = text.size();
    while (end > begin && isBlank(text[end - 1]))
        --end;
    return text.substr(begin, end - begin);
}

// Only ASCII letters fold: bytes above 0x7F are Windows-1252 and compare as they are.
constexpr char asciiLower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](char x, char y) { return asciiLower(x) == asciiLower(y); });
}

std::string folded(std::string_view text) {
    std::string result(text);
    std::transform(result.begin(), result.end(), result.begin(), asciiLower);
    return result;
}

// A CR or LF written into a line would start a new line when the file is read again, which would let a value
// inject keys or sections; each one becomes a blank instead.
std::string withoutLineBreaks(std::string_view text) {
    const auto isLineBreak = [](char c) { return c == '\r' || c == '\n'; };
    std::string result(text);
    std::replace_if(result.begin(), result.end(), isLineBreak, ' ');
    return result;
}

// Names are looked up and written as the reader will see them: on one line and trimmed.
std::string normalisedName(std::string_view name) {
    return std::string(trimmed(withoutLineBreaks(name)));
}

constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";

enum class ReadResult { Read, Missing, Unreadable };

ReadResult readWholeFile(const fs::path &path, std::string &bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in.is_open()) {
        std::error_code ec;
        return fs::status(path, ec).type() == fs::file_type::not_found ? ReadResult::Missing : ReadResult::Unreadable;
    }
    char buffer[64 * 1024];
    while (in) {
        in.read(buffer, sizeof buffer);
        bytes.append(buffer, static_cast<std::size_t>(in.gcount()));
    }
    // A read error (a folder, a device gone away) sets badbit; the end of the file only sets eof and fail.
    return in.bad() ? ReadResult::Unreadable : ReadResult::Read;
}

// The file a save replaces: a symbolic link is followed to the file it names, which may not exist yet.
// nullopt for a chain of links that does not end.
std::optional<fs::path> fileBehindLinks(const fs::path &path) {
    fs::path target = path;
    for (int depth = 0; depth < 40; ++depth) {
        std::error_code ec;
        if (!fs::is_symlink(fs::symlink_status(target, ec)))
            return target;
        const fs::path link = fs::read_symlink(target, ec);
        if (ec)
            return std::nullopt;
        target = link.is_absolute() ? link : target.parent_path() / link;
    }
    return std::nullopt;
}

enum class CreateResult { Written, NameTaken, Failed };

#if defined(__unix__)
bool writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

// Creates the file exclusively, writes the bytes and makes them durable before a rename publishes them.
CreateResult writeNewFile(const fs::path &file, std::string_view bytes, bool &created) {
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0)
        return errno == EEXIST ? CreateResult::NameTaken : CreateResult::Failed;
    created = true;
    bool ok = writeAll(fd, bytes) && ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    return ok ? CreateResult::Written : CreateResult::Failed;
}

// An unnamed file in the folder, written and made durable: a save killed now leaves nothing behind.
// -1 where the file system offers no unnamed files or the write fails.
int writeUnnamedFile(const fs::path &folder, std::string_view bytes) {
#if defined(O_TMPFILE)
    const int fd = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (fd < 0)
        return -1;
    if (writeAll(fd, bytes) && ::fsync(fd) == 0)
        return fd;
    ::close(fd);
#else
    (void)folder;
    (void)bytes;
#endif
    return -1;
}

// Gives an unnamed file a name; the name is in place only for the moment until the rename.
CreateResult linkUnnamedFile(int fd, const fs::path &file) {
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, file.c_str(), AT_SYMLINK_FOLLOW) == 0)
        return CreateResult::Written;
    return errno == EEXIST ? CreateResult::NameTaken : CreateResult::Failed;
}

unsigned long processTag() {
    return static_cast<unsigned long>(::getpid());
}

// Whether the user may replace the file; a file that does not exist yet may be created.
bool mayReplace(const fs::path &target) {
    struct stat info {};
    if (::lstat(target.c_str(), &info) != 0)
        return errno == ENOENT;
    return ::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) == 0;
}

// Temporary files "<name>.tmp<pid>-<n>" of processes that no longer run: what a save killed in the middle
// (a crash, a power cut) left behind.
void removeStaleTemporaries(const fs::path &target) {
    const std::string prefix = target.filename().string() + ".tmp";
    const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
    std::error_code ec;
    for (fs::directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec), end; !ec && it != end;
         it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0)
            continue;
        const std::string_view tag = std::string_view(name).substr(prefix.size());
        const std::size_t dash = tag.find('-');
        const auto allDigits = [](std::string_view text) {
            return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
        };
        if (dash == std::string_view::npos || !allDigits(tag.substr(0, dash)) || !allDigits(tag.substr(dash + 1)))
            continue;
        const std::string_view pidText = tag.substr(0, dash);
        pid_t pid = 0;
        const auto parsed = std::from_chars(pidText.data(), pidText.data() + pidText.size(), pid);
        if (parsed.ec != std::errc{} || pid <= 0 || pid == ::getpid())
            continue;
        if (::kill(pid, 0) != 0 && errno == ESRCH) {
            std::error_code ignored;
            fs::remove(it->path(), ignored);
        }
    }
}
#else
CreateResult writeNewFile(const fs::path &file, std::string_view bytes, bool &created) {
    // No exclusive creation here; the name carries a tag and a counter, so a clash means another writer.
    std::error_code ec;
    if (fs::exists(file, ec) || ec)
        return ec ? CreateResult::Failed : CreateResult::NameTaken;
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    if (!out.is_open())
        return CreateResult::Failed;
    created = true;
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.flush();
    out.close();
    return out.fail() ? CreateResult::Failed : CreateResult::Written;
}

unsigned long processTag() {
    return static_cast<unsigned long>(std::chrono::steady_clock::now().time_since_epoch().count());
}

bool mayReplace(const fs::path &target) {
    std::error_code ec;
    const fs::file_status status = fs::status(target, ec);
    if (status.type() == fs::file_type::not_found)
        return true;
    return !ec && (status.permissions() & fs::perms::owner_write) != fs::perms::none;
}

void removeStaleTemporaries(const fs::path &) {}
#endif

fs::path temporaryPathFor(const fs::path &target) {
    static std::atomic<unsigned long> counter{0};
    fs::path result = target;  // += appends to the file name, so the file stays in the target's folder
    result += ".tmp" + std::to_string(processTag()) + "-" + std::to_string(counter.fetch_add(1));
    return result;
}

}  // namespace

IniFile::Line IniFile::makeLine(std::string text) {
    Line line;
    line.text = std::move(text);
    const std::string_view view(line.text);
    const auto setName = [&](std::string_view name, LineKind kind) {
        line.kind = kind;
        line.nameBegin = static_cast<std::size_t>(name.data() - view.data());
        line.nameSize = name.size();
    };

    const std::string_view content = trimmed(view);
    if (content.empty())
        return line;
    if (content.front() == ';') {
        line.kind = LineKind::Comment;
        return line;
    }
    if (content.front() == '[') {
        const std::string_view rest = content.substr(1);
        setName(trimmed(rest.substr(0, rest.find(']'))), LineKind::Section);
        return line;
    }
    const std::size_t equals = view.find('=');
    if (equals != std::string_view::npos) {
        const std::string_view name = trimmed(view.substr(0, equals));
        if (!name.empty())
            setName(name, LineKind::Key);
    }
    return line;
}

IniFile IniFile::fromBytes(std::string_view bytes) {
    IniFile file;
    if (bytes.substr(0, kUtf8ByteOrderMark.size()) == kUtf8ByteOrderMark) {
        file.byteOrderMark_ = true;
        bytes.remove_prefix(kUtf8ByteOrderMark.size());
    }
    std::size_t begin = 0;
    while (begin < bytes.size()) {
        const std::size_t end = bytes.find_first_of("\r\n", begin);
        if (end == std::string_view::npos) {
            file.lines_.push_back(makeLine(std::string(bytes.substr(begin))));
            break;
        }
        file.lines_.push_back(makeLine(std::string(bytes.substr(begin, end - begin))));
        begin = end + 1;
        if (bytes[end] == '\r' && begin < bytes.size() && bytes[begin] == '\n')
            ++begin;
    }
    return file;
}

std::optional<IniFile> IniFile::load(const fs::path &path) noexcept {
    try {
        std::string bytes;
        if (readWholeFile(path, bytes) != ReadResult::Read)
            return std::nullopt;
        return fromBytes(bytes);
    } catch (...) {
        return std::nullopt;
    }
}

std::optional<IniFile> IniFile::loadForUpdate(const fs::path &path) noexcept {
    try {
        std::string bytes;
        switch (readWholeFile(path, bytes)) {
            case ReadResult::Read:
                return fromBytes(bytes);
            case ReadResult::Missing:
                return IniFile();
            case ReadResult::Unreadable:
                break;
        }
        return std::nullopt;
    } catch (...) {
        return std::nullopt;
    }
}

std::optional<std::size_t> IniFile::findSection(std::string_view name) const {
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        if (lines_[i].kind == LineKind::Section && equalsIgnoringCase(lines_[i].name(), name))
            return i;
    }
    return std::nullopt;
}

std::optional<std::size_t> IniFile::findKey(std::size_t header, std::string_view name) const {
    for (std::size_t i = header + 1; i < lines_.size() && lines_[i].kind != LineKind::Section; ++i) {
        if (lines_[i].kind == LineKind::Key && equalsIgnoringCase(lines_[i].name(), name))
            return i;
    }
    return std::nullopt;
}

std::optional<std::string> IniFile::value(std::string_view section, std::string_view key) const {
    const std::string keyName = normalisedName(key);
    if (keyName.empty())
        return std::nullopt;
    const auto header = findSection(normalisedName(section));
    if (!header)
        return std::nullopt;
    const auto index = findKey(*header, keyName);
    if (!index)
        return std::nullopt;

    const Line &line = lines_[*index];
    const std::string_view text(line.text);
    std::string_view result = trimmed(text.substr(text.find('=', line.nameBegin + line.nameSize) + 1));
    if (result.size() >= 2 && (result.front() == '"' || result.front() == '\'') && result.back() == result.front())
        result = result.substr(1, result.size() - 2);
    return std::string(result.substr(0, maxValueSize));
}

std::string IniFile::readString(std::string_view section, std::string_view key, std::string_view fallback) const {
    if (auto found = value(section, key))
        return std::move(*found);
    return std::string(fallback);
}

std::vector<std::string> IniFile::keys(std::string_view section) const {
    std::vector<std::string> result;
    const auto header = findSection(normalisedName(section));
    if (!header)
        return result;
    std::unordered_set<std::string> seen;  // a set, so that sections with many keys stay linear
    for (std::size_t i = *header + 1; i < lines_.size() && lines_[i].kind != LineKind::Section; ++i) {
        if (lines_[i].kind == LineKind::Key && seen.insert(folded(lines_[i].name())).second)
            result.emplace_back(lines_[i].name());
    }
    return result;
}

void IniFile::writeString(std::string_view section, std::string_view key, std::string_view value) {
    const std::string keyName = normalisedName(key);
    if (keyName.empty())
        return;
    const std::string sectionName = normalisedName(section);
    const std::string text = withoutLineBreaks(value);

    const auto header = findSection(sectionName);
    if (!header) {
        if (!lines_.empty() && !trimmed(lines_.back().text).empty())
            lines_.push_back(makeLine(std::string()));
        lines_.push_back(makeLine("[" + sectionName + "]"));
        lines_.push_back(makeLine(keyName + "=" + text));
        return;
    }

    std::size_t insertAt = *header + 1;
    for (std::size_t i = *header + 1; i < lines_.size() && lines_[i].kind != LineKind::Section; ++i) {
        if (lines_[i].kind != LineKind::Key)
            continue;
        if (equalsIgnoringCase(lines_[i].name(), keyName)) {
            lines_[i] = makeLine(std::string(lines_[i].name()) + "=" + text);  // the file's spelling stays
            return;
        }
        insertAt = i + 1;
    }
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(insertAt), makeLine(keyName + "=" + text));
}

std::string IniFile::toBytes() const {
    std::size_t size = 0;
    for (const Line &line : lines_)
        size += line.text.size() + 2;
    std::string bytes;
    bytes.reserve(size + kUtf8ByteOrderMark.size());
    if (byteOrderMark_)
        bytes += kUtf8ByteOrderMark;
    for (const Line &line : lines_) {
        bytes += line.text;
        bytes += "\r\n";
    }
    return bytes;
}

bool IniFile::save(const fs::path &path) const noexcept {
    fs::path temporary;
    bool created = false;
#if defined(__unix__)
    int unnamed = -1;
#endif
    const auto finish = [&](bool saved) {
        std::error_code ignored;
        if (created)
            fs::remove(temporary, ignored);
#if defined(__unix__)
        if (unnamed >= 0)
            ::close(unnamed);
#endif
        return saved;
    };

    try {
        if (!path.has_filename())
            return false;
        const std::optional<fs::path> target = fileBehindLinks(path);
        // The rename needs only a writable folder; the file's own protection must still hold.
        if (!target || !target->has_filename() || !mayReplace(*target))
            return false;
        removeStaleTemporaries(*target);
        const std::string bytes = toBytes();
        const fs::path folder = target->has_parent_path() ? target->parent_path() : fs::path(".");

        CreateResult result = CreateResult::NameTaken;
#if defined(__unix__)
        unnamed = writeUnnamedFile(folder, bytes);
        for (int attempt = 0; unnamed >= 0 && attempt < 100 && result == CreateResult::NameTaken; ++attempt) {
            temporary = temporaryPathFor(*target);
            result = linkUnnamedFile(unnamed, temporary);
        }
        created = result == CreateResult::Written;
#endif
        for (int attempt = 0; attempt < 100 && result != CreateResult::Written; ++attempt) {
            temporary = temporaryPathFor(*target);
            result = writeNewFile(temporary, bytes, created);
            if (result == CreateResult::Failed)
                break;
        }
        if (result != CreateResult::Written)
            return finish(false);

        // A rewrite must not widen or narrow who may read the file; best effort, the content matters more.
        std::error_code ec;
        const fs::file_status targetStatus = fs::status(*target, ec);
        if (!ec && fs::is_regular_file(targetStatus))
            fs::permissions(temporary, targetStatus.permissions(), fs::perm_options::replace, ec);

        ec.clear();
        fs::rename(temporary, *target, ec);
        if (ec)
            return finish(false);
        created = false;

#if defined(__unix__)
        // Makes the rename itself durable. The target is already replaced, so a failure here (some file systems
        // cannot sync folders) is no reason to report the save as failed.
        const int folderFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (folderFd >= 0) {
            (void)::fsync(folderFd);
            (void)::close(folderFd);
        }
#endif
        return finish(true);
    } catch (...) {
        return finish(false);
    }
}

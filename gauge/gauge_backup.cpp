/*
 * Keeps what a gauge held as an INI file and reads such files back. Writing collects the display
 * configuration and the raw bytes into one document, puts it on disk under a temporary name, links
 * it to its final name and syncs the folders before reporting success. Reading checks the device
 * and the time first, then takes the raw bytes, and lastly fills the gaps from the keys of older
 * backups. A damaged held value rejects the whole file, with the reason in `problem`. Listing
 * reads each backup of a folder this way and sorts the outcome.
 */
#include "gauge/gauge_backup.h"

#include <fcntl.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <system_error>

#include "buslink/big_endian.h"
#include "buslink/device_data_map.h"
#include "configfile/ini_file.h"
#include "configfile/ini_values.h"
#include "gauge/device_type_table.h"
#include "gauge/display_memory.h"

namespace {

constexpr const char *kSection = "Backup";
constexpr const char *kSuffix = ".Tarn";
// Used both to write and to parse the time, so changing it makes existing backups unreadable. It
// has no fraction of a second and no time zone.
const QString kTimeFormat = QStringLiteral("yyyy-MM-ddTHH:mm:ss");

std::string text(const QString &s) {
    return s.toStdString();
}

// A real of a backup written by an earlier version, as decimal text: a number, never nan or infinity.
std::optional<std::uint32_t> legacyRealBits(const std::string &s) {
    bool ok = false;
    const float v = QString::fromStdString(s).toFloat(&ok);
    // toFloat accepts the words "nan" and "inf" as numbers, so its ok flag alone is not enough.
    return ok && std::isfinite(v) ? std::optional<std::uint32_t>(SingleBits(v)) : std::nullopt;
}

// The bit pattern brings a real back exactly, with no rounding through decimal text. The zero
// padding matters: bitsOf accepts exactly eight digits, so 1 must be written as 00000001.
std::string bitsText(std::uint32_t bits) {
    return text(QStringLiteral("%1").arg(bits, 8, 16, QLatin1Char('0')).toUpper());
}
std::optional<std::uint32_t> bitsOf(const std::string &s) {
    // Stricter than toUInt, which in base 16 would also take a 0x prefix or fewer digits; a
    // truncated value is refused this way.
    static const QRegularExpression kHex(QStringLiteral("^[0-9A-Fa-f]{8}$"));
    const QString t = QString::fromStdString(s);
    return kHex.match(t).hasMatch() ? std::optional<std::uint32_t>(t.toUInt(nullptr, 16)) : std::nullopt;
}

std::string bytesText(const std::uint8_t *bytes, std::size_t count) {
    QStringList parts;
    for (std::size_t i = 0; i < count; ++i) {
        parts << QString::number(bytes[i]);
    }
    return text(parts.join(QLatin1Char(' ')));
}
// Takes exactly N decimal numbers from 0 to 255. For N = 5, "0 127 31 0 20" is accepted, while
// four numbers are refused, and so is 300, which a plain cast would turn into 44. Repeated spaces
// do no harm.
template <std::size_t N>
std::optional<std::array<std::uint8_t, N>> bytesOf(const std::string &s) {
    const QStringList parts = QString::fromStdString(s).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (parts.size() != static_cast<qsizetype>(N)) {
        return std::nullopt;
    }
    std::array<std::uint8_t, N> bytes{};
    for (std::size_t i = 0; i < N; ++i) {
        bool ok = false;
        const uint v = parts[static_cast<qsizetype>(i)].toUInt(&ok);
        if (!ok || v > 255) {
            return std::nullopt;
        }
        bytes[i] = static_cast<std::uint8_t>(v);
    }
    return bytes;
}

// Counts from 0 in the code and from 1 in the file: key("HeldFactor", 0) is "HeldFactor1".
std::string key(const char *name, std::size_t n) {
    return name + std::to_string(n + 1);
}

// The display configuration as backups of an earlier version held it: in the form the Write sends.
std::optional<UnitConfigurationWrite> readHeldDisplay(const IniFile &ini) {
    UnitConfigurationWrite c;
    // A missing key reads as an empty string, which holds no number, so missing and damaged values
    // are treated alike.
    const auto byte = [&](const char *name) -> std::optional<std::uint8_t> {
        const auto v = bytesOf<1>(ini.readString(kSection, name, ""));
        return v ? std::optional<std::uint8_t>((*v)[0]) : std::nullopt;
    };
    const auto start = byte("HeldStartUnit"), minutes = byte("HeldMinutes"), fun2 = byte("HeldLockFun2"),
               fun3 = byte("HeldLockFun3");
    if (!start || !minutes || !fun2 || !fun3) {
        return std::nullopt;
    }
    c.startUnit = *start;
    c.minutes = *minutes;
    c.lockFun2 = *fun2;
    c.lockFun3 = *fun3;
    // All five units must be complete. One bad factor or set of characters rejects the whole
    // configuration, so no half-filled one is returned.
    for (std::size_t n = 0; n < 5; ++n) {
        const auto bits = bitsOf(ini.readString(kSection, key("HeldFactor", n), ""));
        const auto chars = bytesOf<4>(ini.readString(kSection, key("HeldChars", n), ""));
        if (!bits || !chars) {
            return std::nullopt;
        }
        c.factors[n] = SingleFromBits(*bits);
        c.chars[n] = *chars;
    }
    return c;
}

// What the display configuration's keys say, as a hash: an edit of the section changes it.
std::string displayDigest(const TarnConfiguration &display) {
    // A document holding nothing but the display configuration is hashed, so the [Backup] section,
    // with the digest itself, has no influence. The hash depends on the exact text produced here:
    // a change in how the configuration is written makes the digests of existing backups mismatch.
    IniFile section;
    writeTarnConfiguration(section, display);
    const std::string bytes = section.toBytes();
    return QCryptographicHash::hash(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())),
                                    QCryptographicHash::Sha256)
        .toHex()
        .toStdString();
}

// The keys IndexN (five decimal bytes) and CoefficientN (eight hexadecimal digits, the bit pattern).
bool readHeldMemory(const IniFile &ini, GaugeMemory &held, QString &problem) {
    static const QRegularExpression kKey(QStringLiteral("^(Index|Coefficient)([0-9]{1,3})$"),
                                         QRegularExpression::CaseInsensitiveOption);
    for (const std::string &name : ini.keys(kSection)) {
        const QRegularExpressionMatch m = kKey.match(QString::fromStdString(name));
        const int number = m.hasMatch() ? m.captured(2).toInt() : -1;
        // Other keys of the section, such as Time, do not match and get -1. A number above 255, as
        // in Index300, is skipped too and not reported as damage.
        if (number < 0 || number > 255) {
            continue;
        }
        const std::string value = ini.readString(kSection, name, "");
        const bool isIndex = m.captured(1).compare(QLatin1String("Index"), Qt::CaseInsensitive) == 0;
        // Just one of the two parsers runs, chosen by the kind of key; the other result stays
        // empty. Both being empty therefore means that the value is damaged.
        const auto bytes = isIndex ? bytesOf<5>(value) : std::nullopt;
        const auto bits = isIndex ? std::nullopt : bitsOf(value);
        if (!bytes && !bits) {
            problem = QStringLiteral("has a damaged value %1").arg(QString::fromStdString(name));
            return false;
        }
        if (bytes) {
            held.indexes[number] = *bytes;
        } else {
            held.coefficients[number] = *bits;
        }
    }
    return true;
}

// Backups of an earlier version kept the display configuration in the form the Write sends, the leak stop time
// in seconds and the reals as decimal text: they go back as the bytes their restore sent.
bool readLegacyValues(const IniFile &ini, GaugeBackup &b, QString &problem) {
    // This one key marks the older form. Once it is present, the other keys of that form are
    // required as well.
    if (ini.value(kSection, "HeldStartUnit")) {
        const std::optional<UnitConfigurationWrite> display = readHeldDisplay(ini);
        if (!display) {
            problem = QStringLiteral("has a damaged display configuration");
            return false;
        }
        GaugeMemory sent = displayMemoryOf(b.deviceType, *display);
        // merge keeps entries that are already there, so bytes read from IndexN and CoefficientN
        // keys win over those rebuilt here. The emplace calls below follow the same rule.
        b.held.indexes.merge(sent.indexes);
        b.held.coefficients.merge(sent.coefficients);
    }
    if (const auto leak = ini.value(kSection, "LeakStopTime")) {
        const auto seconds = parseIniInteger(*leak);
        // The time is stored in two bytes, so 65535 seconds is the limit.
        if (!seconds || *seconds < 0 || *seconds > 0xFFFF) {
            problem = QStringLiteral("has a damaged leak stop time");
            return false;
        }
        // Splits high byte first, the reverse of the decoding in unitConfigurationOf: 300 becomes
        // 1 and 44.
        const auto high = static_cast<std::uint8_t>(*seconds / 256), low = static_cast<std::uint8_t>(*seconds % 256);
        b.held.indexes.emplace(ConfigIndex::LeakStopTime, std::array<std::uint8_t, 5>{high, low, 0, 0, 0});
    }
    const std::pair<const char *, int> reals[] = {{"AdjustZero", Coefficient::AdjustZero},
                                                  {"AdjustGain", Coefficient::AdjustGain},
                                                  {"Resolution", Coefficient::Resolution}};
    // Each of these keys may be absent, but one that is present must parse.
    for (const auto &[name, number] : reals) {
        if (const auto s = ini.value(kSection, name)) {
            const std::optional<std::uint32_t> bits = legacyRealBits(*s);
            if (!bits) {
                problem = QStringLiteral("has a damaged value %1").arg(QString::fromLatin1(name));
                return false;
            }
            b.held.coefficients.emplace(number, *bits);
        }
    }
    return true;
}

// Syncing a folder makes the names in it durable, which syncing a file alone does not guarantee.
bool syncFolder(const std::filesystem::path &folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    const bool synced = ::fsync(fd) == 0;
    // close may overwrite errno, and writeBackup builds its error message from the value fsync
    // left.
    const int saved = errno;
    ::close(fd);
    errno = saved;
    return synced;
}

// "SIKT (Leak)" -> "SIKT-Leak": letters and digits, one dash for each run of anything else.
QString fileNamePart(const QString &s) {
    QString out;
    for (const QChar c : s) {
        // isLetterOrNumber also accepts letters outside ASCII; the second test turns those into
        // dashes, keeping file names plain.
        if (c.isLetterOrNumber() && c.unicode() < 128) {
            out += c;
        } else if (!out.isEmpty() && !out.endsWith(QLatin1Char('-'))) {
            out += QLatin1Char('-');
        }
    }
    while (out.endsWith(QLatin1Char('-'))) {
        out.chop(1);
    }
    // A label without a single ASCII letter or digit would otherwise leave the file name without
    // its first part.
    return out.isEmpty() ? QStringLiteral("gauge") : out;
}

QString deviceLabel(const GaugeBackup &b) {
    // The label comes from the four identification bytes, not from deviceType; the number is the
    // fallback for an identification that is not in the table.
    const auto kind = lookupDeviceType(b.identity[0], b.identity[1], b.identity[2], b.identity[3]);
    return kind ? kind->label : QStringLiteral("Device type %1").arg(b.deviceType);
}

}  // namespace

QString GaugeBackup::gaugeText() const {
    return serialNumber ? QStringLiteral("%1, serial number %2").arg(deviceLabel(*this)).arg(*serialNumber)
                        : QStringLiteral("%1, serial number unknown").arg(deviceLabel(*this));
}

std::filesystem::path defaultBackupFolder() {
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    return std::filesystem::path(data.toStdString()) / "Presvik" / "backups";
}

// listBackups does not descend into subfolders, so backups kept here stay out of the list of the
// parent folder.
std::filesystem::path simulatedBackupFolder(const std::filesystem::path &backupFolder) {
    return backupFolder / "simulated";
}

// The result has a path only when both the file and its name have been synced; in the other cases
// it has an error text. Callers should go by the path before changing the gauge.
BackupWriteResult writeBackup(const std::filesystem::path &folder, const GaugeBackup &b) {
    IniFile ini;
    if (b.display) {
        // Has to come before the digest below, which reads the configuration back from the same
        // document.
        writeTarnConfiguration(ini, *b.display);
    }
    ini.writeString(kSection, "Device", text(deviceLabel(b)));
    ini.writeString(kSection, "DeviceType", std::to_string(b.deviceType));
    ini.writeString(kSection, "Identification", bytesText(b.identity.data(), b.identity.size()));
    // The key is left out for an unknown number, and backupOf relies on that: absent means
    // unknown, present but unreadable means damaged.
    if (b.serialNumber) {
        ini.writeString(kSection, "SerialNumber", std::to_string(*b.serialNumber));
    }
    ini.writeString(kSection, "Time", text(b.time.toString(kTimeFormat)));
    ini.writeString(kSection, "Change", text(b.change));
    if (b.display) {
        // Of the section as it reads back (values are trimmed), so that an unedited file matches.
        ini.writeString(kSection, "DisplayDigest", displayDigest(readTarnConfiguration(ini)));
    }
    for (const auto &[index, bytes] : b.held.indexes) {
        ini.writeString(kSection, "Index" + std::to_string(index), bytesText(bytes.data(), bytes.size()));
    }
    for (const auto &[number, bits] : b.held.coefficients) {
        ini.writeString(kSection, "Coefficient" + std::to_string(number), bitsText(bits));
    }

    std::error_code ec;
    // The folders made now are durable only once their parents are synced too.
    std::vector<std::filesystem::path> parentsToSync;
    // Must run before the folders are created, since afterwards nothing is missing. If /a exists
    // and the folder is /a/b/c, it collects /a/b, which will hold c, and /a, which will hold b.
    // Comparing p with its parent ends the walk at the root.
    for (std::filesystem::path p = folder;
         p.has_parent_path() && p != p.parent_path() && !std::filesystem::exists(p, ec); p = p.parent_path()) {
        parentsToSync.push_back(p.parent_path());
    }
    std::filesystem::create_directories(folder, ec);
    if (ec) {
        return {std::nullopt, QStringLiteral("The folder %1 cannot be made: %2")
                                  .arg(QString::fromStdString(folder.string()), QString::fromStdString(ec.message()))};
    }
    const QString stem = QStringLiteral("%1_SN%2_%3")
                             .arg(fileNamePart(deviceLabel(b)),
                                  b.serialNumber ? QString::number(*b.serialNumber) : QStringLiteral("unknown"),
                                  b.time.toString(QStringLiteral("yyyyMMdd-HHmmss")));
    // Written whole under a name of its own (several gauges may be backed up at once), then linked to its
    // name, which fails rather than replace a file that is there.
    QTemporaryFile temporary(QString::fromStdString((folder / ("." + text(stem) + ".XXXXXX.part")).string()));
    const std::string bytes = ini.toBytes();
    // flush hands the buffered bytes to the system and fsync puts them on disk. Both come before
    // the link, or a crash could leave the final name on an incomplete file. The temporary name
    // ends in .part, so listBackups does not pick it up meanwhile.
    if (!temporary.open() || temporary.write(bytes.data(), static_cast<qint64>(bytes.size())) != qint64(bytes.size()) ||
        !temporary.flush() || ::fsync(temporary.handle()) != 0) {
        return {std::nullopt,
                QStringLiteral("The file %1 cannot be written: %2").arg(temporary.fileName(), temporary.errorString())};
    }
    BackupWriteResult result;
    // Tries the plain name, then _2 up to _99. Creating the link is also the test for a free name,
    // so two writers in the same second cannot both take it.
    for (int n = 1; n < 100 && !result.path; ++n) {
        const QString name = n == 1 ? stem : QStringLiteral("%1_%2").arg(stem).arg(n);
        const std::filesystem::path path = folder / (text(name) + kSuffix);
        std::filesystem::create_hard_link(temporary.fileName().toStdString(), path, ec);
        if (!ec) {
            result.path = path;
        } else if (ec != std::errc::file_exists) {
            // A taken name is the one failure that another number can cure; any other error ends
            // the attempts.
            result.error = QStringLiteral("The file %1 cannot be written: %2")
                               .arg(QString::fromStdString(path.string()), QString::fromStdString(ec.message()));
            break;
        }
    }
    if (!result.path && result.error.isEmpty()) {
        result.error = QStringLiteral("Too many backups of this second in %1").arg(QString::fromStdString(folder));
    }
    // Removes just the temporary name; the data lives on through the hard link. Doing this before
    // the sync lets the removal become durable with it.
    temporary.remove();
    // The name is durable only once the folder is: the gauge is changed right after "Backup kept".
    parentsToSync.insert(parentsToSync.begin(), folder);
    // Goes from the folder outwards and stops at the first failure, so errno still belongs to that
    // sync. The linked file stays on disk in this case, though no path is returned.
    if (result.path && !std::all_of(parentsToSync.begin(), parentsToSync.end(), syncFolder)) {
        result.error = QStringLiteral("The folder %1 cannot be synced: %2")
                           .arg(QString::fromStdString(folder.string()), QString::fromLocal8Bit(std::strerror(errno)));
        result.path.reset();
    }
    return result;
}

std::optional<GaugeBackup> readBackup(const std::filesystem::path &path, QString &problem) {
    const std::optional<IniFile> ini = IniFile::load(path);
    if (!ini) {
        problem = QStringLiteral("cannot be read");
        return std::nullopt;
    }
    return backupOf(*ini, problem);
}

std::optional<GaugeBackup> backupOf(const IniFile &ini, QString &problem) {
    GaugeBackup b;
    const auto type = parseIniInteger(ini.readString(kSection, "DeviceType", ""));
    const auto identity = bytesOf<4>(ini.readString(kSection, "Identification", ""));
    b.time = QDateTime::fromString(QString::fromStdString(ini.readString(kSection, "Time", "")), kTimeFormat);
    // The type must be in the range 1 to 12 because it later selects the display layout.
    if (!type || *type < 1 || *type > 12 || !identity || !b.time.isValid()) {
        problem = QStringLiteral("is no backup: its section [Backup] lacks the device or the time");
        return std::nullopt;
    }
    b.deviceType = *type;
    b.identity = *identity;
    b.change = QString::fromStdString(ini.readString(kSection, "Change", ""));
    if (const auto serial = ini.value(kSection, "SerialNumber")) {
        // Stores and tests in one step: an empty result here is damage, not an unknown number.
        if (!(b.serialNumber = parseIniInteger(*serial))) {
            problem = QStringLiteral("has a damaged serial number");
            return std::nullopt;
        }
    }
    // An unusable display configuration does not reject the backup: `display` stays empty and the
    // raw bytes are still read.
    if (!tarnConfigurationProblem(ini)) {
        b.display = readTarnConfiguration(ini);
        // Backups of an earlier version have no digest: their display configuration was always taken as held.
        const std::optional<std::string> digest = ini.value(kSection, "DisplayDigest");
        // A mismatch means that the display section was edited after writing. The file is still
        // accepted, and the flag tells the caller that `display` no longer matches what the gauge
        // held.
        b.displayIsHeld = !digest || *digest == displayDigest(*b.display);
    }
    // The order matters: the older keys may only fill addresses that the raw ones left open. The
    // second call is skipped if the first fails, so `problem` keeps the first reason.
    if (!readHeldMemory(ini, b.held, problem) || !readLegacyValues(ini, b, problem)) {
        return std::nullopt;
    }
    return b;
}

std::vector<BackupEntry> listBackups(const std::filesystem::path &folder) {
    std::vector<BackupEntry> entries;
    std::error_code ec;
    // With the error code passed in, a folder that is missing or cannot be opened gives an empty
    // list instead of an exception.
    for (const auto &file : std::filesystem::directory_iterator(folder, ec)) {
        if (file.path().extension() != kSuffix) {
            continue;
        }
        // A file that cannot be used stays in the list without a backup and with its problem, so
        // it can be shown to the user.
        BackupEntry entry{file.path(), std::nullopt, QString()};
        entry.backup = readBackup(file.path(), entry.problem);
        entries.push_back(std::move(entry));
    }
    // Usable backups come first, grouped by gauge text with the newest on top; the others follow
    // by path.
    std::sort(entries.begin(), entries.end(), [](const BackupEntry &a, const BackupEntry &b) {
        if (a.backup.has_value() != b.backup.has_value()) {
            return a.backup.has_value();
        }
        if (!a.backup) {
            return a.path < b.path;
        }
        const QString ga = a.backup->gaugeText(), gb = b.backup->gaugeText();
        if (ga != gb) {
            return ga < gb;
        }
        // For equal times the greater path goes first, which puts a name ending in _2 ahead of the
        // plain one written before it.
        return a.backup->time != b.backup->time ? a.backup->time > b.backup->time : a.path > b.path;
    });
    return entries;
}

#include "gauge/gauge_backup.h"

#include <unistd.h>

#include <QStandardPaths>
#include <QTemporaryFile>
#include <algorithm>
#include <system_error>

#include "buslink/big_endian.h"
#include "configfile/ini_file.h"
#include "configfile/ini_values.h"
#include "gauge/device_type_table.h"

namespace {

constexpr const char *kSection = "Backup";
constexpr const char *kSuffix = ".Tarn";
const QString kTimeFormat = QStringLiteral("yyyy-MM-ddTHH:mm:ss");

std::string text(const QString &s) {
    return s.toStdString();
}

// Decimal with enough digits to give back the same 32-bit real.
std::string realText(float value) {
    return text(QString::number(static_cast<double>(value), 'g', 9));
}
std::optional<float> realOf(const std::string &s) {
    bool ok = false;
    const float v = QString::fromStdString(s).toFloat(&ok);
    return ok ? std::optional<float>(v) : std::nullopt;
}

std::string bytesText(const std::uint8_t *bytes, std::size_t count) {
    QStringList parts;
    for (std::size_t i = 0; i < count; ++i) {
        parts << QString::number(bytes[i]);
    }
    return text(parts.join(QLatin1Char(' ')));
}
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

std::string key(const char *name, std::size_t n) {
    return name + std::to_string(n + 1);
}

void writeHeldDisplay(IniFile &ini, const UnitConfigurationWrite &c) {
    ini.writeString(kSection, "HeldStartUnit", std::to_string(c.startUnit));
    ini.writeString(kSection, "HeldMinutes", std::to_string(c.minutes));
    ini.writeString(kSection, "HeldLockFun2", std::to_string(c.lockFun2));
    ini.writeString(kSection, "HeldLockFun3", std::to_string(c.lockFun3));
    for (std::size_t n = 0; n < 5; ++n) {
        // The bit pattern: "not in use" is a pattern, not a number.
        ini.writeString(kSection, key("HeldFactor", n),
                        text(QStringLiteral("%1").arg(SingleBits(c.factors[n]), 8, 16, QLatin1Char('0')).toUpper()));
        ini.writeString(kSection, key("HeldChars", n), bytesText(c.chars[n].data(), 4));
    }
}

std::optional<UnitConfigurationWrite> readHeldDisplay(const IniFile &ini) {
    UnitConfigurationWrite c;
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
    for (std::size_t n = 0; n < 5; ++n) {
        bool ok = false;
        const uint bits = QString::fromStdString(ini.readString(kSection, key("HeldFactor", n), "")).toUInt(&ok, 16);
        const auto chars = bytesOf<4>(ini.readString(kSection, key("HeldChars", n), ""));
        if (!ok || !chars) {
            return std::nullopt;
        }
        c.factors[n] = SingleFromBits(bits);
        c.chars[n] = *chars;
    }
    return c;
}

// "SIKT (Leak)" -> "SIKT-Leak": letters and digits, one dash for each run of anything else.
QString fileNamePart(const QString &s) {
    QString out;
    for (const QChar c : s) {
        if (c.isLetterOrNumber() && c.unicode() < 128) {
            out += c;
        } else if (!out.isEmpty() && !out.endsWith(QLatin1Char('-'))) {
            out += QLatin1Char('-');
        }
    }
    while (out.endsWith(QLatin1Char('-'))) {
        out.chop(1);
    }
    return out.isEmpty() ? QStringLiteral("gauge") : out;
}

QString deviceLabel(const GaugeBackup &b) {
    const auto kind = lookupDeviceType(b.identity[0], b.identity[1], b.identity[2], b.identity[3]);
    return kind ? kind->label : QStringLiteral("Device type %1").arg(b.deviceType);
}

}  // namespace

QString GaugeBackup::gaugeText() const {
    return serialNumber ? QStringLiteral("%1, serial number %2").arg(deviceLabel(*this)).arg(*serialNumber)
                        : QStringLiteral("%1, serial number unknown").arg(deviceLabel(*this));
}

bool GaugeBackup::holdsValues() const {
    return leakStopSeconds || adjustZero || adjustGain || resolution || !configIndexes.empty();
}

std::filesystem::path defaultBackupFolder() {
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    return std::filesystem::path(data.toStdString()) / "Presvik" / "backups";
}

BackupWriteResult writeBackup(const std::filesystem::path &folder, const GaugeBackup &b) {
    IniFile ini;
    if (b.display) {
        writeTarnConfiguration(ini, *b.display);
    }
    ini.writeString(kSection, "Device", text(deviceLabel(b)));
    ini.writeString(kSection, "DeviceType", std::to_string(b.deviceType));
    ini.writeString(kSection, "Identification", bytesText(b.identity.data(), b.identity.size()));
    if (b.serialNumber) {
        ini.writeString(kSection, "SerialNumber", std::to_string(*b.serialNumber));
    }
    ini.writeString(kSection, "Time", text(b.time.toString(kTimeFormat)));
    ini.writeString(kSection, "Change", text(b.change));
    if (b.heldDisplay) {
        writeHeldDisplay(ini, *b.heldDisplay);
    }
    if (b.leakStopSeconds) {
        ini.writeString(kSection, "LeakStopTime", std::to_string(*b.leakStopSeconds));
    }
    const std::pair<const char *, std::optional<float>> reals[] = {
        {"AdjustZero", b.adjustZero}, {"AdjustGain", b.adjustGain}, {"Resolution", b.resolution}};
    for (const auto &[name, value] : reals) {
        if (value) {
            ini.writeString(kSection, name, realText(*value));
        }
    }
    for (const auto &[index, bytes] : b.configIndexes) {
        ini.writeString(kSection, "Index" + std::to_string(index), bytesText(bytes.data(), bytes.size()));
    }

    std::error_code ec;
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
    if (!temporary.open() || temporary.write(bytes.data(), static_cast<qint64>(bytes.size())) != qint64(bytes.size()) ||
        !temporary.flush() || ::fsync(temporary.handle()) != 0) {
        return {std::nullopt,
                QStringLiteral("The file %1 cannot be written: %2").arg(temporary.fileName(), temporary.errorString())};
    }
    BackupWriteResult result;
    for (int n = 1; n < 100 && !result.path; ++n) {
        const QString name = n == 1 ? stem : QStringLiteral("%1_%2").arg(stem).arg(n);
        const std::filesystem::path path = folder / (text(name) + kSuffix);
        std::filesystem::create_hard_link(temporary.fileName().toStdString(), path, ec);
        if (!ec) {
            result.path = path;
        } else if (ec != std::errc::file_exists) {
            result.error = QStringLiteral("The file %1 cannot be written: %2")
                               .arg(QString::fromStdString(path.string()), QString::fromStdString(ec.message()));
            break;
        }
    }
    if (!result.path && result.error.isEmpty()) {
        result.error = QStringLiteral("Too many backups of this second in %1").arg(QString::fromStdString(folder));
    }
    return result;  // the temporary name goes with `temporary`
}

std::optional<GaugeBackup> readBackup(const std::filesystem::path &path, QString &problem) {
    const std::optional<IniFile> ini = IniFile::load(path);
    if (!ini) {
        problem = QStringLiteral("cannot be read");
        return std::nullopt;
    }
    GaugeBackup b;
    const auto type = parseIniInteger(ini->readString(kSection, "DeviceType", ""));
    const auto identity = bytesOf<4>(ini->readString(kSection, "Identification", ""));
    b.time = QDateTime::fromString(QString::fromStdString(ini->readString(kSection, "Time", "")), kTimeFormat);
    if (!type || *type < 1 || *type > 12 || !identity || !b.time.isValid()) {
        problem = QStringLiteral("is no backup: its section [Backup] lacks the device or the time");
        return std::nullopt;
    }
    b.deviceType = *type;
    b.identity = *identity;
    b.change = QString::fromStdString(ini->readString(kSection, "Change", ""));
    if (const auto serial = ini->value(kSection, "SerialNumber")) {
        if (!(b.serialNumber = parseIniInteger(*serial))) {
            problem = QStringLiteral("has a damaged serial number");
            return std::nullopt;
        }
    }
    if (!tarnConfigurationProblem(*ini)) {
        b.display = readTarnConfiguration(*ini);
    }
    if (ini->value(kSection, "HeldStartUnit") && !(b.heldDisplay = readHeldDisplay(*ini))) {
        problem = QStringLiteral("has a damaged display configuration");
        return std::nullopt;
    }
    if (const auto leak = ini->value(kSection, "LeakStopTime")) {
        const auto seconds = parseIniInteger(*leak);
        if (!seconds || *seconds < 0 || *seconds > 0xFFFF) {
            problem = QStringLiteral("has a damaged leak stop time");
            return std::nullopt;
        }
        b.leakStopSeconds = *seconds;
    }
    const std::pair<const char *, std::optional<float> *> reals[] = {
        {"AdjustZero", &b.adjustZero}, {"AdjustGain", &b.adjustGain}, {"Resolution", &b.resolution}};
    for (const auto &[name, value] : reals) {
        if (const auto s = ini->value(kSection, name)) {
            if (!(*value = realOf(*s))) {
                problem = QStringLiteral("has a damaged value %1").arg(QString::fromLatin1(name));
                return std::nullopt;
            }
        }
    }
    for (const int index : {0, 2, 3, 4}) {
        if (const auto s = ini->value(kSection, "Index" + std::to_string(index))) {
            const auto bytes = bytesOf<5>(*s);
            if (!bytes) {
                problem = QStringLiteral("has a damaged value Index%1").arg(index);
                return std::nullopt;
            }
            b.configIndexes[index] = *bytes;
        }
    }
    return b;
}

std::vector<BackupEntry> listBackups(const std::filesystem::path &folder) {
    std::vector<BackupEntry> entries;
    std::error_code ec;
    for (const auto &file : std::filesystem::directory_iterator(folder, ec)) {
        if (file.path().extension() != kSuffix) {
            continue;
        }
        BackupEntry entry{file.path(), std::nullopt, QString()};
        entry.backup = readBackup(file.path(), entry.problem);
        entries.push_back(std::move(entry));
    }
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
        return a.backup->time != b.backup->time ? a.backup->time > b.backup->time : a.path > b.path;
    });
    return entries;
}

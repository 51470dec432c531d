// The events the records keep, and the snapshots of what a gauge held.
#include "gauge/gauge_event.h"

#include <QRegularExpression>
#include <QStringList>
#include <algorithm>

#include "configfile/ini_file.h"
#include "gauge/display_memory.h"
#include "gauge/gauge_backup.h"
#include "gauge/tarn_configuration.h"
#include "gauge/units_form.h"
#include "gauge/user_char_sets.h"

namespace {

struct KindName {
    GaugeEventKind kind;
    const char *name;
};
// Both lookups below search this one table, so a name written for a kind reads back as the same
// kind. An enumerator without a row here gets an empty name from eventKindName, and adding a row
// means raising the array size too.
constexpr std::array<KindName, 10> kKindNames{{
    {GaugeEventKind::Identified, "identified"},
    {GaugeEventKind::InformationRead, "information-read"},
    {GaugeEventKind::UnitsRead, "units-read"},
    {GaugeEventKind::UnitsWritten, "units-written"},
    {GaugeEventKind::FactorySettings, "factory-settings"},
    {GaugeEventKind::AdjustFactors, "adjust-factors"},
    {GaugeEventKind::LeakStopTime, "leak-stop-time"},
    {GaugeEventKind::ServiceFunction, "service-function"},
    {GaugeEventKind::Restore, "restore"},
    {GaugeEventKind::BackupKept, "backup-kept"},
}};

// Whether the bytes hold all a *.Tarn file keeps of the display configuration: every index and coefficient a
// Write of it sends.
bool holdsWholeDisplay(int deviceType, const GaugeMemory &memory) {
    // Only the keys of this default configuration matter: they show which indexes and coefficients
    // a Write sends for the device type. The emptiness test is needed because all_of is true for
    // an empty range, so a type with nothing to write would otherwise count as whole.
    const GaugeMemory written = displayMemoryOf(deviceType, UnitConfigurationWrite{});
    return !written.empty() && std::all_of(written.indexes.begin(), written.indexes.end(), [&](const auto &entry) {
        return memory.indexes.count(entry.first) != 0;
    }) && std::all_of(written.coefficients.begin(), written.coefficients.end(), [&](const auto &entry) {
        return memory.coefficients.count(entry.first) != 0;
    });
}

}  // namespace

QString eventKindName(GaugeEventKind kind) {
    for (const KindName &k : kKindNames) {
        if (k.kind == kind) {
            return QLatin1String(k.name);
        }
    }
    return {};
}

std::optional<GaugeEventKind> eventKindOf(const QString &name) {
    for (const KindName &k : kKindNames) {
        if (name == QLatin1String(k.name)) {
            return k.kind;
        }
    }
    // The comparison is exact, including case, so an unknown name yields nullopt rather than some
    // default kind.
    return std::nullopt;
}

// The bytes are kept whatever they cover; the text is added only when they make up a whole display
// configuration. It is produced by decoding the bytes into a reading, turning that into the form
// and writing the form into an in-memory ini file.
GaugeSnapshot snapshotOf(int deviceType, const GaugeMemory &memory) {
    GaugeSnapshot snapshot{memory, {}};
    if (holdsWholeDisplay(deviceType, memory)) {
        IniFile ini;
        const UnitConfigurationReading reading = unitConfigurationOf(deviceType, memory);
        writeTarnConfiguration(
            ini, tarnConfiguration(formOfReading(deviceType, reading), deviceType, alphabetOf(deviceType).bytes));
        snapshot.tarnText = QString::fromStdString(ini.toBytes());
    }
    return snapshot;
}

QString memoryText(const GaugeMemory &memory) {
    QStringList lines;
    // A std::map iterates in ascending key order, so equal memories give identical text. Index 2
    // holding 1, 0, 255, 0, 7 becomes "Index2=1 0 255 0 7".
    for (const auto &[index, bytes] : memory.indexes) {
        lines << QStringLiteral("Index%1=%2 %3 %4 %5 %6")
                     .arg(index)
                     .arg(bytes[0])
                     .arg(bytes[1])
                     .arg(bytes[2])
                     .arg(bytes[3])
                     .arg(bytes[4]);
    }
    for (const auto &[number, bits] : memory.coefficients) {
        // The bit pattern is padded to eight digits, so 0x2A becomes "0000002A". Only the digits
        // go through toUpper, since memoryOfText accepts capital hex digits only and needs the
        // key's spelling unchanged.
        lines << QStringLiteral("Coefficient%1=%2")
                     .arg(number)
                     .arg(QStringLiteral("%1").arg(bits, 8, 16, QLatin1Char('0')).toUpper());
    }
    return lines.join(QLatin1Char('\n'));
}

// Empty text gives an empty memory, not nullopt, which matches what memoryText writes for one.
// When a number occurs twice, the later line wins.
std::optional<GaugeMemory> memoryOfText(const QString &text) {
    // Compiled once and kept across calls. The anchors make a line match as a whole, and numbers
    // have at most three digits, so an index or coefficient number must stay below 1000 to be read
    // back.
    static const QRegularExpression kIndex(
        QStringLiteral("^Index(\\d{1,3})=(\\d{1,3}) (\\d{1,3}) (\\d{1,3}) (\\d{1,3}) (\\d{1,3})$"));
    static const QRegularExpression kCoefficient(QStringLiteral("^Coefficient(\\d{1,3})=([0-9A-F]{8})$"));
    GaugeMemory memory;
    for (const QString &line : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        if (const QRegularExpressionMatch m = kIndex.match(line); m.hasMatch()) {
            std::array<std::uint8_t, 5> bytes{};
            for (int i = 0; i < 5; ++i) {
                // Capture 1 is the index number, so the five data bytes are captures 2 to 6.
                const uint v = m.captured(i + 2).toUInt();
                // Three digits let 256 to 999 through the pattern; without this check the cast
                // would wrap 256 to 0.
                if (v > 255) {
                    return std::nullopt;
                }
                bytes[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v);
            }
            memory.indexes[m.captured(1).toInt()] = bytes;
        } else if (const QRegularExpressionMatch c = kCoefficient.match(line); c.hasMatch()) {
            // Eight hex digits are at most FFFFFFFF, which fits 32 bits, so no range check is
            // needed.
            memory.coefficients[c.captured(1).toInt()] = c.captured(2).toUInt(nullptr, 16);
        } else {
            // One unrecognised line rejects the whole text, so a caller never gets part of a
            // memory as if it were complete.
            return std::nullopt;
        }
    }
    return memory;
}

GaugeEvent backupKeptEvent(const GaugeBackup &backup, const QString &file) {
    // The time stays empty for the recorder to set, and the result fields keep their defaults,
    // which mean success. Only `before` is filled, because the gauge has not been changed yet.
    GaugeEvent event;
    event.kind = GaugeEventKind::BackupKept;
    event.detail = file;
    event.deviceType = backup.deviceType;
    event.identity = backup.identity;
    event.serialNumber = backup.serialNumber;
    event.before = snapshotOf(backup.deviceType, backup.held);
    return event;
}

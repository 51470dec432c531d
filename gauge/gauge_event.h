#pragma once

#include <QDateTime>
#include <QString>
#include <array>
#include <cstdint>
#include <optional>

#include "gauge/gauge_values.h"

struct GaugeBackup;

// What was done to or learned from a gauge, as the records keep it.
enum class GaugeEventKind {
    Identified,
    InformationRead,
    UnitsRead,
    UnitsWritten,
    FactorySettings,
    AdjustFactors,
    LeakStopTime,
    ServiceFunction,
    Restore,
    BackupKept,
};

// The name of a kind in the records and in `history --json`: "identified", "units-written"...
QString eventKindName(GaugeEventKind kind);
std::optional<GaugeEventKind> eventKindOf(const QString &name);

// What a gauge held: the exact bytes, and the same as the [Configuration] section of a *.Tarn file where the
// bytes make up a whole display configuration (empty otherwise).
struct GaugeSnapshot {
    GaugeMemory memory;
    QString tarnText;
    bool operator==(const GaugeSnapshot &) const = default;
};

// The snapshot of `memory` on a gauge of this device type, with its *.Tarn text when it holds every index and
// coefficient of the display configuration.
GaugeSnapshot snapshotOf(int deviceType, const GaugeMemory &memory);
// The exact bytes as text, one "IndexN=d1 d2 d3 d4 d5" or "CoefficientN=XXXXXXXX" line each, in number order:
// the same keys as a backup file. `memoryOfText` reads it back; nullopt for text that is not such lines.
QString memoryText(const GaugeMemory &memory);
std::optional<GaugeMemory> memoryOfText(const QString &text);

// One thing done to or learned from a gauge. The session makes one at the end of each procedure, after its
// exchanges; the face adds who, where and which face, and records it.
struct GaugeEvent {
    GaugeEventKind kind = GaugeEventKind::Identified;
    QString detail;  // which service function; the backup file kept
    int deviceType = 0;
    std::array<std::uint8_t, 4> identity{};  // class, group, firmware year and week
    std::optional<std::int32_t> serialNumber;
    QDateTime time;  // UTC; set when recorded if the maker left it empty
    // The result as shown: 0 and no message for success.
    BusResult code = 0;
    QString step;
    QString message;
    std::optional<GaugeSnapshot> before;
    std::optional<GaugeSnapshot> after;
};

// The event of a backup file kept before a change.
GaugeEvent backupKeptEvent(const GaugeBackup &backup, const QString &file);

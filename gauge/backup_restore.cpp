// Writing back what a backup holds, exactly: each value with the requests of the procedure that changes it
// (the current value read first where that procedure reads it), then all of it read back.
#include "buslink/big_endian.h"
#include "buslink/device_data_map.h"
#include "gauge/error_messages.h"
#include "gauge/gauge_session.h"

namespace {

// The step, such as "F101  I18", goes into its own field as well as into the message, so the
// failed request can be told from either.
GaugeError restoreFailure(BusResult code, const QString &step) {
    return {code, step, withLowByte(QStringLiteral("Communication-Error.  %1   Code ").arg(step), code)};
}

}  // namespace

// Code 0 because no bus request failed. The step is a marker: restoreBackupUnrecorded compares
// against it to tell a refused change from a bus error.
GaugeError GaugeSession::declined() {
    return {0, QString::fromLatin1(kDeclinedStep), QStringLiteral("Nothing was written to the gauge.")};
}

// Runs writes between BusF48WithCode and a plain BusF48. If the first request fails, writes is not
// called at all. The closing request goes out even when writes failed, so writes must report its
// error by returning it, not by throwing, which would skip the closing.
std::optional<GaugeError> GaugeSession::writeInServiceMode(const std::function<std::optional<GaugeError>()> &writes) {
    const std::uint8_t a = kDeviceBusAddress;
    std::uint8_t id[6] = {};
    if (const BusResult r = twice([&] { return link_.BusF48WithCode(a, id[0], id[1], id[2], id[3], id[4], id[5]); });
        r != 0) {
        return restoreFailure(r, QStringLiteral("F48"));
    }
    std::optional<GaugeError> error = writes();
    twice([&] { return link_.BusF48(a, id[0], id[1], id[2], id[3], id[4], id[5]); });
    return error;
}

// Puts the parts back one at a time: display, adjust factors, leak stop time, then the three
// service items. A part the backup does not hold is skipped. Each one is recorded through done()
// only after its write succeeded, and the first error or refusal ends the restore, so differences
// is filled only when every held part went back and could be read again.
std::optional<GaugeError> GaugeSession::restoreBackupUnrecorded(const GaugeBackup &backup, QStringList &differences) {
    const std::uint8_t a = kDeviceBusAddress;
    const GaugeMemory &held = backup.held;
    const auto part = [&](BackupItem item) { return changedPart(held, item, backup.deviceType); };
    // What has gone back so far: read back at the end, and named when a later part is stopped.
    GaugeMemory restored;
    QStringList restoredItems;
    const auto done = [&](BackupItem item, const GaugeMemory &m) {
        restored.indexes.insert(m.indexes.begin(), m.indexes.end());
        restored.coefficients.insert(m.coefficients.begin(), m.coefficients.end());
        restoredItems << changeText(item);
    };
    // A refusal before anything was written is a plain decline. After the display went back, for
    // example, the message has to name "Write of the display configuration" instead, because the
    // gauge is no longer as it was.
    const auto stopped = [&]() -> GaugeError {
        if (restoredItems.isEmpty()) {
            return declined();
        }
        return {0, QStringLiteral("restore"),
                QStringLiteral("The restore stopped part-way: only these were written back: %1.")
                    .arg(restoredItems.join(QStringLiteral(", ")))};
    };

    if (const GaugeMemory display = part(BackupItem::Display); !display.empty()) {
        // Nothing has gone back before this part, so its error is passed on as it is, a refusal
        // included.
        if (auto error = writeDisplayMemoryUnrecorded(backup.deviceType, display)) {
            return error;
        }
        done(BackupItem::Display, display);
    }
    // Both factors go out in one call, so a backup that holds only one of them is not used for
    // this part.
    if (const GaugeMemory adjust = part(BackupItem::Adjust); adjust.coefficients.size() == 2) {
        if (auto error =
                writeAdjustFactorsUnrecorded(SingleFromBits(adjust.coefficients.at(Coefficient::AdjustZero)),
                                             SingleFromBits(adjust.coefficients.at(Coefficient::AdjustGain)))) {
            // The decline text says that nothing was written, which is wrong once the display has
            // gone back; stopped() picks the right words.
            return error->step == QLatin1String(kDeclinedStep) ? stopped() : *error;
        }
        done(BackupItem::Adjust, adjust);
    }
    if (const GaugeMemory leak = part(BackupItem::LeakStopTime); !leak.empty()) {
        const std::array<std::uint8_t, 5> &d = leak.indexes.at(ConfigIndex::LeakStopTime);
        // The replaced values are left empty here. When a backup is to be made, backupOnPort takes
        // the old value from the readings or reads it from the gauge.
        if (!mayChange({BackupItem::LeakStopTime, {}, leak})) {
            return stopped();
        }
        if (const BusResult r =
                twice([&] { return link_.BusF101(a, ConfigIndex::LeakStopTime, d[0], d[1], d[2], d[3], d[4]); });
            r != 0) {
            return restoreFailure(r, QStringLiteral("F101  I18"));
        }
        done(BackupItem::LeakStopTime, leak);
    }
    // The resolution, the service indexes and the scale are written in service mode, as their procedures do,
    // each after reading what it replaces.
    for (const BackupItem item : {BackupItem::Resolution, BackupItem::ServiceIndexes, BackupItem::Scale}) {
        const GaugeMemory values = part(item);
        if (values.empty()) {
            continue;
        }
        GaugeChange change{item, {}, values};
        for (const auto &[index, ignored] : values.indexes) {
            // Collects the old values in change.replaced, so this must come before mayChange,
            // which hands them to the backup.
            if (auto error = readAddress({MemoryAddress::Index, index}, change.replaced)) {
                return restoreFailure(error->code, QStringLiteral("F100  I%1").arg(index));
            }
        }
        for (const auto &[number, ignored] : values.coefficients) {
            if (auto error = readAddress({MemoryAddress::Coefficient, number}, change.replaced)) {
                return restoreFailure(error->code, QStringLiteral("F30  I%1").arg(number));
            }
        }
        // Asked before the service mode is entered, so a refusal sends no F48 request for this
        // item.
        if (!mayChange(change)) {
            return stopped();
        }
        if (auto error = writeInServiceMode([&]() -> std::optional<GaugeError> {
                for (const auto &entry : values.indexes) {
                    const auto i = static_cast<std::uint8_t>(entry.first);
                    const std::array<std::uint8_t, 5> &d = entry.second;  // clang 14 cannot capture a binding
                    if (const BusResult r = twice([&] { return link_.BusF101(a, i, d[0], d[1], d[2], d[3], d[4]); });
                        r != 0) {
                        return restoreFailure(r, QStringLiteral("F101  I%1").arg(i));
                    }
                }
                for (const auto &entry : values.coefficients) {
                    const auto n = static_cast<std::uint8_t>(entry.first);
                    // Undoes SingleBits: the request takes a float, and the backup holds its bit
                    // pattern.
                    const float value = SingleFromBits(entry.second);
                    if (const BusResult r = twice([&] { return link_.BusF31(a, n, value); }); r != 0) {
                        return restoreFailure(r, QStringLiteral("F31  I%1").arg(n));
                    }
                }
                return std::nullopt;
            })) {
            return error;
        }
        done(item, values);
    }
    // Only what was written back is compared, not all of backup.held. If no part was held,
    // restored is empty and nothing is read.
    return compareWithGauge(restored, differences);
}

// Reads each expected address into a fresh memory and lists where the two differ. No error means
// only that the reading worked; whether the values match is told by differences. When a read
// fails, differences keeps what the caller passed in.
std::optional<GaugeError> GaugeSession::compareWithGauge(const GaugeMemory &expected, QStringList &differences) {
    GaugeMemory found;
    for (const auto &entry : expected.indexes) {
        step();
        if (auto error = readAddress({MemoryAddress::Index, entry.first}, found)) {
            return error;
        }
    }
    for (const auto &entry : expected.coefficients) {
        step();
        if (auto error = readAddress({MemoryAddress::Coefficient, entry.first}, found)) {
            return error;
        }
    }
    differences = memoryDifferences(expected, found);
    return std::nullopt;
}

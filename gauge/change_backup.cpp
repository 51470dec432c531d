// Before the first change of a procedure: which gauge is on the port, and the backup of what the change
// replaces in that gauge, never in another one read before.
#include "buslink/device_data_map.h"
#include "gauge/error_messages.h"
#include "gauge/gauge_session.h"

std::optional<std::int32_t> GaugeSession::serialOnPort(std::optional<GaugeError> &error) {
    if (!serial_) {
        std::int32_t serial = 0;
        if (const BusResult r = twice([&] { return link_.BusF69(kDeviceBusAddress, serial); }); r != 0) {
            error = GaugeError{r, QStringLiteral("F69"), withCode(communicationError("69"), r)};
            return std::nullopt;
        }
        serial_ = serial;
    }
    return serial_;
}

bool GaugeSession::mayChange(const GaugeChange &change) {
    // A stop asked for before the first change is sent leaves the gauge untouched.
    if (!changeStarted_ && link_.interruptRequested()) {
        return false;
    }
    if (beforeChange_) {
        GaugeReadings gauge;
        QString why;
        std::optional<GaugeBackup> backup = backupOnPort(change, gauge, why);
        // What the procedure's event tells: the first value replaced at each address, the last one written.
        if (backup) {
            replaced_.indexes.insert(backup->held.indexes.begin(), backup->held.indexes.end());
            replaced_.coefficients.insert(backup->held.coefficients.begin(), backup->held.coefficients.end());
            replacedKnown_ = true;
        }
        if (!beforeChange_(PendingChange{change, gauge, std::move(backup), why})) {
            return false;
        }
        // Keeping the backup takes a while (the file is synced): a stop asked for meanwhile still counts.
        if (!changeStarted_ && link_.interruptRequested()) {
            return false;
        }
    } else if (!change.replaced.indexes.empty() || !change.replaced.coefficients.empty()) {
        // Without backups the event still names what the procedure has just read the gauge to hold.
        replaced_.indexes.insert(change.replaced.indexes.begin(), change.replaced.indexes.end());
        replaced_.coefficients.insert(change.replaced.coefficients.begin(), change.replaced.coefficients.end());
        replacedKnown_ = true;
    }
    changeStarted_ = true;
    for (const auto &[index, bytes] : change.written.indexes) {
        written_.indexes[index] = bytes;
    }
    for (const auto &[number, bits] : change.written.coefficients) {
        written_.coefficients[number] = bits;
    }
    return true;
}

std::optional<GaugeBackup> GaugeSession::backupOnPort(const GaugeChange &change, GaugeReadings &gauge, QString &why) {
    if (!identified_ || !identified_->kind) {
        why = QStringLiteral("the gauge on the port has not been identified");
        return std::nullopt;
    }
    std::optional<GaugeError> error;
    const std::optional<std::int32_t> serial = serialOnPort(error);
    if (!serial) {
        why = QStringLiteral("its serial number could not be read (%1)").arg(error->message);
        return std::nullopt;
    }
    const auto &id = identified_->bytes;
    gauge = GaugeReadings{identified_->kind->deviceType, {id[0], id[1], id[2], id[3]}, {}, std::nullopt};
    gauge.information.serialNumber = serial;
    // The face's readings count only when they are of this very gauge: the same model, firmware and serial.
    if (const std::optional<GaugeReadings> last = lastReadings_ ? lastReadings_() : std::nullopt;
        last && last->deviceType == gauge.deviceType && last->identity == gauge.identity &&
        last->information.serialNumber == serial) {
        gauge = *last;
    }
    if (std::optional<GaugeBackup> backup = backupBefore(change, gauge, why)) {
        return backup;
    }
    // What the readings lack is read from the gauge: the display configuration as a Read of the Units page
    // reads it, so that the backup also opens as a configuration file; other values one request each.
    GaugeChange withRead = change;
    if (change.item == BackupItem::Display) {
        const UnitConfigurationReading units = readUnitConfigurationUnrecorded(gauge.deviceType);
        if (units.error) {
            why = QStringLiteral("what it holds could not be read (%1)").arg(units.error->message);
            return std::nullopt;
        }
        gauge.units = units;
    } else {
        const GaugeMemory known = heldValues(change, gauge);
        const ChangedAddresses addresses = addressesOf(change.item, gauge.deviceType);
        std::vector<MemoryAddress> missing;
        for (const int index : addresses.indexes) {
            if (known.indexes.count(index) == 0) {
                missing.push_back({MemoryAddress::Index, index});
            }
        }
        for (const int number : addresses.coefficients) {
            if (known.coefficients.count(number) == 0) {
                missing.push_back({MemoryAddress::Coefficient, number});
            }
        }
        for (const MemoryAddress &address : missing) {
            step();
            if (const std::optional<GaugeError> failed = readAddress(address, withRead.replaced)) {
                why = QStringLiteral("what it holds could not be read (%1)").arg(failed->message);
                return std::nullopt;
            }
        }
    }
    return backupBefore(withRead, gauge, why);
}

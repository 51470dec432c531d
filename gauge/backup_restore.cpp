// Writing back the values a backup holds besides the display configuration: each with the requests of the
// procedure that changes it, the current value read first where that procedure reads it.
#include "buslink/device_data_map.h"
#include "gauge/error_messages.h"
#include "gauge/gauge_session.h"

namespace {

GaugeError restoreFailure(BusResult code, const QString &step) {
    return {code, step, withLowByte(QStringLiteral("Communication-Error.  %1   Code ").arg(step), code)};
}

}  // namespace

GaugeError GaugeSession::declined() {
    return {0, QString::fromLatin1(kDeclinedStep), QStringLiteral("Nothing was written to the gauge.")};
}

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

std::optional<GaugeError> GaugeSession::writeBackupValues(const GaugeBackup &backup) {
    const std::uint8_t a = kDeviceBusAddress;
    if (backup.adjustZero && backup.adjustGain) {
        if (auto error = writeAdjustFactors(*backup.adjustZero, *backup.adjustGain)) {
            return error;
        }
    }
    if (backup.leakStopSeconds) {
        if (auto error = writeLeakStopTime(*backup.leakStopSeconds)) {
            return error;
        }
    }
    if (backup.resolution) {
        GaugeChange change{BackupItem::Resolution, 0.0F, {}};
        if (const BusResult r = twice([&] { return link_.BusF30(a, Coefficient::Resolution, *change.resolution); });
            r != 0) {
            return restoreFailure(r, QStringLiteral("F30  I92"));
        }
        if (!mayChange(change)) {
            return declined();
        }
        if (auto error = writeInServiceMode([&]() -> std::optional<GaugeError> {
                const BusResult r = twice([&] { return link_.BusF31(a, Coefficient::Resolution, *backup.resolution); });
                return r == 0 ? std::nullopt : std::optional(restoreFailure(r, QStringLiteral("F31  I92")));
            })) {
            return error;
        }
    }
    // The service indexes together, the scale apart, as their procedures write them.
    const std::pair<BackupItem, std::vector<int>> groups[] = {
        {BackupItem::ServiceIndexes, {ConfigIndex::ServiceCheck, ConfigIndex::ChannelFlags, ConfigIndex::ServiceGroup}},
        {BackupItem::Scale, {ConfigIndex::Scale}}};
    for (const auto &group : groups) {
        GaugeChange change{group.first, std::nullopt, {}};
        for (const int index : group.second) {
            if (backup.configIndexes.count(index) == 0) {
                continue;
            }
            std::array<std::uint8_t, 5> &d = change.configIndexes[index];
            const auto i = static_cast<std::uint8_t>(index);
            if (const BusResult r = twice([&] { return link_.BusF100(a, i, d[0], d[1], d[2], d[3], d[4]); }); r != 0) {
                return restoreFailure(r, QStringLiteral("F100  I%1").arg(index));
            }
        }
        if (change.configIndexes.empty()) {
            continue;
        }
        if (!mayChange(change)) {
            return declined();
        }
        if (auto error = writeInServiceMode([&]() -> std::optional<GaugeError> {
                for (const auto &[index, ignored] : change.configIndexes) {
                    const std::array<std::uint8_t, 5> &d = backup.configIndexes.at(index);
                    const auto i = static_cast<std::uint8_t>(index);
                    const BusResult r = twice([&] { return link_.BusF101(a, i, d[0], d[1], d[2], d[3], d[4]); });
                    if (r != 0) {
                        return restoreFailure(r, QStringLiteral("F101  I%1").arg(index));
                    }
                }
                return std::nullopt;
            })) {
            return error;
        }
    }
    return std::nullopt;
}

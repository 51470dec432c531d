// Service procedures: the configuration check and repair, and the two resolution changes.
#include <cmath>

#include "buslink/big_endian.h"
#include "buslink/clock.h"
#include "buslink/device_data_map.h"
#include "gauge/error_messages.h"
#include "gauge/gauge_session.h"
#include "gauge/number_format.h"

namespace {

constexpr float kTargetResolution = 0.001F;
// The 32-bit real nearest to 0.002 is slightly above this limit, about 0.002000000095, so a device
// at exactly that resolution is changed too. A limit written as a float would leave it alone.
constexpr long double kResolutionLimit = 0.002L;  // compared with the 32-bit real as it is
constexpr int kSettleAfterWriteMs = 1000;
constexpr long double kMaxScale = 65535.0L;

const QString kRemoveBattery =
    QStringLiteral("Please remove Battery or disconnect device from powersupply for 5 seconds.");
const QString kF48Error = QStringLiteral("Communication-Error.  F48   Code ");
const QString kNoChanges = QStringLiteral("No changes made.");

std::array<std::uint8_t, 5> asArray(const std::uint8_t (&d)[5]) {
    return {d[0], d[1], d[2], d[3], d[4]};
}

QString indexLine(int index, const std::uint8_t (&d)[5]) {
    return QStringLiteral("Index %1 : %2  %3  %4  %5  %6").arg(index).arg(d[0]).arg(d[1]).arg(d[2]).arg(d[3]).arg(d[4]);
}

}  // namespace

// Reads three indexes, compares them with the expected values and, if one byte deviates, writes
// all three anew. A device of another class, or of group 3 and above, is turned away before the
// first exchange.
ServiceReport GaugeSession::checkConfigurationUnrecorded(std::uint8_t deviceClass, std::uint8_t deviceGroup) {
    ServiceReport report;
    report.outputText = QStringLiteral("Device not supported");
    if (deviceClass != DeviceClassCode::Tarn || deviceGroup >= 3) {
        return report;
    }
    const std::uint8_t a = kDeviceBusAddress;
    report.outputText = QStringLiteral("The configuration was ok. No changes made.");
    std::uint8_t index0[5] = {}, index2[5] = {}, index3[5] = {};
    const std::pair<std::uint8_t, std::uint8_t *> reads[] = {
        {ConfigIndex::ServiceCheck, index0}, {ConfigIndex::ChannelFlags, index2}, {ConfigIndex::ServiceGroup, index3}};
    // In the same order as the reads above, since one loop index serves both.
    const QString readErrors[] = {QStringLiteral("Communication-Error.  F100 I0  Code "),
                                  QStringLiteral("Communication-Error.  F100 I2 Code "),
                                  QStringLiteral("Communication-Error.  F100 I3 Code ")};
    for (std::size_t i = 0; i < 3; ++i) {
        std::uint8_t *d = reads[i].second;
        // The bytes are filled in through references, so each read lands in the array its pair
        // points to.
        const BusResult r = twice([&] { return link_.BusF100(a, reads[i].first, d[0], d[1], d[2], d[3], d[4]); });
        if (r != 0) {
            report.messages << withLowByte(readErrors[i], r);
            return report;
        }
    }
    report.labels[0] = indexLine(0, index0);
    report.labels[2] = indexLine(2, index2);
    report.labels[3] = indexLine(3, index3);
    // Not all bytes are compared: the first of index 0, the first four of index 2 and the second
    // of index 3. The others cannot cause a repair, but when one takes place they are overwritten
    // with 0.
    const bool ok = index0[0] == kServiceCheckValue && index2[0] == kChannelFlagsConfigured[0] &&
                    index2[1] == kChannelFlagsConfigured[1] && index2[2] == kChannelFlagsConfigured[2] &&
                    index2[3] == kChannelFlagsConfigured[3] && index3[1] == kServiceGroupValue;
    if (ok) {
        return report;
    }
    // Hands over the contents just read as what is about to be replaced, so it has to come after
    // the reads and before the first write.
    if (!mayChange({BackupItem::ServiceIndexes,
                    {{{ConfigIndex::ServiceCheck, asArray(index0)},
                      {ConfigIndex::ChannelFlags, asArray(index2)},
                      {ConfigIndex::ServiceGroup, asArray(index3)}},
                     {}},
                    {}})) {
        report.outputText = kNoChanges;
        return report;
    }
    // Obtained before the writes because the closing BusF48 passes these six bytes on again; if
    // this call fails, nothing has been written yet.
    std::uint8_t id[6] = {};
    BusResult r = twice([&] { return link_.BusF48WithCode(a, id[0], id[1], id[2], id[3], id[4], id[5]); });
    if (r != 0) {
        report.messages << withLowByte(kF48Error, r);
        return report;
    }
    const QString writeError = QStringLiteral("Communication-Error.  WriteError   Code ");
    if ((r = twice([&] { return link_.BusF101(a, ConfigIndex::ServiceCheck, kServiceCheckValue, 0, 0, 0, 0); })) != 0) {
        report.messages << withLowByte(writeError, r);  // the repair goes on with the next index
    }
    if ((r = twice([&] {
             return link_.BusF101(a, ConfigIndex::ChannelFlags, kChannelFlagsConfigured[0], kChannelFlagsConfigured[1],
                                  kChannelFlagsConfigured[2], kChannelFlagsConfigured[3], 0);
         })) != 0) {
        report.messages << withLowByte(writeError, r);
    }
    // A failure here returns without the closing BusF48, whereas a failure of the two writes
    // before it only adds its message.
    if ((r = twice([&] { return link_.BusF101(a, ConfigIndex::ServiceGroup, 0, kServiceGroupValue, 0, 0, 0); })) != 0) {
        report.messages << withLowByte(writeError, r);
        return report;
    }
    twice([&] { return link_.BusF48(a, id[0], id[1], id[2], id[3], id[4], id[5]); });
    report.messages << QStringLiteral(
        "The device had a deviation in configuration. Changes done. Please remove Battery for 5 seconds.");
    report.outputText = QStringLiteral("The device had a deviation in configuration.");
    return report;
}

// Reads the resolution, writes the target if it is above the limit, and reads it again, so that
// the new label shows what the device answers and not what was sent.
ServiceReport GaugeSession::changeResolutionByCoefficientUnrecorded() {
    ServiceReport report;
    const std::uint8_t a = kDeviceBusAddress;
    const QString readError = QStringLiteral("Communication-Error.  F30  I92   Code ");
    // Works on the report by reference: labels set before the failure are still in the report it
    // returns.
    const auto stop = [&](BusResult r, const QString &text) {
        report.messages << withLowByte(text, r);
        report.lastCode = r;
        return report;
    };
    float resolution = 0.0F;
    BusResult r = twice([&] { return link_.BusF30(a, Coefficient::Resolution, resolution); });
    if (r != 0) {
        return stop(r, readError);
    }
    report.labels[0] = QStringLiteral("Reolution is : ") + formatFixed(resolution, 5);
    report.labels[1] = QStringLiteral("no changes made ...");
    // Written as a negated comparison so that a NaN also ends here, without a write.
    if (!(static_cast<long double>(resolution) > kResolutionLimit)) {
        report.outputText = QStringLiteral("done...");
        return report;
    }
    // A refusal marks the report as failed but leaves lastCode alone, as there was no bus error.
    if (!mayChange({BackupItem::Resolution, {{}, {{Coefficient::Resolution, SingleBits(resolution)}}}, {}})) {
        report.outputText = kNoChanges;
        report.failed = true;
        return report;
    }
    std::uint8_t id[6] = {};
    if ((r = twice([&] { return link_.BusF48WithCode(a, id[0], id[1], id[2], id[3], id[4], id[5]); })) != 0) {
        return stop(r, kF48Error);
    }
    if ((r = twice([&] { return link_.BusF31(a, Coefficient::Resolution, kTargetResolution); })) != 0) {
        return stop(r, QStringLiteral("Communication-Error.  F31  I92   Code "));
    }
    // The result is not kept; the read after the pause decides how the procedure ends.
    twice([&] { return link_.BusF48(a, id[0], id[1], id[2], id[3], id[4], id[5]); });
    link_.clock().sleep(kSettleAfterWriteMs);
    if ((r = twice([&] { return link_.BusF30(a, Coefficient::Resolution, resolution); })) != 0) {
        // The same text as for the first read, but by now the new resolution has already been
        // sent.
        return stop(r, readError);
    }
    report.labels[1] = QStringLiteral("New Reolution is : ") + formatFixed(resolution, 5);
    report.messages << kRemoveBattery;
    report.outputText = QStringLiteral("done...");
    return report;
}

// Here the resolution is not stored but follows from the pressure range divided by the scale, so a
// finer resolution means a larger scale. With 0 to 30 bar a scale of 3000 gives 0.01 bar, and
// 0.001 bar needs 30000.
ServiceReport GaugeSession::changeResolutionByScaleUnrecorded(float pressureMin, float pressureMax) {
    ServiceReport report;
    const std::uint8_t a = kDeviceBusAddress;
    const auto stop = [&](BusResult r, const QString &text) {
        report.messages << withLowByte(text, r);
        report.lastCode = r;
        return report;
    };
    std::uint8_t d[5] = {};
    BusResult r = twice([&] { return link_.BusF100(a, ConfigIndex::Scale, d[0], d[1], d[2], d[3], d[4]); });
    if (r != 0) {
        return stop(r, QStringLiteral("Communication-Error.  F100  I4   Code "));
    }
    // High byte first: 117 and 48 make 30000.
    const int scale = d[0] * 256 + d[1];
    // Widened before the subtraction, so that the difference is not rounded to a 32-bit real.
    const long double span = static_cast<long double>(pressureMax) - static_cast<long double>(pressureMin);
    // Has to come before the division by the scale below.
    if (scale == 0) {
        // No resolution follows from a scale of 0: nothing is written.
        const QString why = QStringLiteral("The scale of the device is 0. No changes made.");
        report.outputText = why;
        report.messages << why;
        report.failed = true;
        return report;
    }
    const auto resolution = static_cast<float>(span / scale);
    report.labels[0] = QStringLiteral("Reolution is : ") + formatFixed(resolution, 3) +
                       QStringLiteral("     Scale = ") + QString::number(scale);
    report.labels[1] =
        QStringLiteral("P-Span (Range) is : ") + formatFixed(static_cast<double>(span), 3) + QStringLiteral(" bar");
    report.labels[2] = QStringLiteral("no changes made ...");
    report.outputText = QStringLiteral("no changes made ...");
    // A range whose maximum is not above its minimum gives a resolution of zero or less and ends
    // here as well, without a write.
    if (!(static_cast<long double>(resolution) > kResolutionLimit)) {
        report.outputText = QStringLiteral("done...");
        return report;
    }
    // Halves go to the even neighbour (the default rounding mode).
    const long double newScale = std::nearbyint(span / 0.001L);
    // A range of 60 bar needs 60000 and passes; 100 bar would need 100000 and is refused.
    if (newScale > kMaxScale || newScale < 1) {
        // The scale field holds 16 bits: a cut-off value would set a wrong resolution.
        report.outputText =
            QStringLiteral("No changes made: scale %1 too large.").arg(static_cast<double>(newScale), 0, 'f', 0);
        report.messages << QStringLiteral(
                               "A resolution of 0.001 bar needs a scale of %1, more than the device can hold. "
                               "No changes made.")
                               .arg(static_cast<double>(newScale), 0, 'f', 0);
        report.failed = true;
        return report;
    }
    // Comes after the range check, so a change that cannot be carried out is never put forward.
    if (!mayChange({BackupItem::Scale, {{{ConfigIndex::Scale, asArray(d)}}, {}}, {}})) {
        report.outputText = kNoChanges;
        report.failed = true;
        return report;
    }
    report.outputText = QStringLiteral("Set BRIX Solution to 0.001 bar ...");
    std::uint8_t id[6] = {};
    if ((r = twice([&] { return link_.BusF48WithCode(a, id[0], id[1], id[2], id[3], id[4], id[5]); })) != 0) {
        return stop(r, kF48Error);
    }
    // Fits without loss, because the check above leaves 1 to 65535.
    const auto scaleValue = static_cast<std::uint16_t>(newScale);
    const auto high = static_cast<std::uint8_t>(scaleValue >> 8);
    const auto low = static_cast<std::uint8_t>(scaleValue & 0xFF);
    // The index is written as a whole: the last three bytes go back as they were read, and only
    // the first two hold the scale.
    if ((r = twice([&] { return link_.BusF101(a, ConfigIndex::Scale, high, low, d[2], d[3], d[4]); })) != 0) {
        return stop(r, QStringLiteral("Communication-Error.  F101  I4   Code "));
    }
    // Unlike in changeResolutionByCoefficientUnrecorded this result is kept and reaches the caller
    // in lastCode, without a message of its own.
    r = twice([&] { return link_.BusF48(a, id[0], id[1], id[2], id[3], id[4], id[5]); });
    // Shows the scale that was sent; it is not read back here.
    report.labels[2] = QStringLiteral("New Reolution is : 0.001bar   Scale") + QString::number(scaleValue);
    report.messages << kRemoveBattery;
    report.outputText = QStringLiteral("done...");
    report.lastCode = r;
    return report;
}

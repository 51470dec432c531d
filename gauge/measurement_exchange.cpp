// Live values, the actual pressure, the adjust factors and the leak stop time.
#include "buslink/big_endian.h"
#include "buslink/device_data_map.h"
#include "gauge/error_messages.h"
#include "gauge/gauge_session.h"

namespace {

// The error keeps the whole code, whatever withLowByte puts of it into the text.
GaugeError lowByteFailure(BusResult code, QString step, const char *function) {
    return {code, std::move(step), withLowByte(communicationError(function), code)};
}

}  // namespace

// Reads the channels in their fixed order and stops at the first failure. Values read before it
// stay in the result beside the failure, and the channels after it are not marked as reached.
LiveValues GaugeSession::readLiveValues(std::uint8_t channelMask) {
    LiveValues live;
    for (std::size_t i = 0; i < kShownChannels.size(); ++i) {
        ChannelValue &c = live.channels[i];
        // Set before the mask is looked at: a channel the gauge does not have counts as reached
        // but stays without a value.
        c.reached = true;
        if ((channelMask & kShownChannelBits[i]) == 0) {
            continue;
        }
        float value = 0.0F;
        std::uint8_t status = 0;
        const BusResult r = twice([&] { return link_.BusF73(kDeviceBusAddress, kShownChannels[i], value, status); });
        if (r != 0) {
            live.failed = true;
            live.failure = {r, QStringLiteral("F73 channel %1").arg(kShownChannels[i]),
                            withCode(communicationError("73"), r)};
            break;
        }
        c.value = value;
        c.status = status;
        // Comes after a successful read, so a masked or failed T makes no step.
        if (kShownChannels[i] == Channel::T) {
            step();
        }
    }
    return live;
}

BusResult GaugeSession::readActualPressure(float &value) {
    std::uint8_t status = 0;
    return twice([&] { return link_.BusF73(kDeviceBusAddress, Channel::P1, value, status); });
}

// Sends both factors first and then the command that follows them; a failure returns at once, so
// the command is never sent after a failed factor. When the gain fails, the zero has already been
// sent.
std::optional<GaugeError> GaugeSession::writeAdjustFactorsUnrecorded(float zero, float gain,
                                                                     std::optional<std::pair<float, float>> held) {
    GaugeMemory replaced;
    // Without held values the record of what is replaced stays empty.
    if (held) {
        replaced.coefficients = {{Coefficient::AdjustZero, SingleBits(held->first)},
                                 {Coefficient::AdjustGain, SingleBits(held->second)}};
    }
    // Has to come before the first write: a refusal returns with nothing sent to the device.
    if (!mayChange(
            {BackupItem::Adjust,
             replaced,
             {{}, {{Coefficient::AdjustZero, SingleBits(zero)}, {Coefficient::AdjustGain, SingleBits(gain)}}}})) {
        return declined();
    }
    const std::uint8_t a = kDeviceBusAddress;
    BusResult r = 0;
    if ((r = twice([&] { return link_.BusF31(a, Coefficient::AdjustZero, zero); })) != 0) {
        return lowByteFailure(r, QStringLiteral("F31 coefficient 64"), "31");
    }
    if ((r = twice([&] { return link_.BusF31(a, Coefficient::AdjustGain, gain); })) != 0) {
        return lowByteFailure(r, QStringLiteral("F31 coefficient 65"), "31");
    }
    if ((r = twice([&] { return link_.BusF95(a, kCommandTakeAdjust, 0.0F); })) != 0) {
        return lowByteFailure(r, QStringLiteral("F95 command 1"), "95");
    }
    return std::nullopt;
}

std::optional<GaugeError> GaugeSession::writeLeakStopTimeUnrecorded(int seconds) {
    // High byte first: 300 seconds become 1 and 44. Two bytes hold 0 to 65535, and the caller has
    // to stay in that range.
    const auto high = static_cast<std::uint8_t>(seconds / 256);
    const auto low = static_cast<std::uint8_t>(seconds % 256);
    // The five bytes announced here are the ones sent below; change both together.
    if (!mayChange({BackupItem::LeakStopTime, {}, {{{ConfigIndex::LeakStopTime, {high, low, 0, 0, 0}}}, {}}})) {
        return declined();
    }
    const BusResult r =
        twice([&] { return link_.BusF101(kDeviceBusAddress, ConfigIndex::LeakStopTime, high, low, 0, 0, 0); });
    if (r != 0) {
        return lowByteFailure(r, QStringLiteral("F101 index 18"), "101");
    }
    return std::nullopt;
}

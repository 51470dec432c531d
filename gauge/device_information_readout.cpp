// The device information readout: serial number, ranges, coefficients, channels and the leak test.
#include "buslink/device_data_map.h"
#include "gauge/error_messages.h"
#include "gauge/gauge_session.h"

namespace {

// Joins the code, the name of the step and the message into one error, so that each failed read
// below reports in the same form.
GaugeError failure(BusResult code, QString step, const QString &text) {
    return {code, std::move(step), withCode(text, code)};
}

}  // namespace

// Reads in a fixed order and stops at the first failure: info then holds what was read before it,
// with the error and the step that failed.
DeviceInformation GaugeSession::readDeviceInformationUnrecorded(int deviceType) {
    DeviceInformation info;
    const std::uint8_t a = kDeviceBusAddress;

    step();
    std::int32_t serial = 0;
    BusResult r = twice([&] { return link_.BusF69(a, serial); });
    if (r != 0) {
        info.error = failure(r, QStringLiteral("F69"), communicationError("69"));
        return info;
    }
    info.serialNumber = serial;
    // Set only after a successful read, so a failed one leaves the session's earlier number as it
    // was.
    serial_ = serial;

    // Pairs each coefficient number with the field it fills. A field is written only after its
    // read succeeds, so when the third read fails, the first two are set and the other five stay
    // empty.
    const std::pair<std::uint8_t, std::optional<float> *> coefficients[] = {
        {Coefficient::PressureRangeMin, &info.pressureMin},
        {Coefficient::PressureRangeMax, &info.pressureMax},
        {Coefficient::TemperatureRangeMin, &info.temperatureMin},
        {Coefficient::TemperatureRangeMax, &info.temperatureMax},
        {Coefficient::ZeroKey, &info.zeroKey},
        {Coefficient::AdjustZero, &info.adjustZero},
        {Coefficient::AdjustGain, &info.adjustGain}};
    for (const auto &[coefficient, field] : coefficients) {
        step();
        float value = 0.0F;
        const std::uint8_t number = coefficient;  // clang 14 cannot capture a structured binding
        if ((r = twice([&] { return link_.BusF30(a, number, value); })) != 0) {
            info.error = failure(r, QStringLiteral("F30 coefficient %1").arg(number), communicationError("30"));
            return info;
        }
        *field = value;
    }

    step();
    // Set before the request, so that a failed request can be told from one that was never
    // reached.
    info.channelFlagsAsked = true;
    std::uint8_t d[5] = {};
    r = twice([&] { return link_.BusF100(a, ConfigIndex::ChannelFlags, d[0], d[1], d[2], d[3], d[4]); });
    if (r != 0) {
        info.error =
            failure(r, QStringLiteral("F100 index 2"), QStringLiteral("Communication-Error.  N\u00B0 100 I2 Code "));
        return info;
    }
    // A channel counts as present when either of the first two bytes has its bit: 0x03 and 0x20
    // give 0x23. The other three bytes are not used.
    info.channelMask = static_cast<std::uint8_t>(d[0] | d[1]);

    step();
    // On false info.error is already filled and the caller must return at once. Value and status
    // are written only on success, while reached is set before the request.
    const auto readChannel = [&](std::uint8_t channel, ChannelValue &out) {
        float value = 0.0F;
        std::uint8_t status = 0;
        out.reached = true;
        const BusResult result = twice([&] { return link_.BusF73(a, channel, value, status); });
        if (result != 0) {
            info.error = failure(result, QStringLiteral("F73 channel %1").arg(channel),
                                 QStringLiteral("Communication-Error.  N\u00B0 73 I %1  Code ").arg(channel));
            return false;
        }
        out.value = value;
        out.status = status;
        return true;
    };
    for (std::size_t i = 0; i < kShownChannels.size(); ++i) {
        // The step before the loop belongs to the first channel, so the number of steps is the
        // same whether or not channels are present.
        if (i > 0) {
            step();
        }
        info.channels[i].reached = true;
        // The bit is tested first, so no request goes out for an absent channel: it is marked as
        // reached but has no value. With mask 0x23 a channel of bit 0x04 is skipped.
        if ((*info.channelMask & kShownChannelBits[i]) != 0 && !readChannel(kShownChannels[i], info.channels[i])) {
            return info;
        }
    }

    if (deviceType == 8) {
        // One variable serves all three reads, so each result is copied out before the next read
        // overwrites it. Only the status of the leak time is kept.
        ChannelValue leak;
        step();
        if (!readChannel(Channel::LeakTime, leak)) {
            return info;
        }
        info.leakTime = leak.value;
        info.leakStatus = leak.status;
        step();
        if (!readChannel(Channel::P2, leak)) {
            return info;
        }
        info.leakStopValue = leak.value;
        step();
        if (!readChannel(Channel::Tob2, leak)) {
            return info;
        }
        info.leakStartValue = leak.value;
    }
    return info;
}

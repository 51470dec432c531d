#include "calibration/pressure_sample.h"

#include <algorithm>
#include <cmath>

#include "gauge/gauge_session.h"

PressureSample readPressureSample(GaugeSession &session, std::uint8_t channel) {
    if (channel != Channel::P1 && channel != Channel::P2) {
        return {std::nullopt, GaugeError{0, QStringLiteral("setup"),
                                         QStringLiteral("Channel %1 is not a pressure channel.").arg(channel)}};
    }
    const auto shown = std::find(kShownChannels.begin(), kShownChannels.end(), channel);
    const auto i = static_cast<std::size_t>(shown - kShownChannels.begin());
    const LiveValues live = session.readLiveValues(kShownChannelBits[i]);
    if (live.failed) {
        return {std::nullopt, live.failure};
    }
    const ChannelValue &c = live.channels[i];
    // A value that is no number is no pressure either: like an overload it says nothing of the pressure.
    if (!c.value || c.status != 0 || !std::isfinite(*c.value)) {
        return {};
    }
    return {c.value, std::nullopt};
}

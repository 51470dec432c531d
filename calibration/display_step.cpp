#include "calibration/display_step.h"

#include <cmath>

#include "buslink/device_data_map.h"
#include "gauge/error_messages.h"
#include "gauge/gauge_session.h"

bool holdsDisplayStep(std::uint8_t deviceClass) {
    return deviceClass == DeviceClassCode::Sikt || deviceClass == DeviceClassCode::Drov;
}

double displayStepOf(std::uint8_t deviceClass, std::optional<float> resolutionCoefficient) {
    if (holdsDisplayStep(deviceClass) && resolutionCoefficient && std::isfinite(*resolutionCoefficient) &&
        *resolutionCoefficient > 0.0F) {
        return *resolutionCoefficient;
    }
    return kThreeDecimalsStep;
}

DisplayStep readDisplayStep(GaugeSession &session, std::uint8_t deviceClass) {
    if (!holdsDisplayStep(deviceClass)) {
        return {};
    }
    float resolution = 0.0F;
    const BusResult r = GaugeSession::twice(
        [&] { return session.link().BusF30(kDeviceBusAddress, Coefficient::Resolution, resolution); });
    if (r != 0) {
        return {kThreeDecimalsStep, GaugeError{r, QStringLiteral("F30 coefficient %1").arg(Coefficient::Resolution),
                                               withCode(communicationError("30"), r)}};
    }
    return {displayStepOf(deviceClass, resolution), std::nullopt};
}

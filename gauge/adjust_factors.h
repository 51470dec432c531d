#pragma once

#include <QString>
#include <optional>

// Zero and gain of a two-point adjustment: from the values the gauge shows at zero and at full scale (actual)
// and the reference pressures there (target).
struct AdjustFactors {
    float zero;
    float gain;
};

// nullopt with the message when no factors can be computed: equal actual values, or a result out of range.
std::optional<AdjustFactors> computeAdjustFactors(float fsActual, float zeroActual, float fsTarget, float zeroTarget,
                                                  QString &error);

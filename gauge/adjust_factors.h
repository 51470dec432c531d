#pragma once

#include <QString>
#include <optional>

// Zero and gain of a two-point adjustment: from the values the gauge shows at zero and at full scale (actual)
// and the reference pressures there (target).
struct AdjustFactors {
    float zero;
    float gain;
};

// The four values a two-point adjustment is computed from, and the captions that name them on the page and in
// messages.
enum class AdjustValue { ZeroActual, FsActual, ZeroTarget, FsTarget };
const char *adjustValueCaption(AdjustValue value);
// "Value @ Zero : "x" is not a number."
QString adjustValueNotANumber(AdjustValue value, const QString &text);

// nullopt with the message when no factors can be computed: equal actual values, or a result out of range.
std::optional<AdjustFactors> computeAdjustFactors(float fsActual, float zeroActual, float fsTarget, float zeroTarget,
                                                  QString &error);

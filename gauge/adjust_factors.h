#pragma once

#include <QString>
#include <QStringList>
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

// A two-point adjustment corrects a gauge a little: its gain lies between these. Far outside, the actual or the
// target values were mistyped or swapped.
constexpr float kUsualGainMin = 0.5F;
constexpr float kUsualGainMax = 2.0F;

// What makes factors unlikely to be meant, one sentence each ("The gain -1 is not positive"): a gain that is not
// positive or lies outside the usual band, a zero offset larger than the whole pressure range of the gauge.
// Empty when there is nothing to doubt. The zero is judged only with a range (min below max).
QStringList doubtfulAdjustFactors(const AdjustFactors &factors, std::optional<float> pressureMin,
                                  std::optional<float> pressureMax);
// The doubts as one sentence without its end: "The gain 40 is far from 1 (0.5 to 2 is usual) and the zero ...".
QString joinedDoubts(const QStringList &doubts);

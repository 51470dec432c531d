#include "calibration/permissible_error.h"

#include <cmath>

double permissibleErrorAt(const PermissibleError &error, double pressure, double span) {
    return error.bar + error.percentOfSpan / 100.0 * span + error.percentOfReading / 100.0 * std::abs(pressure);
}

QString decisionRuleName(DecisionRule rule) {
    switch (rule) {
        case DecisionRule::SimpleAcceptance:
            return QStringLiteral("simple_acceptance");
        case DecisionRule::GuardBandU:
            return QStringLiteral("guard_band_u");
    }
    return {};
}

bool conformsUnder(DecisionRule rule, double deviation, double errorSpan, double limit) {
    return (rule == DecisionRule::GuardBandU ? errorSpan : std::abs(deviation)) <= limit;
}

#pragma once

#include <QString>

// A gauge's maximum permissible error as its maker states it: a fixed part in bar, a part of the span and a part
// of the reading, added. "0.1 % of span" is {0, 0.1, 0}; "0.05 % of reading + 2 mbar" is {0.002, 0, 0.05}.
struct PermissibleError {
    double bar = 0.0;
    double percentOfSpan = 0.0;
    double percentOfReading = 0.0;
};

// The limit in bar at a pressure, for a gauge of this span.
double permissibleErrorAt(const PermissibleError &error, double pressure, double span);

// How a measured deviation is held against the limit (ILAC-G8:09/2019), named on every statement of conformity.
enum class DecisionRule {
    SimpleAcceptance,  // |deviation| <= limit: up to 50 % risk of a false accept at the limit
    GuardBandU,        // |deviation| + U <= limit (guard band w = U): under 2.5 % risk of a false accept
};

// "simple_acceptance", "guard_band_u"
QString decisionRuleName(DecisionRule rule);

// Under the guard band the error span as stated decides: |deviation| + U, or more where a sequence's floor holds.
bool conformsUnder(DecisionRule rule, double deviation, double errorSpan, double limit);

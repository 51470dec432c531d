#pragma once

#include <QString>
#include <optional>

// The range a reference standard measures over, bar.
struct ReferenceRange {
    double min = 0.0;
    double max = 0.0;
};

// A reference value is the pressure the operator set near the nominal pressure, as the standard reads it: it may be
// off the nominal by a small part of the gauge's span, never by more. Farther off, it was mistyped (a decimal point,
// another unit) or read from another instrument, and it would spoil the point and any adjust computed from it.
constexpr double kReferenceOffsetOfSpan = 0.05;
// A standard reads a little beyond its range (noise at its zero): this part of its span.
constexpr double kReferenceRangeMarginOfSpan = 0.01;

// Why the reference value cannot be the pressure at the nominal one: one sentence naming both, or empty when it
// can. `span` is the gauge's (bar); `range` the standard's, when one is named.
QString referenceRefusal(double reference, double nominal, double span, const std::optional<ReferenceRange> &range);

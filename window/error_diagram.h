#pragma once

#include <QString>
#include <vector>

// The error diagram of a calibration: each phase's deviations against pressure with their ±U error bars, and the
// permissible-error limits. It is drawn with Qt Charts inside the chart module (see chart_module.h), so that the
// window itself links no charting library.
struct ErrorDiagramPoint {
    double pressure = 0.0;   // nominal, bar
    double deviation = 0.0;  // bar
    double expanded = 0.0;   // U, bar
    double limit = 0.0;      // the permissible error at the point, bar
};

struct ErrorDiagramPhase {
    QString name;  // "As found", "As left"
    std::vector<ErrorDiagramPoint> points;
};

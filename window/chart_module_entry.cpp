// The one entry of the chart module: the program resolves it by name when the chart is first asked for.
#include <QtGlobal>

#include "window/chart_window.h"

extern "C" Q_DECL_EXPORT LiveChart *presvikMakeLiveChart(QWidget *parent) {
    return new ChartWindow(parent);
}

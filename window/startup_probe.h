#pragma once

class QWidget;

// Only when PRESVIK_STARTUP_PROBE=1: once the window's first frame is drawn, prints "startup to first frame ms: N"
// (since the process started) and quits. How start-up is measured from outside; nothing otherwise.
void installStartupProbe(QWidget &window);
// Milliseconds since this process started, from the kernel's record of its start (10 ms steps).
double msSinceProcessStart();

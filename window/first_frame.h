#pragma once

#include <functional>

class QWidget;

// Runs work once, right after the first frame of window has been painted: for start-up work that the first
// frame does not show and that would only delay it.
void afterFirstFrame(QWidget &window, std::function<void()> work);

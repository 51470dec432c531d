#pragma once

#include <QString>

// What a person sees outside the window: message boxes, the beep, the end of the program. The program uses
// QtHost; tests use a scripted host that records the messages.
class Host {
public:
    virtual ~Host() = default;
    // A modal message box with one OK button; returns when it is closed.
    virtual void showMessage(const QString &text) = 0;
    // The system's default beep.
    virtual void beep() = 0;
    // Ends the program at once, after the window has run its exit steps.
    virtual void endProgram() = 0;
};

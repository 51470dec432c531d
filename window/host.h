#pragma once

#include <QString>
#include <array>
#include <optional>

// What a file dialog is given: its title, one filter ("Label (*.ext)"), the extension added to a name typed
// without one, and where it starts.
struct FileDialogSetup {
    QString title;
    QString filter;
    QString defaultSuffix;
    QString initialPath;
};

// What a person sees outside the window: message boxes, the beep, the end of the program. The program uses
// QtHost; tests use a scripted host that records the messages.
class Host {
public:
    virtual ~Host() = default;
    // A modal message box with one OK button; returns when it is closed.
    virtual void showMessage(const QString &text) = 0;
    // The system's default beep.
    virtual void beep() = 0;
    // The chosen file's full name; nullopt when the user cancels. The save dialog asks before it overwrites.
    virtual std::optional<QString> askOpenFileName(const FileDialogSetup &setup) = 0;
    virtual std::optional<QString> askSaveFileName(const FileDialogSetup &setup) = 0;
    // A modal prompt with one masked text field, OK and Cancel; nullopt when cancelled.
    virtual std::optional<QString> askPassword(const QString &caption, const QString &prompt) = 0;
    // New values for the service password and the three function codes (empty: keep); nullopt when cancelled.
    virtual std::optional<std::array<QString, 4>> askServiceSecrets() = 0;
    // A modal question with Yes and No; true for Yes.
    virtual bool askQuestion(const QString &text) = 0;
    // Shows a folder in the desktop's file manager; false when none could be started.
    virtual bool openFolder(const QString &path) = 0;
    // Opens a file in the desktop's program for its kind; false when none could be started.
    virtual bool openDocument(const QString &path) = 0;
    // Ends the program at once, after the window has run its exit steps.
    virtual void endProgram() = 0;
};

#pragma once

#include <cstdio>

#include "window/host.h"

// A host for programs without a person in front: benchmarks, the screenshot tool, fuzzing. Messages go to
// standard error and are counted; dialogs are cancelled.
class NullHost : public Host {
public:
    void showMessage(const QString &text) override {
        std::fprintf(stderr, "message: %s\n", qPrintable(text));
        ++messages;
    }
    void beep() override {}
    void endProgram() override {}
    std::optional<QString> askOpenFileName(const FileDialogSetup &) override { return std::nullopt; }
    std::optional<QString> askSaveFileName(const FileDialogSetup &) override { return std::nullopt; }
    std::optional<QString> askPassword(const QString &, const QString &) override { return std::nullopt; }
    std::optional<std::array<QString, 4>> askServiceSecrets() override { return std::nullopt; }
    bool openFolder(const QString &) override { return false; }
    bool openDocument(const QString &) override { return false; }
    // Nobody can agree to write without a backup.
    bool askQuestion(const QString &text) override {
        std::fprintf(stderr, "question: %s\n", qPrintable(text));
        return false;
    }

    int messages = 0;
};

#pragma once

#include <QPointer>
#include <QWidget>

#include "window/host.h"

class QtHost : public Host {
public:
    void setParentWindow(QWidget *window) { window_ = window; }
    void showMessage(const QString &text) override;
    void beep() override;
    std::optional<QString> askOpenFileName(const FileDialogSetup &setup) override;
    std::optional<QString> askSaveFileName(const FileDialogSetup &setup) override;
    std::optional<QString> askPassword(const QString &caption, const QString &prompt) override;
    std::optional<std::array<QString, 4>> askServiceSecrets() override;
    bool askQuestion(const QString &text) override;
    bool openFolder(const QString &path) override;
    bool openDocument(const QString &path) override;
    void endProgram() override;

private:
    QPointer<QWidget> window_;
};

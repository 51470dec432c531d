#pragma once

#include <QString>
#include <QStringList>
#include <optional>
#include <utility>

#include "window/host.h"

// A host that records what the program shows instead of showing it.
class ScriptedHost : public Host {
public:
    void showMessage(const QString &text) override { messages << text; }
    void beep() override { ++beeps; }
    void endProgram() override { ++programEnds; }
    std::optional<QString> askOpenFileName(const FileDialogSetup &setup) override { return answerDialog(setup); }
    std::optional<QString> askSaveFileName(const FileDialogSetup &setup) override { return answerDialog(setup); }

    std::optional<QString> askPassword(const QString &caption, const QString &prompt) override {
        prompts << caption + QStringLiteral("|") + prompt;
        return std::exchange(nextPassword, std::nullopt);
    }
    std::optional<std::array<QString, 4>> askServiceSecrets() override {
        return std::exchange(nextSecrets, std::nullopt);
    }

    // Records the folder; opens it when openFolderWorks says so.
    bool openFolder(const QString &path) override {
        openedFolders << path;
        return openFolderWorks;
    }
    bool openDocument(const QString &path) override {
        openedDocuments << path;
        return true;
    }

    bool askQuestion(const QString &text) override {
        questions << text;
        return answers.isEmpty() ? true : answers.takeFirst();
    }

    // The next password prompt answers this (nullopt: Cancel).
    std::optional<QString> nextPassword;
    QStringList prompts;
    std::optional<std::array<QString, 4>> nextSecrets;
    // The next file dialog answers this (nullopt: the user cancels).
    std::optional<QString> nextFileName;
    QList<FileDialogSetup> dialogs;

    QStringList messages;
    QStringList questions;
    QList<bool> answers;  // the next questions' answers; Yes once they run out
    int beeps = 0;
    QStringList openedFolders;
    bool openFolderWorks = true;
    QStringList openedDocuments;
    int programEnds = 0;

private:
    std::optional<QString> answerDialog(const FileDialogSetup &setup) {
        dialogs << setup;
        return std::exchange(nextFileName, std::nullopt);
    }
};

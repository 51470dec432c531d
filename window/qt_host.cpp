#include "window/qt_host.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QUrl>
#include <cstdlib>

void QtHost::showMessage(const QString &text) {
    QMessageBox box(QMessageBox::NoIcon, QApplication::applicationDisplayName(), text, QMessageBox::Ok, window_);
    box.exec();
}

bool QtHost::askQuestion(const QString &text) {
    QMessageBox box(QMessageBox::Question, QApplication::applicationDisplayName(), text,
                    QMessageBox::Yes | QMessageBox::No, window_);
    box.setDefaultButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

bool QtHost::openFolder(const QString &path) {
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

bool QtHost::openDocument(const QString &path) {
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

void QtHost::beep() {
    QApplication::beep();
}

namespace {

std::optional<QString> runFileDialog(QWidget *parent, const FileDialogSetup &setup, QFileDialog::AcceptMode mode) {
    QFileDialog dialog(parent, setup.title, setup.initialPath, setup.filter);
    dialog.setAcceptMode(mode);
    dialog.setFileMode(QFileDialog::AnyFile);  // an Open may name a file that does not exist yet
    dialog.setDefaultSuffix(setup.defaultSuffix);
    dialog.setOption(QFileDialog::ReadOnly, false);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return std::nullopt;
    }
    return dialog.selectedFiles().constFirst();
}

}  // namespace

std::optional<QString> QtHost::askOpenFileName(const FileDialogSetup &setup) {
    return runFileDialog(window_, setup, QFileDialog::AcceptOpen);
}

std::optional<QString> QtHost::askSaveFileName(const FileDialogSetup &setup) {
    return runFileDialog(window_, setup, QFileDialog::AcceptSave);
}

std::optional<QString> QtHost::askPassword(const QString &caption, const QString &prompt) {
    bool ok = false;
    const QString text = QInputDialog::getText(window_, caption, prompt, QLineEdit::Password, QString(), &ok);
    return ok ? std::optional<QString>(text) : std::nullopt;
}

std::optional<std::array<QString, 4>> QtHost::askServiceSecrets() {
    QDialog dialog(window_);
    dialog.setWindowTitle(QStringLiteral("Change service codes"));
    auto *form = new QFormLayout(&dialog);
    std::array<QLineEdit *, 4> edits{};
    const char *captions[4] = {"Password", "Function-code 1", "Function-code 2", "Function-code 3"};
    for (std::size_t i = 0; i < edits.size(); ++i) {
        edits[i] = new QLineEdit(&dialog);
        edits[i]->setEchoMode(QLineEdit::Password);
        edits[i]->setPlaceholderText(QStringLiteral("unchanged"));
        form->addRow(QString::fromLatin1(captions[i]), edits[i]);
    }
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    form->addRow(buttons);
    if (dialog.exec() != QDialog::Accepted) {
        return std::nullopt;
    }
    return std::array<QString, 4>{edits[0]->text(), edits[1]->text(), edits[2]->text(), edits[3]->text()};
}

void QtHost::endProgram() {
    // The window has already closed the port and saved the settings; nothing after this may run.
    std::exit(0);
}

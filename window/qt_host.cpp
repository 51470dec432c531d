#include "window/qt_host.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <cstdlib>

void QtHost::showMessage(const QString &text) {
    QMessageBox box(QMessageBox::NoIcon, QApplication::applicationDisplayName(), text, QMessageBox::Ok, window_);
    box.exec();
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

void QtHost::endProgram() {
    // The window has already closed the port and saved the settings; nothing after this may run.
    std::exit(0);
}

#include "window/qt_host.h"

#include <QApplication>
#include <QMessageBox>
#include <cstdlib>

void QtHost::showMessage(const QString &text) {
    QMessageBox box(QMessageBox::NoIcon, QApplication::applicationDisplayName(), text, QMessageBox::Ok, window_);
    box.exec();
}

void QtHost::beep() {
    QApplication::beep();
}

void QtHost::endProgram() {
    // The window has already closed the port and saved the settings; nothing after this may run.
    std::exit(0);
}

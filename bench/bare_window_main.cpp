// presvik-bench-bare-window: the least window that looks like presvik's, to compare start-up with: a main window
// of the same size with three empty tabs. With PRESVIK_STARTUP_PROBE=1 it prints its start-up and quits.

#include <QApplication>
#include <QMainWindow>
#include <QMenuBar>
#include <QScreen>
#include <QTabWidget>

#include "window/startup_probe.h"

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    QMainWindow window;
    auto *tabs = new QTabWidget(&window);
    for (const QString &name : {QStringLiteral("General"), QStringLiteral("Units"), QStringLiteral("Others")}) {
        tabs->addTab(new QWidget(tabs), name);
    }
    window.setCentralWidget(tabs);
    // presvik's client area and its menu bar.
    window.setFixedSize(437, 558 + window.menuBar()->sizeHint().height());
    if (const QScreen *screen = window.screen()) {
        window.move(screen->availableGeometry().center() - window.rect().center());
    }
    installStartupProbe(window);
    window.show();
    return QApplication::exec();
}

#include <gtest/gtest.h>

#include <QApplication>
#include <QTemporaryDir>

// One application object for the whole run: the window needs it, and the serial backend waits in its
// event loop.
int main(int argc, char **argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    // Backups made with the default folder (the command line's, the program's) go to a folder of this run.
    QTemporaryDir dataHome;
    qputenv("XDG_DATA_HOME", dataHome.path().toLocal8Bit());
    // The program's simulated gauges show their fixed values, which the tests compare; the tests of the bench
    // make their own.
    qputenv("PRESVIK_SIM_BENCH", "still");
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Presvik_Z408"));
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

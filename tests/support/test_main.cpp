#include <gtest/gtest.h>

#include <QApplication>

// One application object for the whole run: the window needs it, and the serial backend waits in its
// event loop.
int main(int argc, char **argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Presvik_Z408"));
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

#include "window/settings_location.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

std::filesystem::path settingsFileLocation() {
    const QString besideProgram = QCoreApplication::applicationDirPath();
    if (QFileInfo(besideProgram).isWritable()) {
        return std::filesystem::path(besideProgram.toStdString()) / "TarnKonfig.ini";
    }
    const QString config = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
    QDir().mkpath(config);
    return std::filesystem::path(config.toStdString()) / "TarnKonfig.ini";
}

#include "ports/settings_location.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include "configfile/ini_file.h"

std::filesystem::path settingsFileLocation() {
    const QString besideProgram = QCoreApplication::applicationDirPath();
    if (QFileInfo(besideProgram).isWritable()) {
        return std::filesystem::path(besideProgram.toStdString()) / "TarnKonfig.ini";
    }
    const QString config = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
    QDir().mkpath(config);
    return std::filesystem::path(config.toStdString()) / "TarnKonfig.ini";
}

bool writePortMappingSettings(const std::filesystem::path &settingsFile, int port, const std::string &device) {
    IniFile ini;
    ini.writeString("Configuration", "Port", std::to_string(port));
    ini.writeString("Ports", "COM" + std::to_string(port), device);
    ini.writeString("Simulator", "Port", "0");
    return ini.save(settingsFile);
}

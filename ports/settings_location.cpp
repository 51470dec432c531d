#include "ports/settings_location.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include "configfile/ini_file.h"
#include "configfile/ini_values.h"

std::filesystem::path settingsFileLocation() {
    // An installed program (under /usr) never keeps its settings beside itself, not even when root may write there.
    const QString besideProgram = QCoreApplication::applicationDirPath();
    if (QFileInfo(besideProgram).isWritable() && !besideProgram.startsWith(QStringLiteral("/usr/"))) {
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

int simulatedGaugeType(const std::filesystem::path &settingsFile) {
    constexpr int kFirstType = 1;
    constexpr int kLastType = 12;
    const IniFile ini = IniFile::load(settingsFile).value_or(IniFile());
    const int type = parseIniInteger(ini.readString("Simulator", "DeviceType", "")).value_or(kFirstType);
    return type >= kFirstType && type <= kLastType ? type : kFirstType;
}

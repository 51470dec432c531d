/*
 * Looks up the device for port N under the key COMN in the [Ports] section of an INI file. The
 * resolver loads the file at each call instead of keeping it; no file, no key and an empty value
 * all give nullopt.
 */
#include "buslink/port_resolution.h"

#include <QCoreApplication>

#include "configfile/ini_file.h"

std::filesystem::path defaultSettingsFilePath() {
    std::filesystem::path folder;
    if (QCoreApplication::instance() != nullptr) {
        folder = QCoreApplication::applicationDirPath().toStdString();
    } else {
        // If the link cannot be read, the folder stays empty and the result is the bare file name.
        std::error_code ignored;
        folder = std::filesystem::read_symlink("/proc/self/exe", ignored).parent_path();
    }
    return folder / "TarnKonfig.ini";
}

PortResolver settingsFilePortResolver(std::filesystem::path iniPath) {
    return [iniPath = std::move(iniPath)](int port) -> std::optional<std::string> {
        const std::optional<IniFile> ini = IniFile::load(iniPath);
        if (!ini) {
            return std::nullopt;
        }
        std::optional<std::string> device = ini->value("Ports", "COM" + std::to_string(port));
        if (!device || device->empty()) {
            return std::nullopt;
        }
        return device;
    };
}

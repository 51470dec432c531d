#include "ports/port_resolution.h"

#include "configfile/ini_file.h"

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

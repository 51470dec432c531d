// presvik-save-loop: saves a settings file and a configuration file over and over, each time as a new
// version in which every value is the version number, and prints "saved N" after each pair. Tests kill it
// at any moment and check that each file is always one whole version.
// Usage: presvik-save-loop SETTINGS_FILE CONFIGURATION_FILE

#include <cstdio>
#include <string>

#include "configfile/ini_file.h"

namespace {

constexpr const char *kConfigurationKeys[] = {"GeraeteClassGroup", "AufstartEinheit", "Ausschalten",
                                              "LockFun1",          "LockFun2",        "LockFun3"};

IniFile settingsVersion(const std::filesystem::path &path, int version) {
    IniFile ini = IniFile::load(path).value_or(IniFile());
    ini.writeString("Configuration", "Port", std::to_string(version));
    ini.writeString("Configuration", "Speicherpfad", std::to_string(version));
    return ini;
}

IniFile configurationVersion(const std::filesystem::path &path, int version) {
    IniFile ini = IniFile::load(path).value_or(IniFile());
    const std::string v = std::to_string(version);
    for (const char *key : kConfigurationKeys) {
        ini.writeString("Configuration", key, v);
    }
    for (int n = 1; n <= 5; ++n) {
        for (const char *key : {"FaktSelect", "Faktor", "UserChar"}) {
            ini.writeString("Configuration", key + std::to_string(n), v + std::string(200, 'x'));  // longer files
        }
    }
    return ini;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: presvik-save-loop SETTINGS_FILE CONFIGURATION_FILE\n");
        return 2;
    }
    const std::filesystem::path settings = argv[1];
    const std::filesystem::path configuration = argv[2];
    for (int version = 1;; ++version) {
        if (!settingsVersion(settings, version).save(settings) ||
            !configurationVersion(configuration, version).save(configuration)) {
            std::fprintf(stderr, "save failed\n");
            return 1;
        }
        std::printf("saved %d\n", version);
        std::fflush(stdout);
    }
}

// A backup file fed arbitrary bytes: it is a backup or the reason it is none, never a crash.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "configfile/ini_file.h"
#include "gauge/gauge_backup.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const IniFile ini = IniFile::fromBytes(std::string_view(reinterpret_cast<const char *>(data), size));
    QString problem;
    const std::optional<GaugeBackup> backup = backupOf(ini, problem);
    if (!backup) {
        if (problem.isEmpty()) {
            std::abort();  // a file that is no backup is always told why
        }
        return 0;
    }
    (void)backup->gaugeText();
    return 0;
}

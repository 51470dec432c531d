// A *.Tarn file fed arbitrary bytes and taken as the command line's write-config takes it: read, shown on the
// Units page of its own device type and alphabet, and made into what a Write would send. Never a crash, and a
// configuration that cannot be sent always says why.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "configfile/ini_file.h"
#include "gauge/tarn_configuration.h"
#include "gauge/units_form.h"
#include "gauge/user_char_sets.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const IniFile ini = IniFile::fromBytes(std::string_view(reinterpret_cast<const char *>(data), size));
    // The command line refuses a file with a problem here; the window's Open shows any file, so go on.
    (void)tarnConfigurationProblem(ini);
    const TarnConfiguration c = readTarnConfiguration(ini);
    const CharAlphabet &alphabet = alphabetOf(c.deviceType);
    UnitsForm form;
    prepareReading(form, c.deviceType);
    showTarnConfiguration(form, c, alphabet.bytes, alphabet.count);
    QString error;
    if (!configurationToWrite(form, c.deviceType, alphabet.bytes, error) && error.isEmpty()) {
        std::abort();
    }
    return 0;
}

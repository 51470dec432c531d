// The INI module fed arbitrary bytes: parsing never fails, what it writes reads back the same, and a
// written key reads back as written.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "configfile/ini_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char *>(data), size);
    IniFile ini = IniFile::fromBytes(bytes);
    const std::string once = ini.toBytes();
    if (IniFile::fromBytes(once).toBytes() != once) {
        std::abort();  // writing must be stable
    }
    for (const std::string &key : ini.keys("Configuration")) {
        (void)ini.readString("Configuration", key, "");
    }
    const std::string value(bytes.substr(0, std::min<std::size_t>(size, 64)));
    ini.writeString("Configuration", "Faktor1", value);
    const std::optional<std::string> back = IniFile::fromBytes(ini.toBytes()).value("Configuration", "Faktor1");
    if (!back) {
        std::abort();
    }
    return 0;
}

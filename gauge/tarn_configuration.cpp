/*
 * Carries the display configuration between a TarnConfiguration and the [Configuration] section of
 * an INI file. Writer, reader and check build the same key names, so a key renamed in one has to
 * be renamed in all three. The reader puts a default in place of what is missing or unreadable and
 * does not report it. A caller that must refuse an incomplete file therefore asks
 * tarnConfigurationProblem first, which looks at the raw text before any default can hide a gap.
 */
#include "gauge/tarn_configuration.h"

#include "configfile/ini_file.h"
#include "configfile/ini_values.h"
#include "gauge/number_format.h"

namespace {

constexpr const char *kSection = "Configuration";
constexpr const char *kLetters[4] = {"A", "B", "C", "D"};

// Numbers in keys count from 1 while the arrays count from 0, so callers add 1: chars[1][2]
// belongs to key("UserChar", 2, "C"), which is "UserChar2C".
std::string key(const char *name, int n, const char *suffix = "") {
    return std::string(name) + std::to_string(n) + suffix;
}

}  // namespace

void writeTarnConfiguration(IniFile &ini, const TarnConfiguration &c) {
    ini.writeString(kSection, "GeraeteClassGroup", std::to_string(c.deviceType));
    ini.writeString(kSection, "AufstartEinheit", std::to_string(c.startIndex));
    ini.writeString(kSection, "Ausschalten", c.powerDown.toLatin1().toStdString());
    for (int i = 0; i < 3; ++i) {
        ini.writeString(kSection, key("LockFun", i + 1), std::to_string(c.lockFun[static_cast<std::size_t>(i)]));
    }
    for (std::size_t n = 0; n < 5; ++n) {
        const int unit = static_cast<int>(n + 1);
        ini.writeString(kSection, key("FaktSelect", unit), std::to_string(c.inUse[n]));
        ini.writeString(kSection, key("Faktor", unit), formatStoredGeneral15(c.factor[n]).toLatin1().toStdString());
        for (std::size_t x = 0; x < 4; ++x) {
            // An empty character is written as a key with an empty value, not left out: the reader
            // turns a missing key into "A", which would lengthen the label.
            ini.writeString(kSection, key("UserChar", unit, kLetters[x]), c.chars[n][x]);
        }
    }
}

TarnConfiguration readTarnConfiguration(const IniFile &ini) {
    TarnConfiguration c;
    // The fallback for the single keys is the member's own initial value, so those defaults are
    // kept in the struct alone.
    const auto integer = [&](const std::string &name, std::int32_t fallback) {
        return parseIniInteger(ini.readString(kSection, name, "")).value_or(fallback);
    };
    c.deviceType = integer("GeraeteClassGroup", c.deviceType);
    c.powerDown = QString::fromLatin1(ini.readString(kSection, "Ausschalten", "15"));
    c.startIndex = integer("AufstartEinheit", c.startIndex);
    for (int i = 0; i < 3; ++i) {
        c.lockFun[static_cast<std::size_t>(i)] = integer(key("LockFun", i + 1), 0);
    }
    for (std::size_t n = 0; n < 5; ++n) {
        const int unit = static_cast<int>(n + 1);
        c.inUse[n] = integer(key("FaktSelect", unit), 0);
        c.factor[n] =
            parseStoredSingle(QString::fromLatin1(ini.readString(kSection, key("Faktor", unit), ""))).value_or(1.0F);
        for (std::size_t x = 0; x < 4; ++x) {
            c.chars[n][x] = ini.readString(kSection, key("UserChar", unit, kLetters[x]), "A");
        }
    }
    return c;
}

std::optional<QString> tarnConfigurationProblem(const IniFile &ini) {
    // A section that is there but holds no key is reported as missing too.
    if (ini.keys(kSection).empty()) {
        return QStringLiteral("it has no section [%1]").arg(QString::fromLatin1(kSection));
    }
    // The first problem found is the one returned. text and refuse both leave it alone once set,
    // so the checks below can simply run on to the end.
    std::optional<QString> problem;
    const auto text = [&](const std::string &name) -> std::optional<std::string> {
        std::optional<std::string> v = ini.value(kSection, name);
        if (!v && !problem) {
            problem = QStringLiteral("the key %1 is missing").arg(QString::fromStdString(name));
        }
        return v;
    };
    const auto refuse = [&](const std::string &name, const std::string &value, const char *kind) {
        if (!problem) {
            problem = QStringLiteral("the key %1 holds no %2: \"%3\"")
                          .arg(QString::fromStdString(name), QString::fromLatin1(kind), QString::fromLatin1(value));
        }
    };
    // Gives a number only when the key is there and parses, so the range check below cannot
    // replace a more basic complaint. A type of 13 parses and is then refused as no device type
    // from 1 to 12.
    const auto integer = [&](const std::string &name) {
        const std::optional<std::string> v = text(name);
        if (v && !parseIniInteger(*v)) {
            refuse(name, *v, "whole number");
        }
        return v ? parseIniInteger(*v) : std::nullopt;
    };
    const std::optional<std::int32_t> type = integer("GeraeteClassGroup");
    if (type && (*type < 1 || *type > 12)) {
        refuse("GeraeteClassGroup", std::to_string(*type), "device type from 1 to 12");
    }
    integer("AufstartEinheit");
    // Only the presence of the key is required, as the form takes this value as free text and
    // judges it when writing to a gauge.
    text("Ausschalten");
    for (int i = 0; i < 3; ++i) {
        integer(key("LockFun", i + 1));
    }
    for (int unit = 1; unit <= 5; ++unit) {
        integer(key("FaktSelect", unit));
        const std::optional<std::string> factor = text(key("Faktor", unit));
        if (factor && !parseStoredSingle(QString::fromLatin1(*factor))) {
            refuse(key("Faktor", unit), *factor, "number");
        }
        for (const char *letter : kLetters) {
            const std::optional<std::string> c = text(key("UserChar", unit, letter));
            // Empty passes, because it marks the end of the label; "AB" is refused.
            if (c && c->size() > 1) {
                refuse(key("UserChar", unit, letter), *c, "single character");
            }
        }
    }
    return problem;
}

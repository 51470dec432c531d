#include "sim/fault_rule.h"

#include <array>
#include <charconv>
#include <sstream>
#include <utility>

namespace {

constexpr std::array<std::pair<std::string_view, FaultKind>, 8> kKinds{{
    {"silence", FaultKind::Silence},
    {"noecho", FaultKind::NoEcho},
    {"flipbit", FaultKind::FlipBit},
    {"exception", FaultKind::Exception},
    {"short", FaultKind::Short},
    {"delay", FaultKind::Delay},
    {"late", FaultKind::Late},
    {"forget", FaultKind::Forget},
}};

std::optional<int> toInt(std::string_view text) {
    int value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc{} || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

bool fail(std::string *error, std::string message) {
    if (error != nullptr) {
        *error = std::move(message);
    }
    return false;
}

bool setField(FaultRule &rule, std::string_view name, int value, std::string *error) {
    if (name == "function") {
        rule.function = value;
    } else if (name == "item") {
        rule.item = value;
    } else if (name == "at") {
        rule.occurrence = value;
    } else if (name == "code") {
        rule.code = value;
    } else if (name == "bytes") {
        rule.bytes = value;
    } else if (name == "ms") {
        rule.delayMs = value;
    } else {
        return fail(error, "unknown field '" + std::string(name) + "'");
    }
    return true;
}

}  // namespace

std::string_view faultKindName(FaultKind kind) {
    for (const auto &[name, k] : kKinds) {
        if (k == kind) {
            return name;
        }
    }
    return "?";
}

std::optional<FaultRule> FaultRule::parse(std::string_view line, std::string *error) {
    std::istringstream words{std::string(line)};
    std::string word;
    if (!(words >> word)) {
        fail(error, "empty rule");
        return std::nullopt;
    }
    FaultRule rule;
    bool known = false;
    for (const auto &[name, kind] : kKinds) {
        if (word == name) {
            rule.kind = kind;
            known = true;
        }
    }
    if (!known) {
        fail(error, "unknown fault '" + word + "'");
        return std::nullopt;
    }
    while (words >> word) {
        const std::size_t eq = word.find('=');
        const std::optional<int> value =
            eq == std::string::npos ? std::nullopt : toInt(std::string_view(word).substr(eq + 1));
        if (!value) {
            fail(error, "expected name=number, got '" + word + "'");
            return std::nullopt;
        }
        if (!setField(rule, std::string_view(word).substr(0, eq), *value, error)) {
            return std::nullopt;
        }
    }
    return rule;
}

std::optional<std::vector<FaultRule>> parseFaultRules(std::string_view text, std::string *error) {
    std::vector<FaultRule> rules;
    std::istringstream lines{std::string(text)};
    std::string line;
    int number = 0;
    while (std::getline(lines, line)) {
        ++number;
        const std::size_t start = line.find_first_not_of(" \t\r");
        if (start == std::string::npos || line[start] == '#') {
            continue;
        }
        std::string why;
        std::optional<FaultRule> rule = FaultRule::parse(line, &why);
        if (!rule) {
            fail(error, "line " + std::to_string(number) + ": " + why);
            return std::nullopt;
        }
        rules.push_back(*rule);
    }
    return rules;
}

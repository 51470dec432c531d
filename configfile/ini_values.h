#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

// An integer value of an INI file: decimal with an optional sign, or hexadecimal introduced by "0x", "0X"
// or "$". Anything else, or a number outside 32 bits, counts as missing.
std::optional<std::int32_t> parseIniInteger(std::string_view text);

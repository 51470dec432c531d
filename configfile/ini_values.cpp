/*
 * Strips a sign and then a hexadecimal prefix from the text, parses the rest in 64 bits and only
 * then narrows it to 32.
 */
#include "configfile/ini_values.h"

#include <charconv>
#include <limits>

std::optional<std::int32_t> parseIniInteger(std::string_view text) {
    bool negative = false;
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    int base = 10;
    if (text.starts_with("0x") || text.starts_with("0X")) {
        base = 16;
        text.remove_prefix(2);
    } else if (text.starts_with("$")) {
        base = 16;
        text.remove_prefix(1);
    }
    // from_chars takes a minus itself, so without this check "--5" would come out as 5.
    if (text.empty() || text.front() == '-' || text.front() == '+') {
        return std::nullopt;
    }
    std::int64_t magnitude = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), magnitude, base);
    // Parsing stops at the first character that is no digit, so "12x" is refused for its leftover.
    if (ec != std::errc{} || end != text.data() + text.size()) {
        return std::nullopt;
    }
    const std::int64_t value = negative ? -magnitude : magnitude;
    // Only hexadecimal without a minus wraps: "0x80000000" gives -2147483648, while decimal
    // 2147483648 is refused below.
    if (base == 16 && !negative && value > std::numeric_limits<std::int32_t>::max() && value <= 0xFFFFFFFFLL) {
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(value));  // "$FFFFFFFF" is -1
    }
    if (value < std::numeric_limits<std::int32_t>::min() || value > std::numeric_limits<std::int32_t>::max()) {
        return std::nullopt;
    }
    return static_cast<std::int32_t>(value);
}

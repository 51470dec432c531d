#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// A misbehaviour of the simulated gauge and the requests it applies to.
enum class FaultKind {
    Silence,    // echo only: the gauge did not hear the request
    NoEcho,     // nothing at all comes back
    FlipBit,    // one bit of the answer is inverted
    Exception,  // an exception answer with the given code instead of the answer
    Short,      // the answer loses its last bytes
    Delay,      // the answer comes late
    Late,       // the answer comes so late that it follows the answer to the next request
    Forget,     // a write is answered as done but not kept (write-protected memory)
};

struct FaultRule {
    FaultKind kind = FaultKind::Silence;
    std::optional<int> function;  // function code; any when unset
    std::optional<int> item;      // coefficient, channel or index (request byte 2); any when unset
    int occurrence = 0;           // the n-th matching request (from 1); 0 means every one
    int code = 0;                 // Exception: the exception code
    int bytes = 1;                // Short: bytes dropped; FlipBit: the answer byte whose lowest bit flips
    int delayMs = 0;              // Delay

    // Text form, one rule per line:  <kind> [function=N] [item=N] [at=N] [code=N] [bytes=N] [ms=N]
    // kinds: silence, noecho, flipbit, exception, short, delay, late, forget.
    static std::optional<FaultRule> parse(std::string_view line, std::string *error = nullptr);
};

std::string_view faultKindName(FaultKind kind);

// Rules of a text: blank lines and lines starting with '#' are skipped; nullopt names the first bad line.
std::optional<std::vector<FaultRule>> parseFaultRules(std::string_view text, std::string *error = nullptr);

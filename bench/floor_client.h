#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

// The floor that the window's exchanges are compared with: the least a client can do on the same line, written
// with plain POSIX calls. Each port open is followed by the 500 ms settle, each write by reading back its echo and
// then the answer, with the 1 ms wait before each write: nothing else.

// One exchange as the gauge's log records it: the request frame with its CRC, and how many bytes come back.
struct FloorExchange {
    std::vector<std::uint8_t> request;
    std::size_t echoLength = 0;  // the request again, or nothing when the gauge did not echo it
    std::size_t answerLength = 0;
};

// The exchanges first to end - 1 (counting exchange lines only) of a presvik-gauge log, whose lines read
// "-> request | <- answer" or "-> request | no echo <- answer", each possibly followed by a note.
std::vector<FloorExchange> exchangesOfGaugeLog(const std::string &path, std::size_t first = 0,
                                               std::size_t end = std::numeric_limits<std::size_t>::max());

// How many exchanges a presvik-gauge log holds so far.
std::size_t exchangeCountOfGaugeLog(const std::string &path);

// Whether the log from exchange first on holds the requests of sessions, in order and nothing else: a check that
// the floor sent exactly the frames it was given.
bool gaugeLogRepeats(const std::string &path, std::size_t first,
                     const std::vector<std::vector<FloorExchange>> &sessions);

// Milliseconds since the start of the run, from before the 1 ms wait to the last byte of the answer.
struct FloorSpan {
    double startMs = 0;
    double endMs = 0;
};

struct FloorRun {
    std::string error;   // empty when every echo and answer came back whole
    double totalMs = 0;  // from the first open to the last close
    std::vector<FloorSpan> exchanges;
};

// Replays the sessions on device in order, each between an open of the port and its close.
FloorRun runFloorClient(const std::string &device, const std::vector<std::vector<FloorExchange>> &sessions);

#pragma once

#include <cstdint>
#include <span>

#include "buslink/bus_result.h"

// One request/answer exchange on the open port. The buffer holds the request (address, function, data) in
// its first requestLength bytes and has room for (requestLength + 2) + (answerLength + 2) bytes: afterwards
// it holds the echo of the request with its CRC, then the answer with its CRC.
BusResult BusExchange(std::span<std::uint8_t> buffer, std::int16_t requestLength, std::int16_t answerLength);

// The entry of every bus function. With the retry switch on, a silent or garbled answer is asked for again,
// at most kBusRetryLimit more times.
constexpr int kBusRetryLimit = 2;
BusResult BusTransfer(std::span<std::uint8_t> buffer, std::int16_t requestLength, std::int16_t answerLength);

#pragma once

#include <cstdint>
#include <vector>

#include "buslink/bus_result.h"

// What came back where the echo of the request belongs.
enum class EchoVerdict {
    NotRead,   // nothing was read: the request could not be sent, or went to address 0
    Missing,   // nothing came back
    Partial,   // the first bytes of the echo only
    Complete,  // the whole request, as sent
    Garbled,   // bytes that differ from the request
};

// One exchange on a link, as a traffic monitor or a trace shows it.
struct ExchangeRecord {
    std::vector<std::uint8_t> request;  // with its CRC
    EchoVerdict echo = EchoVerdict::NotRead;
    std::vector<std::uint8_t> answer;  // what followed the echo, CRC included
    BusResult result = 0;
    std::int64_t startMs = 0;  // on the link's clock
    std::int64_t endMs = 0;
};

// Sees every exchange of a link, on the link's thread, after the exchange ended.
class ExchangeObserver {
public:
    virtual ~ExchangeObserver() = default;
    virtual void exchanged(const ExchangeRecord &record) = 0;
};

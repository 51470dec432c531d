#pragma once

#include <QString>

#include "buslink/exchange_observer.h"

// An exchange in words, for traces and traffic lists: the function with its coefficient, channel or index and
// its name, the value written or read, the frames' bytes, the echo, the result with its meaning and the time.
// "F30 coefficient 81 (pressure range max): read 10 | -> FA 1E 51 .. | echo complete | <- FA 1E .. | 0 ok | 12 ms"
QString describeExchange(const ExchangeRecord &record);

// The function and item of a request: "F100 index 17 (display)".
QString requestSubject(const std::vector<std::uint8_t> &request);
// The subject with the value written or read, a real as the shortest text that reads back as the same 32-bit
// value: "F30 coefficient 81 (pressure range max): read 10", "F31 coefficient 65 (adjust gain): write 1.2345".
QString exchangeMeaning(const ExchangeRecord &record);
// Bytes as hexadecimal pairs: "FA 1E 51".
QString bytesText(const std::vector<std::uint8_t> &bytes);
QString echoVerdictText(EchoVerdict echo);
// The meaning of a result code: "ok", "no answer", "exception 2"...
QString resultMeaning(BusResult code);

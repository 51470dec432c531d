#pragma once

#include <cstdint>

// The 16-bit result of every bus operation.
using BusResult = std::int16_t;

namespace BusCode {
constexpr BusResult Ok = 0;
// 1, 2, 3 and 32 are exception codes sent by the device.
constexpr BusResult Broadcast = 100;  // request to address 0: no answer is read
constexpr BusResult PortError = -1;   // error state or buffers could not be handled (no port open)
constexpr BusResult WriteFailed = -2;
constexpr BusResult ReadFailed = -3;
constexpr BusResult NoAnswer = -4;     // nothing after the echo
constexpr BusResult BadAnswer = -5;    // too short, wrong CRC, or an unknown exception code
constexpr BusResult Interrupted = -6;  // the link's interrupt check stopped the exchange: before it was sent, or
                                       // while its answer was awaited
}  // namespace BusCode

#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "buslink/bus_result.h"

class Clock;
class SerialLine;

// The one port of the program. Port numbers are COM numbers; what device a number means is decided by
// the port resolver.
BusResult OpenComPort(std::int16_t port, std::int16_t timeoutMs, std::int32_t baud);
BusResult CloseComPort();
BusResult SetBusTimeout(std::int16_t ms);
BusResult SetBusRetry(bool on);

// What the bus unit needs from outside. Defaults: the event-loop clock, QSerialPort lines and the
// [Ports] section of the settings file.
using LineFactory = std::function<std::unique_ptr<SerialLine>(const std::string &device)>;
using PortResolver = std::function<std::optional<std::string>(int port)>;
void SetBusClock(Clock *clock);  // nullptr restores the real clock
void SetBusLineFactory(LineFactory factory);
void SetBusPortResolver(PortResolver resolver);

// State shared with the exchange.
Clock &busClock();
SerialLine *busOpenLine();  // nullptr when no port is open
std::int16_t busAnswerTimeout();
bool busRetry();
void busWaitAnswerTimeout();

/*
 * Declares the bus functions as free functions that take the gauge's address first and hand back
 * data through references.
 */
#pragma once

#include <cstdint>

#include "buslink/bus_result.h"

// One wrapper per bus function. Each returns the result of its transfer unchanged; its outputs are written
// only when the result is 0.
BusResult BusF30(std::uint8_t address, std::uint8_t number, float &value);
// Newly written adjust coefficients are taken over by the device only on command 1 of BusF95.
BusResult BusF31(std::uint8_t address, std::uint8_t number, float value);
// The device class is d1; d3 and d4 form the firmware version, so 14 and 21 mean 14.21.
BusResult BusF48(std::uint8_t address, std::uint8_t &d1, std::uint8_t &d2, std::uint8_t &d3, std::uint8_t &d4,
                 std::uint8_t &d5, std::uint8_t &d6);
BusResult BusF48WithCode(std::uint8_t address, std::uint8_t &d1, std::uint8_t &d2, std::uint8_t &d3, std::uint8_t &d4,
                         std::uint8_t &d5, std::uint8_t &d6);
BusResult BusF69(std::uint8_t address, std::int32_t &serial);
// On channel 0 a nonzero status means that the leak test is still running.
BusResult BusF73(std::uint8_t address, std::uint8_t channel, float &value, std::uint8_t &status);
BusResult BusF95(std::uint8_t address, std::uint8_t command, float value);
BusResult BusF100(std::uint8_t address, std::uint8_t index, std::uint8_t &d1, std::uint8_t &d2, std::uint8_t &d3,
                  std::uint8_t &d4, std::uint8_t &d5);
BusResult BusF101(std::uint8_t address, std::uint8_t index, std::uint8_t d1, std::uint8_t d2, std::uint8_t d3,
                  std::uint8_t d4, std::uint8_t d5);

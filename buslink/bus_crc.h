#pragma once

#include <cstdint>
#include <span>

// CRC-16 with the reflected polynomial 0xA001 and start value 0xFFFF, no final inversion. On the wire the
// high byte goes first. Answers 0xFFFF when count <= 0.
std::uint16_t BusCrc16(std::span<const std::uint8_t> buffer, int start, int count);

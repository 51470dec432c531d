#pragma once

#include <cstdint>

// 32-bit numbers on the wire: most significant byte first. Reals are IEEE 754 single precision.
std::int32_t GetBigEndianInt32(const std::uint8_t *bytes);
float GetBigEndianSingle(const std::uint8_t *bytes);
void PutBigEndian32(std::uint8_t *bytes, std::uint32_t value);
void PutBigEndian32(std::uint8_t *bytes, float value);
std::uint32_t SingleBits(float value);
float SingleFromBits(std::uint32_t bits);

/*
 * Shifts build and split the four bytes, so the host's byte order doesn't matter; floats travel as
 * their bit pattern, and every pointer must cover four bytes.
 */
#include "buslink/big_endian.h"

#include <bit>

std::int32_t GetBigEndianInt32(const std::uint8_t *bytes) {
    const std::uint32_t bits = (std::uint32_t{bytes[0]} << 24) | (std::uint32_t{bytes[1]} << 16) |
                               (std::uint32_t{bytes[2]} << 8) | std::uint32_t{bytes[3]};
    // The bytes FF FF FF FE give 0xFFFFFFFE, read here as -2.
    return std::bit_cast<std::int32_t>(bits);
}

float GetBigEndianSingle(const std::uint8_t *bytes) {
    return std::bit_cast<float>(GetBigEndianInt32(bytes));
}

void PutBigEndian32(std::uint8_t *bytes, std::uint32_t value) {
    bytes[0] = static_cast<std::uint8_t>(value >> 24);
    bytes[1] = static_cast<std::uint8_t>(value >> 16);
    bytes[2] = static_cast<std::uint8_t>(value >> 8);
    bytes[3] = static_cast<std::uint8_t>(value);
}

void PutBigEndian32(std::uint8_t *bytes, float value) {
    // 1.0F has the bits 0x3F800000, so the bytes are 3F 80 00 00.
    PutBigEndian32(bytes, SingleBits(value));
}

std::uint32_t SingleBits(float value) {
    return std::bit_cast<std::uint32_t>(value);
}

float SingleFromBits(std::uint32_t bits) {
    return std::bit_cast<float>(bits);
}

/*
 * Computes the checksum bit by bit, lowest bit first, without a table; the caller must keep start
 * + count within the buffer.
 */
#include "buslink/bus_crc.h"

std::uint16_t BusCrc16(std::span<const std::uint8_t> buffer, int start, int count) {
    std::uint16_t crc = 0xFFFF;
    for (int i = 0; i < count; ++i) {
        crc ^= buffer[static_cast<std::size_t>(start + i)];
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc & 1U) ? static_cast<std::uint16_t>((crc >> 1) ^ 0xA001U) : static_cast<std::uint16_t>(crc >> 1);
        }
    }
    return crc;
}

#include "buslink/bus_exchange.h"

#include "buslink/bus_crc.h"
#include "buslink/bus_port.h"
#include "buslink/clock.h"
#include "buslink/serial_line.h"

namespace {

constexpr int kPreWriteWaitMs = 1;
constexpr int kExceptionFlag = 0x80;  // compared as an integer: an echoed code of 128 or more never matches

bool isKnownException(std::uint8_t code) {
    return code == 1 || code == 2 || code == 3 || code == 32;
}

BusResult failAfterTimeout(BusResult code) {
    busWaitAnswerTimeout();
    return code;
}

}  // namespace

BusResult BusExchange(std::span<std::uint8_t> buffer, std::int16_t requestLength, std::int16_t answerLength) {
    const int L = requestLength;
    const int total = (L + 2) + (answerLength + 2);
    if (L < 2 || answerLength < 0 || buffer.size() < static_cast<std::size_t>(total)) {
        return BusCode::PortError;  // no room for the exchange: nothing is sent
    }
    SerialLine *line = busOpenLine();
    if (line == nullptr || !line->clearError()) {
        return failAfterTimeout(BusCode::PortError);
    }
    if (!line->purge()) {
        return failAfterTimeout(BusCode::PortError);
    }
    const std::uint16_t crc = BusCrc16(buffer, 0, L);
    buffer[L] = static_cast<std::uint8_t>(crc >> 8);
    buffer[L + 1] = static_cast<std::uint8_t>(crc & 0xFF);

    busClock().sleep(kPreWriteWaitMs);
    if (line->write(buffer.data(), L + 2) != L + 2) {
        return failAfterTimeout(BusCode::WriteFailed);
    }
    if (buffer[0] == 0) {
        return failAfterTimeout(BusCode::Broadcast);
    }
    const int received = line->read(buffer.data(), total);
    if (received < 0) {
        return failAfterTimeout(BusCode::ReadFailed);
    }
    if (received <= L + 2) {
        return BusCode::NoAnswer;
    }
    if (received < L + 7) {
        return BusCode::BadAnswer;
    }
    const std::uint16_t answerCrc = BusCrc16(buffer, L + 2, received - L - 4);
    if (buffer[received - 2] != (answerCrc >> 8) || buffer[received - 1] != (answerCrc & 0xFF)) {
        return BusCode::BadAnswer;
    }
    if (received == L + 7 && buffer[L + 3] == buffer[1] + kExceptionFlag) {
        const std::uint8_t code = buffer[L + 4];
        return isKnownException(code) ? static_cast<BusResult>(code) : BusCode::BadAnswer;
    }
    return BusCode::Ok;
}

BusResult BusTransfer(std::span<std::uint8_t> buffer, std::int16_t requestLength, std::int16_t answerLength) {
    BusResult result = BusExchange(buffer, requestLength, answerLength);
    for (int again = 0; again < kBusRetryLimit && busRetry(); ++again) {
        if (result != BusCode::ReadFailed && result != BusCode::NoAnswer && result != BusCode::BadAnswer) {
            break;
        }
        result = BusExchange(buffer, requestLength, answerLength);
    }
    return result;
}

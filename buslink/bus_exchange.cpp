/*
 * Runs a request/answer exchange on the link's open line, with retries on top. BusTransfer calls
 * BusExchange, which asks the interrupt check and then goes either straight to exchange or through
 * observedExchange, which wraps the same call in a record for the observer. The line gives back
 * the request's echo before the answer, so one read fetches both into the caller's buffer, and the
 * answer starts at requestLength + 2.
 */
#include <algorithm>
#include <vector>

#include "buslink/bus_crc.h"
#include "buslink/bus_link.h"
#include "buslink/clock.h"
#include "buslink/exchange_observer.h"
#include "buslink/serial_line.h"

namespace {

constexpr int kPreWriteWaitMs = 1;
constexpr int kExceptionFlag = 0x80;  // compared as an integer: an echoed code of 128 or more never matches

bool isKnownException(std::uint8_t code) {
    return code == 1 || code == 2 || code == 3 || code == 32;
}

EchoVerdict echoVerdict(const std::vector<std::uint8_t> &request, std::span<const std::uint8_t> buffer, int received) {
    if (received < 0) {
        return EchoVerdict::NotRead;
    }
    if (received == 0) {
        return EchoVerdict::Missing;
    }
    // Only the bytes that arrived are compared, so a correct but short echo counts as Partial, not
    // Garbled.
    const std::size_t echoed = std::min(request.size(), static_cast<std::size_t>(received));
    if (!std::equal(request.begin(), request.begin() + static_cast<std::ptrdiff_t>(echoed), buffer.begin())) {
        return EchoVerdict::Garbled;
    }
    return echoed == request.size() ? EchoVerdict::Complete : EchoVerdict::Partial;
}

}  // namespace

BusResult BusLink::BusExchange(std::span<std::uint8_t> buffer, std::int16_t requestLength, std::int16_t answerLength) {
    // BusTransfer comes through here for each try, so a stop is also noticed between retries.
    if (interruptCheck_ && interruptCheck_()) {
        return BusCode::Interrupted;
    }
    if (observer_ != nullptr) {
        return observedExchange(buffer, requestLength, answerLength);
    }
    int received = -1;
    return exchange(buffer, requestLength, answerLength, received);
}

BusResult BusLink::observedExchange(std::span<std::uint8_t> buffer, int requestLength, int answerLength) {
    ExchangeRecord record;
    record.startMs = clock_.nowMs();
    // The request is copied before the exchange, because the read overwrites the buffer with the
    // echo. With lengths that fail this test the record keeps an empty request, and exchange
    // refuses them too.
    if (requestLength >= 2 && buffer.size() >= static_cast<std::size_t>(requestLength)) {
        record.request.assign(buffer.begin(), buffer.begin() + requestLength);
        const std::uint16_t crc = BusCrc16(buffer, 0, requestLength);
        record.request.push_back(static_cast<std::uint8_t>(crc >> 8));
        record.request.push_back(static_cast<std::uint8_t>(crc & 0xFF));
    }
    int received = -1;
    record.result = exchange(buffer, requestLength, answerLength, received);
    if (record.result == BusCode::Interrupted && received < 0) {
        return record.result;  // stopped before its request went out
    }
    record.endMs = clock_.nowMs();
    record.echo = echoVerdict(record.request, buffer, received);
    // The recorded answer includes its CRC and is kept even when exchange judged it bad.
    if (received > requestLength + 2) {
        record.answer.assign(buffer.begin() + requestLength + 2, buffer.begin() + received);
    }
    observer_->exchanged(record);
    return record.result;
}

BusResult BusLink::exchange(std::span<std::uint8_t> buffer, int requestLength, int answerLength, int &received) {
    const int L = requestLength;
    // For L = 3 and answerLength = 6 this is 5 + 8 = 13 bytes. L must be at least 2 because
    // buffer[0] and buffer[1] are read below as address and function code.
    const int total = (L + 2) + (answerLength + 2);
    if (L < 2 || answerLength < 0 || buffer.size() < static_cast<std::size_t>(total)) {
        return BusCode::PortError;  // no room for the exchange: nothing is sent
    }
    if (!line_ || !line_->clearError()) {
        return failAfterTimeout(BusCode::PortError);
    }
    // Input left from an earlier exchange would be read as the echo and shift all offsets used
    // below.
    if (!line_->purge()) {
        return failAfterTimeout(BusCode::PortError);
    }
    const std::uint16_t crc = BusCrc16(buffer, 0, L);
    buffer[L] = static_cast<std::uint8_t>(crc >> 8);
    buffer[L + 1] = static_cast<std::uint8_t>(crc & 0xFF);

    if (pause(kPreWriteWaitMs)) {
        return BusCode::Interrupted;  // the stop came after the check: still nothing is sent
    }
    if (line_->write(buffer.data(), L + 2) != L + 2) {
        return failAfterTimeout(BusCode::WriteFailed);
    }
    // Nothing is read after a request to address 0; the answer timeout is waited out instead.
    if (buffer[0] == 0) {
        return failAfterTimeout(BusCode::Broadcast);
    }
    std::optional<WaitCut> cut = waitCut();
    received = cut ? line_->readUnlessCut(buffer.data(), total, *cut) : line_->read(buffer.data(), total);
    // This comes before the test for a failed read, so that a wait cut short is reported as
    // Interrupted and is not retried.
    if (cut && cut->ended()) {
        received = std::max(received, 0);  // the request went out: the exchange is observed, what came back with it
        return BusCode::Interrupted;
    }
    if (received < 0) {
        return failAfterTimeout(BusCode::ReadFailed);
    }
    if (received <= L + 2) {
        return BusCode::NoAnswer;
    }
    // The shortest answer has five bytes, CRC included, after the L + 2 bytes of echo.
    if (received < L + 7) {
        return BusCode::BadAnswer;
    }
    // The CRC covers the answer without its own two CRC bytes: with L = 3 and 13 bytes received,
    // it runs over 6 bytes from offset 5.
    const std::uint16_t answerCrc = BusCrc16(buffer, L + 2, received - L - 4);
    if (buffer[received - 2] != (answerCrc >> 8) || buffer[received - 1] != (answerCrc & 0xFF)) {
        return BusCode::BadAnswer;
    }
    // An exception answer has exactly the shortest length and the function code raised by 128: for
    // L = 3, ten bytes in all, with 158 in answer byte 1 when function 30 is refused. The
    // exception code follows it.
    if (received == L + 7 && buffer[L + 3] == buffer[1] + kExceptionFlag) {
        const std::uint8_t code = buffer[L + 4];
        return isKnownException(code) ? static_cast<BusResult>(code) : BusCode::BadAnswer;
    }
    return BusCode::Ok;
}

BusResult BusLink::BusTransfer(std::span<std::uint8_t> buffer, std::int16_t requestLength, std::int16_t answerLength) {
    BusResult result = BusExchange(buffer, requestLength, answerLength);
    for (int again = 0; again < kBusRetryLimit && retry_; ++again) {
        // A known exception code from the device is a valid reply and ends the loop, as do
        // success, broadcast, port and write errors and an interruption.
        if (result != BusCode::ReadFailed && result != BusCode::NoAnswer && result != BusCode::BadAnswer) {
            break;
        }
        result = BusExchange(buffer, requestLength, answerLength);
    }
    return result;
}

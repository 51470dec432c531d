/*
 * Builds the request of each bus function, sends it through BusTransfer and unpacks the answer. A
 * method fixes its request and answer lengths as the template arguments of a Frame, fills the
 * leading bytes and reads its outputs from the answer only on Ok, so after a failure the caller's
 * variables keep their old values. The lengths leave out the CRCs, which the exchange adds and
 * checks.
 */
#include <array>
#include <cstddef>

#include "buslink/big_endian.h"
#include "buslink/bus_link.h"
#include "buslink/device_data_map.h"

namespace {

// The exchange buffer of one bus function: request L and answer A bytes, each followed by its CRC.
template <int L, int A>
struct Frame {
    // Skips the echoed request and its CRC: with L = 3 the answer starts at byte 5. Its first two
    // bytes are the header, so the data begins at answer(2), here byte 7.
    static constexpr std::size_t kAnswer = L + 2;  // offset of answer byte 0
    std::array<std::uint8_t, (L + 2) + (A + 2)> bytes{};

    BusResult transfer(BusLink &link) { return link.BusTransfer(bytes, L, A); }
    // The index k is not checked here and must stay below A.
    const std::uint8_t *answer(std::size_t k) const { return &bytes[kAnswer + k]; }
};

}  // namespace

BusResult BusLink::BusF30(std::uint8_t address, std::uint8_t number, float &value) {
    Frame<3, 6> f;
    f.bytes = {address, BusFunction::ReadCoefficient, number};
    const BusResult r = f.transfer(*this);
    if (r == BusCode::Ok) {
        value = GetBigEndianSingle(f.answer(2));
    }
    return r;
}

BusResult BusLink::BusF31(std::uint8_t address, std::uint8_t number, float value) {
    Frame<7, 3> f;
    // Assigning the list also zeroes the rest of the array, so the value has to be put in
    // afterwards. Three leading bytes and four value bytes make up the request length of 7.
    f.bytes = {address, BusFunction::WriteCoefficient, number};
    PutBigEndian32(&f.bytes[3], value);
    return f.transfer(*this);
}

namespace {

// Shared by both forms of F48: their requests differ in length, 2 or 4 bytes, but the answer has
// the same layout, two header bytes and then d1 to d6.
template <int L>
BusResult identify(BusLink &link, Frame<L, 8> &f, std::uint8_t &d1, std::uint8_t &d2, std::uint8_t &d3,
                   std::uint8_t &d4, std::uint8_t &d5, std::uint8_t &d6) {
    const BusResult r = f.transfer(link);
    if (r == BusCode::Ok) {
        const std::uint8_t *d = f.answer(2);
        d1 = d[0];
        d2 = d[1];
        d3 = d[2];
        d4 = d[3];
        d5 = d[4];
        d6 = d[5];
    }
    return r;
}

}  // namespace

BusResult BusLink::BusF48(std::uint8_t address, std::uint8_t &d1, std::uint8_t &d2, std::uint8_t &d3, std::uint8_t &d4,
                          std::uint8_t &d5, std::uint8_t &d6) {
    Frame<2, 8> f;
    f.bytes = {address, BusFunction::Identify};
    return identify(*this, f, d1, d2, d3, d4, d5, d6);
}

BusResult BusLink::BusF48WithCode(std::uint8_t address, std::uint8_t &d1, std::uint8_t &d2, std::uint8_t &d3,
                                  std::uint8_t &d4, std::uint8_t &d5, std::uint8_t &d6) {
    Frame<4, 8> f;
    // The two code bytes are the only difference from BusF48; the answer is unpacked in the same
    // way.
    f.bytes = {address, BusFunction::Identify, kServiceWriteCode[0], kServiceWriteCode[1]};
    return identify(*this, f, d1, d2, d3, d4, d5, d6);
}

BusResult BusLink::BusF69(std::uint8_t address, std::int32_t &serial) {
    Frame<2, 6> f;
    f.bytes = {address, BusFunction::ReadSerialNumber};
    const BusResult r = f.transfer(*this);
    if (r == BusCode::Ok) {
        // The serial number is the four data bytes taken as a signed 32-bit number, high byte
        // first.
        serial = GetBigEndianInt32(f.answer(2));
    }
    return r;
}

BusResult BusLink::BusF73(std::uint8_t address, std::uint8_t channel, float &value, std::uint8_t &status) {
    Frame<3, 7> f;
    f.bytes = {address, BusFunction::ReadChannel, channel};
    const BusResult r = f.transfer(*this);
    if (r == BusCode::Ok) {
        value = GetBigEndianSingle(f.answer(2));
        // The seven answer bytes are two of header, four of value at 2 to 5, and the status at 6.
        status = *f.answer(6);
    }
    return r;
}

BusResult BusLink::BusF95(std::uint8_t address, std::uint8_t command, float value) {
    Frame<7, 3> f;
    f.bytes = {address, BusFunction::Command, command};
    // The four value bytes are part of each command request, so a command that needs no value
    // still gets one.
    PutBigEndian32(&f.bytes[3], value);
    return f.transfer(*this);
}

BusResult BusLink::BusF100(std::uint8_t address, std::uint8_t index, std::uint8_t &d1, std::uint8_t &d2,
                           std::uint8_t &d3, std::uint8_t &d4, std::uint8_t &d5) {
    Frame<3, 7> f;
    f.bytes = {address, BusFunction::ReadConfiguration, index};
    const BusResult r = f.transfer(*this);
    if (r == BusCode::Ok) {
        const std::uint8_t *d = f.answer(2);
        d1 = d[0];
        d2 = d[1];
        d3 = d[2];
        d4 = d[3];
        d5 = d[4];
    }
    return r;
}

BusResult BusLink::BusF101(std::uint8_t address, std::uint8_t index, std::uint8_t d1, std::uint8_t d2, std::uint8_t d3,
                           std::uint8_t d4, std::uint8_t d5) {
    Frame<8, 3> f;
    // The list fills all eight request bytes. The five data bytes go out together, so a caller
    // changing one must also supply the other four, for instance as BusF100 returned them.
    f.bytes = {address, BusFunction::WriteConfiguration, index, d1, d2, d3, d4, d5};
    return f.transfer(*this);
}

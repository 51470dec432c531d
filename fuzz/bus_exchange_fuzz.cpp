// The frame exchange fed arbitrary line bytes: every outcome is a result code of the link, nothing is read
// past the exchange buffer, and a success always carries a valid CRC.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "buslink/bus_crc.h"
#include "buslink/bus_link.h"
#include "buslink/clock.h"
#include "buslink/serial_line.h"

namespace {

// A line whose reads return the fuzzer's bytes.
class FuzzLine : public SerialLine {
public:
    const std::uint8_t *bytes = nullptr;
    std::size_t size = 0;
    bool open(const std::string &) override { return true; }
    bool configure(std::int32_t) override { return true; }
    bool raiseDtr() override { return true; }
    bool setTimeouts(int, int) override { return true; }
    bool clearError() override { return true; }
    bool purge() override { return true; }
    int write(const std::uint8_t *, int count) override { return count; }
    int read(std::uint8_t *data, int count) override {
        const int n = static_cast<int>(std::min<std::size_t>(size, static_cast<std::size_t>(count)));
        std::copy(bytes, bytes + n, data);
        return n;
    }
    bool close() override { return true; }
};

class NoWait : public Clock {
public:
    void sleep(int) override {}
    std::int64_t nowMs() const override { return 0; }
};

FuzzLine *line = nullptr;

BusLink &openLink() {
    static NoWait clock;
    static BusLink link(
        clock, [](int) { return std::optional<std::string>("fuzz"); },
        [](const std::string &) {
            auto made = std::make_unique<FuzzLine>();
            line = made.get();
            return made;
        });
    if (link.OpenComPort(1, 200, 9600) != 0) {
        std::abort();
    }
    return link;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    static BusLink &link = openLink();
    if (size < 2) {
        return 0;
    }
    // The first two bytes choose the request and answer lengths of one of the bus functions' shapes.
    static constexpr std::array<std::pair<int, int>, 6> kShapes{{{3, 6}, {7, 3}, {2, 8}, {4, 8}, {2, 6}, {8, 3}}};
    const auto [L, A] = kShapes[data[0] % kShapes.size()];
    std::vector<std::uint8_t> buffer(static_cast<std::size_t>((L + 2) + (A + 2)));
    buffer[0] = 250;
    buffer[1] = data[1];
    line->bytes = data + 2;
    line->size = size - 2;
    const BusResult r = link.BusExchange(buffer, static_cast<std::int16_t>(L), static_cast<std::int16_t>(A));
    const bool known = r == 0 || r == 1 || r == 2 || r == 3 || r == 32 || r == -4 || r == -5;
    if (!known) {
        std::abort();
    }
    if (r == 0) {
        const int received = static_cast<int>(std::min(size - 2, buffer.size()));
        const std::uint16_t crc = BusCrc16(buffer, L + 2, received - L - 4);
        if (buffer[static_cast<std::size_t>(received - 2)] != (crc >> 8) ||
            buffer[static_cast<std::size_t>(received - 1)] != (crc & 0xFF)) {
            std::abort();
        }
    }
    return 0;
}

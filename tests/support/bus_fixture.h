#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "buslink/bus_link.h"
#include "buslink/serial_line.h"
#include "sim/simulated_gauge.h"
#include "sim/simulated_line.h"
#include "sim/virtual_clock.h"

// The bus unit wired to an in-process simulated gauge on COM3, with the virtual clock.
class BusFixture : public ::testing::Test {
protected:
    static constexpr int kPort = 3;

    BusFixture();
    ~BusFixture() override;

    // Opens COM3 as the program does (9600 baud, 200 ms) and forgets the waits of the open.
    void openPort(std::int16_t timeoutMs = 200);
    // Puts a line of the test's own choosing behind the next open.
    void useLine(std::unique_ptr<SerialLine> line);

    std::vector<std::uint8_t> lastRequest() const;

    VirtualClock clock;
    SimulatedGauge gauge;
    BusLink bus;
    SimulatedLine *line = nullptr;  // the simulated line of the last open
    int linesMade = 0;

private:
    std::vector<std::unique_ptr<SimulatedLine>> lines_;  // every line made, alive for the whole test
    std::unique_ptr<SerialLine> nextLine_;
};

std::vector<std::uint8_t> withCrc(std::vector<std::uint8_t> frame);

/*
 * Wires the bus to a simulated gauge through two callbacks: one gives a device name for kPort and
 * none for other ports, the other makes a line for each open.
 */
#include "tests/support/bus_fixture.h"

#include "sim/gauge_model.h"
#include "tests/support/forwarding_line.h"

BusFixture::BusFixture()
    : gauge(gaugePreset(4)),
      bus(
          clock,
          [](int port) -> std::optional<std::string> {
              if (port == kPort) {
                  return std::string("/dev/simulated3");
              }
              return std::nullopt;
          },
          [this](const std::string &) -> std::unique_ptr<SerialLine> {
              ++linesMade;
              // A line from useLine serves a single open: the move empties nextLine_, and line
              // still points to the last simulated one.
              if (nextLine_) {
                  return std::move(nextLine_);
              }
              lines_.push_back(std::make_unique<SimulatedLine>(gauge, &clock));
              line = lines_.back().get();
              // The bus owns just the forwarder, so line stays readable after the bus has dropped
              // it.
              return std::make_unique<ForwardingLine>(*line);
          }) {}

BusFixture::~BusFixture() {
    bus.CloseComPort();  // while the lines it forwards to still exist
}

void BusFixture::openPort(std::int16_t timeoutMs) {
    ASSERT_EQ(bus.OpenComPort(kPort, timeoutMs, 9600), 0);
    clock.clearWaits();
}

void BusFixture::useLine(std::unique_ptr<SerialLine> l) {
    nextLine_ = std::move(l);
}

std::vector<std::uint8_t> BusFixture::lastRequest() const {
    return gauge.traffic().empty() ? std::vector<std::uint8_t>{} : gauge.traffic().back().request;
}

std::vector<std::uint8_t> withCrc(std::vector<std::uint8_t> frame) {
    appendCrc(frame);
    return frame;
}

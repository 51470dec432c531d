// Opening and closing the port of a command, and identifying the gauge behind it.
#include "gauge/gauge_session.h"

#include "buslink/device_data_map.h"

namespace {

constexpr int kBaud = 9600;
constexpr std::int16_t kWiredTimeoutMs = 200;
constexpr std::int16_t kBluetoothTimeoutMs = 3000;
constexpr std::int16_t kBluetoothIdentifyTimeoutMs = 3000;
constexpr std::int16_t kBluetoothAnswerTimeoutMs = 1000;
constexpr int kBluetoothCloseStepMs = 200;
constexpr int kIdentifyPauseStepMs = 100;

}  // namespace

BusResult GaugeSession::open(std::int16_t port) {
    // An identification still waiting belongs to the previous port, so it goes out before that
    // gauge's identity and serial number are forgotten.
    tellPendingIdentification();
    changeStarted_ = false;
    identified_.reset();
    serial_.reset();
    return link_.OpenComPort(port, bluetooth_ ? kBluetoothTimeoutMs : kWiredTimeoutMs, kBaud);
}

void GaugeSession::close() {
    link_.CloseComPort();
    tellPendingIdentification();
    if (bluetooth_) {
        // A stop ends the pause: the port is closed, nothing is under way.
        link_.pause(kBluetoothCloseStepMs);
        // With the pause above this makes ten pauses of 200 ms, two seconds in all.
        for (int i = 0; i < 9; ++i) {
            step();
            link_.pause(kBluetoothCloseStepMs);
        }
    }
}

Identification GaugeSession::identifyUnrecorded() {
    step();
    if (bluetooth_) {
        link_.SetBusTimeout(kBluetoothIdentifyTimeoutMs);
    }
    Identification result;
    auto &d = result.identity.bytes;
    // The lambda works on the bytes inside `result`, so each attempt uses the same six bytes and
    // the last code is the one returned.
    const auto ask = [&] { return link_.BusF48(kDeviceBusAddress, d[0], d[1], d[2], d[3], d[4], d[5]); };
    result.code = ask();
    step();
    if (result.code != 0) {
        result.code = ask();
        step();
    }
    if (result.code != 0) {
        link_.pause(kIdentifyPauseStepMs);
        // Ten pauses of 100 ms with the one above: one second before the third and last request.
        for (int i = 0; i < 9; ++i) {
            step();
            link_.pause(kIdentifyPauseStepMs);
        }
        result.code = ask();
        step();
    }
    // Cleared on failure as well, so a serial number read earlier is never taken for that of the
    // gauge now on the port.
    identified_.reset();
    serial_.reset();
    if (result.code == 0) {
        if (bluetooth_) {
            // Only after a successful answer does the timeout drop from 3000 to 1000 ms.
            link_.SetBusTimeout(kBluetoothAnswerTimeoutMs);
        }
        result.identity.kind = lookupDeviceType(d[0], d[1], d[2], d[3]);
        identified_ = result.identity;
    }
    return result;
}

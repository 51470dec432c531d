#pragma once

#include <cstdint>
#include <functional>

#include "buslink/bus_link.h"
#include "gauge/backup_keeper.h"
#include "gauge/gauge_values.h"

// A gauge on a link, with the rules of a command: the timeouts of the port's kind, each request tried twice,
// and the progress steps the window shows. The procedures return what they read and why they stopped; only
// a face shows anything. A session is used by one thread at a time; sessions on two links are independent.
class GaugeSession {
public:
    explicit GaugeSession(BusLink &link) : link_(link) {}

    BusLink &link() { return link_; }
    // A Bluetooth port gets longer answer timeouts and a pause after closing.
    void setBluetooth(bool on) { bluetooth_ = on; }
    bool bluetooth() const { return bluetooth_; }
    // Called at every progress step with the step's size.
    void setProgress(std::function<void(std::uint8_t)> progress) { progress_ = std::move(progress); }
    // Asked before a procedure sends its first change, with what it replaces; false stops the procedure with
    // nothing written. The face keeps its backup there.
    void setBeforeChange(std::function<bool(const GaugeChange &)> beforeChange) {
        beforeChange_ = std::move(beforeChange);
    }
    // The step of the error of a procedure stopped that way; the face has said all there is to say.
    static constexpr const char *kDeclinedStep = "no backup";

    // Opens COM port n at 9600 baud with the answer timeout of the port's kind.
    BusResult open(std::int16_t port);
    // Closes the port; a Bluetooth port then pauses two seconds in ten progress steps.
    void close();

    // Up to three identification requests, the third after a pause of one second.
    Identification identify();
    // The information after identification: serial number, ranges, coefficients, channels, and on the
    // leak-test gauge its leak values.
    DeviceInformation readDeviceInformation(int deviceType);
    UnitConfigurationReading readUnitConfiguration(int deviceType);
    std::optional<GaugeError> writeUnitConfiguration(int deviceType, const UnitConfigurationWrite &configuration);
    // One tick of monitoring: the channels of the mask, until one fails.
    LiveValues readLiveValues(std::uint8_t channelMask);
    // The actual pressure of channel P1.
    BusResult readActualPressure(float &value);
    // Zero and gain with the command that makes them take effect: factory settings are 0 and 1.
    std::optional<GaugeError> writeAdjustFactors(float zero, float gain);
    std::optional<GaugeError> writeLeakStopTime(int seconds);

    // Service procedures, after a complete readout of the gauge.
    ServiceReport checkConfiguration(std::uint8_t deviceClass, std::uint8_t deviceGroup);
    ServiceReport changeResolutionByCoefficient();
    ServiceReport changeResolutionByScale(float pressureMin, float pressureMax);

    // Writes back what a backup holds besides the display configuration, each value as the procedure that
    // changes it writes it.
    std::optional<GaugeError> writeBackupValues(const GaugeBackup &backup);

    // A request of a command is repeated once, at once, when it fails; the second result is final.
    template <class Call>
    static BusResult twice(Call call) {
        BusResult r = call();
        if (r != 0) {
            r = call();
        }
        return r;
    }

private:
    bool mayChange(const GaugeChange &change) const { return !beforeChange_ || beforeChange_(change); }
    static GaugeError declined();
    // The service write code, the writes, and the identification that ends service mode.
    std::optional<GaugeError> writeInServiceMode(const std::function<std::optional<GaugeError>()> &writes);

    void step(std::uint8_t size = 1) {
        if (progress_) {
            progress_(size);
        }
    }

    BusLink &link_;
    bool bluetooth_ = false;
    std::function<void(std::uint8_t)> progress_;
    std::function<bool(const GaugeChange &)> beforeChange_;
};

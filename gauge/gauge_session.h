#pragma once

#include <cstdint>
#include <functional>
#include <utility>

#include "buslink/bus_link.h"
#include "gauge/backup_keeper.h"
#include "gauge/display_memory.h"
#include "gauge/gauge_event.h"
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
    // Backups before changes. Before a procedure sends its first change, the session learns which gauge is on
    // the port (its serial number), takes what the change replaces from the face's last readings when they are
    // of that gauge and hold it, and reads it from the gauge otherwise; then it asks `beforeChange` with the
    // backup (or why there is none), which keeps it and answers whether to go on: false stops the procedure
    // with nothing written. Without these a procedure changes the gauge with no backup and no extra request.
    void setBackups(std::function<std::optional<GaugeReadings>()> lastReadings,
                    std::function<bool(const PendingChange &)> beforeChange) {
        lastReadings_ = std::move(lastReadings);
        beforeChange_ = std::move(beforeChange);
    }
    // Called with what each procedure did or learned, once its exchanges are over, never between them. The
    // identification waits for the serial number of its gauge (the next readout or change of the same port
    // tells it) and goes out with it, or without it when the port is closed or another gauge identified.
    void setEvents(std::function<void(const GaugeEvent &)> events) { events_ = std::move(events); }
    // The step of the error of a procedure stopped that way; the face has said all there is to say.
    static constexpr const char *kDeclinedStep = "no backup";
    // True once a procedure has been let send its first change since the port was opened: from then on a
    // command that is asked to stop finishes what it writes (and reads it back) first.
    bool changeStarted() const { return changeStarted_; }

    // Opens COM port n at 9600 baud with the answer timeout of the port's kind.
    BusResult open(std::int16_t port);
    // Closes the port; a Bluetooth port then pauses two seconds in ten progress steps. The link's interrupt
    // signal ends the pauses of a session (here and between identification requests) as it ends the link's waits.
    void close();

    // Up to three identification requests, the third after a pause of one second.
    Identification identify();
    // The serial number of the gauge identified last: from its device information if that was read since,
    // else asked once (F69). nullopt with the failure when it cannot be had.
    std::optional<std::int32_t> serialOnPort(std::optional<GaugeError> &error);
    // The information after identification: serial number, ranges, coefficients, channels, and on the
    // leak-test gauge its leak values.
    DeviceInformation readDeviceInformation(int deviceType);
    UnitConfigurationReading readUnitConfiguration(int deviceType);
    std::optional<GaugeError> writeUnitConfiguration(int deviceType, const UnitConfigurationWrite &configuration);
    // One tick of monitoring: the channels of the mask, until one fails.
    LiveValues readLiveValues(std::uint8_t channelMask);
    // The actual pressure of channel P1.
    BusResult readActualPressure(float &value);
    // Zero and gain with the command that makes them take effect: factory settings are 0 and 1. `held` is what the
    // gauge holds now when the caller has just read it: the backup and the event's before are then those, not the
    // face's last readings.
    std::optional<GaugeError> writeAdjustFactors(float zero, float gain,
                                                 std::optional<std::pair<float, float>> held = std::nullopt);
    std::optional<GaugeError> writeLeakStopTime(int seconds);

    // Service procedures, after a complete readout of the gauge.
    ServiceReport checkConfiguration(std::uint8_t deviceClass, std::uint8_t deviceGroup);
    ServiceReport changeResolutionByCoefficient();
    ServiceReport changeResolutionByScale(float pressureMin, float pressureMax);

    // Writes indexes and coefficients of the display configuration exactly, in the order of the Write.
    std::optional<GaugeError> writeDisplayMemory(int deviceType, const GaugeMemory &memory);
    // Writes back everything a backup holds, exactly, each value with the requests of the procedure that
    // changes it; then reads every one back. `differences` lists what the gauge did not keep.
    std::optional<GaugeError> restoreBackup(const GaugeBackup &backup, QStringList &differences);
    // Reads the indexes and coefficients of `expected` and lists where the gauge holds other bytes.
    std::optional<GaugeError> compareWithGauge(const GaugeMemory &expected, QStringList &differences);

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
    // The procedures themselves; the public ones above call them and then tell what they did.
    Identification identifyUnrecorded();
    DeviceInformation readDeviceInformationUnrecorded(int deviceType);
    UnitConfigurationReading readUnitConfigurationUnrecorded(int deviceType);
    std::optional<GaugeError> writeUnitConfigurationUnrecorded(int deviceType, const UnitConfigurationWrite &c);
    std::optional<GaugeError> writeDisplayMemoryUnrecorded(int deviceType, const GaugeMemory &memory);
    std::optional<GaugeError> writeAdjustFactorsUnrecorded(float zero, float gain,
                                                           std::optional<std::pair<float, float>> held = std::nullopt);
    std::optional<GaugeError> writeLeakStopTimeUnrecorded(int seconds);
    ServiceReport checkConfigurationUnrecorded(std::uint8_t deviceClass, std::uint8_t deviceGroup);
    ServiceReport changeResolutionByCoefficientUnrecorded();
    ServiceReport changeResolutionByScaleUnrecorded(float pressureMin, float pressureMax);
    std::optional<GaugeError> restoreBackupUnrecorded(const GaugeBackup &backup, QStringList &differences);

    // The event of a procedure on the gauge identified last, without its result.
    GaugeEvent eventOf(GaugeEventKind kind, int deviceType) const;
    // A change procedure's event: what its changes replaced and wrote, and its result.
    void tellChange(GaugeEventKind kind, int deviceType, const std::optional<GaugeError> &error,
                    const QString &detail = {});
    void tellService(const QString &function, const ServiceReport &report);
    // Sends the event, after the identification still waiting for its serial number where that is known now.
    void tell(GaugeEvent event);
    void tellPendingIdentification();
    // Before a procedure: nothing replaced or written yet.
    void beginProcedure();

    bool mayChange(const GaugeChange &change);
    // The backup of what a change replaces in the gauge on the port, with the readings of that gauge it came from.
    std::optional<GaugeBackup> backupOnPort(const GaugeChange &change, GaugeReadings &gauge, QString &why);
    // One index (F100) or coefficient (F30), tried twice, into `memory`.
    std::optional<GaugeError> readAddress(const MemoryAddress &address, GaugeMemory &memory);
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
    std::function<std::optional<GaugeReadings>()> lastReadings_;
    std::function<bool(const PendingChange &)> beforeChange_;
    bool changeStarted_ = false;
    std::optional<DeviceIdentity> identified_;  // since the port was opened
    std::optional<std::int32_t> serial_;        // of the gauge identified last
    std::function<void(const GaugeEvent &)> events_;
    std::optional<GaugeEvent> identification_;  // told once the serial number is known
    // What the changes of the procedure at work replaced (as backed up) and wrote, exactly.
    GaugeMemory replaced_;
    bool replacedKnown_ = false;
    GaugeMemory written_;
};

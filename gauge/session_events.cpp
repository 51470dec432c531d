// The procedures as the faces call them: each runs its exchanges, then tells what it did or learned.
#include "gauge/gauge_session.h"

namespace {

// Without an error the three fields keep the values a fresh GaugeEvent starts with, so success is
// told by leaving them alone.
void setResult(GaugeEvent &event, const std::optional<GaugeError> &error) {
    if (error) {
        event.code = error->code;
        event.step = error->step;
        event.message = error->message;
    }
}

}  // namespace

// Takes identity and serial number from the session as it stands at the call, so it has to run
// after the exchanges whose outcome it should show. The device type comes from the caller instead,
// because a procedure may be run for a type that was chosen rather than identified. The identity
// stays at its default until a gauge has been identified, and is then the first four
// identification bytes.
GaugeEvent GaugeSession::eventOf(GaugeEventKind kind, int deviceType) const {
    GaugeEvent event;
    event.kind = kind;
    event.deviceType = deviceType;
    if (identified_) {
        const auto &b = identified_->bytes;
        event.identity = {b[0], b[1], b[2], b[3]};
    }
    event.serialNumber = serial_;
    return event;
}

// Has to come first in each procedure. tellChange builds its snapshots from these members, so
// bytes left over from the previous procedure would be told as the before and after of this one.
void GaugeSession::beginProcedure() {
    replaced_ = {};
    replacedKnown_ = false;
    written_ = {};
}

// The event is moved out and the member cleared before the callback runs, so a callback that
// enters the session again finds nothing waiting and the identification is not told twice. With no
// callback set it is dropped.
void GaugeSession::tellPendingIdentification() {
    if (identification_) {
        GaugeEvent event = std::move(*identification_);
        identification_.reset();
        if (events_) {
            events_(event);
        }
    }
}

// A waiting identification goes out first, completed with the serial number, so a listener hears
// of the gauge before it hears what was done to it. While the serial number is unknown the
// identification keeps waiting and only the new event is told.
void GaugeSession::tell(GaugeEvent event) {
    if (identification_ && serial_) {
        identification_->serialNumber = serial_;
        tellPendingIdentification();
    }
    if (events_) {
        events_(event);
    }
}

// The before snapshot is given even when the change failed, the after snapshot only on success. If
// the characters of user unit 3 fail, units 1 and 2 are already written, yet the event carries the
// error and no after.
void GaugeSession::tellChange(GaugeEventKind kind, int deviceType, const std::optional<GaugeError> &error,
                              const QString &detail) {
    GaugeEvent event = eventOf(kind, deviceType);
    event.detail = detail;
    setResult(event, error);
    if (replacedKnown_) {
        event.before = snapshotOf(deviceType, replaced_);
    }
    // What the gauge holds after a change is known only when all of it went through.
    if (!error && !written_.empty()) {
        event.after = snapshotOf(deviceType, written_);
    }
    tell(std::move(event));
}

void GaugeSession::tellService(const QString &function, const ServiceReport &report) {
    // 0 stands for a gauge that is not identified or whose kind is not known.
    const int deviceType = identified_ && identified_->kind ? identified_->kind->deviceType : 0;
    std::optional<GaugeError> result;
    // The failed flag decides, not the code. The message lines are preferred; the output text
    // serves only when there are none, and may itself be absent.
    if (report.failed) {
        result = GaugeError{report.lastCode, function,
                            report.messages.isEmpty() ? report.outputText.value_or(QString())
                                                      : report.messages.join(QLatin1Char('\n'))};
    }
    tellChange(GaugeEventKind::ServiceFunction, deviceType, result, function);
}

Identification GaugeSession::identify() {
    beginProcedure();
    // An identification still waiting is of the gauge identified before; this one may be another.
    tellPendingIdentification();
    const Identification id = identifyUnrecorded();
    // No answer tells nothing of a gauge.
    if (id.ok()) {
        // Held back instead of told: it goes out with the first later event once the serial number
        // is known, or without one at the next identify(). An answer from a gauge of unknown kind
        // is still recorded, with device type 0.
        identification_ = eventOf(GaugeEventKind::Identified, id.identity.kind ? id.identity.kind->deviceType : 0);
        // When it happened, not when the serial number came to tell it.
        identification_->time = QDateTime::currentDateTimeUtc();
    }
    return id;
}

DeviceInformation GaugeSession::readDeviceInformation(int deviceType) {
    beginProcedure();
    DeviceInformation info = readDeviceInformationUnrecorded(deviceType);
    GaugeEvent event = eventOf(GaugeEventKind::InformationRead, deviceType);
    // The number just read wins; the session's own fills in when this reading did not get that
    // far.
    event.serialNumber = info.serialNumber ? info.serialNumber : serial_;
    setResult(event, info.error);
    tell(std::move(event));
    return info;
}

UnitConfigurationReading GaugeSession::readUnitConfiguration(int deviceType) {
    beginProcedure();
    UnitConfigurationReading reading = readUnitConfigurationUnrecorded(deviceType);
    GaugeEvent event = eventOf(GaugeEventKind::UnitsRead, deviceType);
    setResult(event, reading.error);
    // Unlike a change, a reading that broke off still gives a snapshot, since the bytes that did
    // arrive are what the gauge holds. The event then has both an error and an after.
    if (!reading.memory.empty()) {
        event.after = snapshotOf(deviceType, reading.memory);
    }
    tell(std::move(event));
    return reading;
}

std::optional<GaugeError> GaugeSession::writeUnitConfiguration(int deviceType, const UnitConfigurationWrite &c) {
    beginProcedure();
    const std::optional<GaugeError> error = writeUnitConfigurationUnrecorded(deviceType, c);
    tellChange(GaugeEventKind::UnitsWritten, deviceType, error);
    return error;
}

std::optional<GaugeError> GaugeSession::writeDisplayMemory(int deviceType, const GaugeMemory &memory) {
    beginProcedure();
    const std::optional<GaugeError> error = writeDisplayMemoryUnrecorded(deviceType, memory);
    // Told as the same kind as writeUnitConfiguration, so a listener need not care whether the
    // bytes came from a form or from stored memory.
    tellChange(GaugeEventKind::UnitsWritten, deviceType, error);
    return error;
}

std::optional<GaugeError> GaugeSession::writeAdjustFactors(float zero, float gain,
                                                           std::optional<std::pair<float, float>> held) {
    beginProcedure();
    const std::optional<GaugeError> error = writeAdjustFactorsUnrecorded(zero, gain, held);
    // Exact comparison is meant: 0 and 1 are the neutral pair and both are exact in a float. A
    // gain of 1.001 with zero 0 is told as AdjustFactors.
    const bool factory = zero == 0.0F && gain == 1.0F;
    const int deviceType = identified_ && identified_->kind ? identified_->kind->deviceType : 0;
    tellChange(factory ? GaugeEventKind::FactorySettings : GaugeEventKind::AdjustFactors, deviceType, error);
    return error;
}

std::optional<GaugeError> GaugeSession::writeLeakStopTime(int seconds) {
    beginProcedure();
    const std::optional<GaugeError> error = writeLeakStopTimeUnrecorded(seconds);
    const int deviceType = identified_ && identified_->kind ? identified_->kind->deviceType : 0;
    tellChange(GaugeEventKind::LeakStopTime, deviceType, error);
    return error;
}

ServiceReport GaugeSession::checkConfiguration(std::uint8_t deviceClass, std::uint8_t deviceGroup) {
    beginProcedure();
    ServiceReport report = checkConfigurationUnrecorded(deviceClass, deviceGroup);
    // The event's device type comes from the identification, not from the class and group passed
    // in.
    tellService(QStringLiteral("configuration check"), report);
    return report;
}

ServiceReport GaugeSession::changeResolutionByCoefficient() {
    beginProcedure();
    ServiceReport report = changeResolutionByCoefficientUnrecorded();
    tellService(QStringLiteral("resolution by coefficient"), report);
    return report;
}

ServiceReport GaugeSession::changeResolutionByScale(float pressureMin, float pressureMax) {
    beginProcedure();
    ServiceReport report = changeResolutionByScaleUnrecorded(pressureMin, pressureMax);
    tellService(QStringLiteral("resolution by scale"), report);
    return report;
}

std::optional<GaugeError> GaugeSession::restoreBackup(const GaugeBackup &backup, QStringList &differences) {
    beginProcedure();
    std::optional<GaugeError> error = restoreBackupUnrecorded(backup, differences);
    // A restore whose read-back found other bytes did not leave what it wrote.
    const std::optional<GaugeError> result =
        error || differences.isEmpty() ? error
                                       : std::optional<GaugeError>(GaugeError{0, QStringLiteral("read back"),
                                                                              differences.join(QLatin1Char('\n'))});
    // The listener and the caller get different results when only the read-back differs. The event
    // then carries code 0, the step "read back" and the differing lines, and no after snapshot;
    // the caller gets no error and has to look at differences as well.
    tellChange(GaugeEventKind::Restore, backup.deviceType, result);
    return error;
}

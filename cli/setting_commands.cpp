// leak-stop and adjust: the stop time of the leak test, and zero and gain.
#include "buslink/big_endian.h"
#include "cli/exit_status.h"
#include "cli/gauge_job.h"
#include "gauge/error_messages.h"
#include "gauge/leak_stop_time.h"
#include "gauge/number_format.h"
#include "gauge/units_profile.h"

int GaugeJob::leakStop() {
    // The window's Write of the Leak page: the device information first, whose firmware sets the limits.
    if (const int status = readDeviceInfo()) {
        return status;
    }
    if (!unitsProfileOf(deviceType_).leakTab) {
        return fail(ExitStatus::InputRefused,
                    QStringLiteral("device type %1 has no leak test: nothing was written").arg(deviceType_));
    }
    // Minutes and seconds past 59 were refused with the input; the firmware limits the whole time.
    const LeakStopTime t = limitLeakStopTime(input_.leakHours, input_.leakMinutes, input_.leakSeconds,
                                             isOldLeakFirmware(identification_.identity.firmwareVersion()));
    if (const std::optional<GaugeError> error = session_->writeLeakStopTime(t.seconds)) {
        return failWith(ExitStatus::NoAnswer, *error);
    }
    print(
        QStringLiteral("Leak stop time: %1%2")
            .arg(hoursMinutesSeconds(t.seconds), t.limited ? QStringLiteral(" (limited by the firmware)") : QString()));
    return ExitStatus::Done;
}

int GaugeJob::adjust() {
    if (const int status = readDeviceInfo()) {
        return status;
    }
    if (!unitsProfileOf(deviceType_).adjustTab) {
        return fail(ExitStatus::InputRefused,
                    QStringLiteral("device type %1 has no digital adjust: nothing was written").arg(deviceType_));
    }
    const AdjustFactors factors = input_.adjust.value_or(AdjustFactors{0.0F, 1.0F});
    if (const QStringList doubts = doubtfulAdjustFactors(factors, info_.pressureMin, info_.pressureMax);
        !doubts.isEmpty() && !options_.force) {
        return fail(ExitStatus::InputRefused,
                    joinedDoubts(doubts) + QStringLiteral(": nothing was written (--force writes it anyway)"));
    }
    if (const std::optional<GaugeError> error = session_->writeAdjustFactors(factors.zero, factors.gain)) {
        return failWith(ExitStatus::NoAnswer, *error);
    }
    // The window reads the device information again; a failure there has a text of its own.
    if (const int status = readDeviceInfo()) {
        return fail(status, adjustReadbackError());
    }
    const bool same = info_.adjustZero && info_.adjustGain &&
                      SingleBits(*info_.adjustZero) == SingleBits(factors.zero) &&
                      SingleBits(*info_.adjustGain) == SingleBits(factors.gain);
    if (!same) {
        return fail(ExitStatus::NotVerified,
                    QStringLiteral("verification: written zero %1 gain %2, read back zero %3 gain %4")
                        .arg(formatGeneral15(factors.zero), formatGeneral15(factors.gain),
                             info_.adjustZero ? formatGeneral15(*info_.adjustZero) : QStringLiteral("---"),
                             info_.adjustGain ? formatGeneral15(*info_.adjustGain) : QStringLiteral("---")));
    }
    print(QStringLiteral("Zero %1 bar, gain %2: written and verified.")
              .arg(adjustFactorText(factors.zero), adjustFactorText(factors.gain)));
    return ExitStatus::Done;
}

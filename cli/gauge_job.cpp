// A command on one gauge: its link, the opening of its port, identification and the device information.
#include "cli/gauge_job.h"

#include <QRegularExpression>

#include <QJsonArray>
#include <cmath>

#include "buslink/event_loop_clock.h"
#include "cli/backups_command.h"
#include "cli/exit_status.h"
#include "gauge/display_memory.h"
#include "gauge/error_messages.h"
#include "gauge/exchange_description.h"
#include "gauge/live_values_csv.h"
#include "gauge/number_format.h"
#include "ports/port_catalog.h"
#include "records/event_recorder.h"
#include "records/gauge_records.h"
#include "sim/built_in_lines.h"
#include "sim/virtual_clock.h"

namespace {

// Each exchange of the link as a line on stderr.
class TraceObserver : public ExchangeObserver {
public:
    TraceObserver(CliOutput &out, QString label) : out_(out), label_(std::move(label)) {}
    void exchanged(const ExchangeRecord &record) override { out_.error(label_, describeExchange(record)); }

private:
    CliOutput &out_;
    QString label_;
};

// A word of a command the user is told to run, quoted for the shell where it needs it.
QString shellWord(const QString &word) {
    static const QRegularExpression kPlain(QStringLiteral("^[A-Za-z0-9_./:=@%+-]+$"));
    if (kPlain.match(word).hasMatch()) {
        return word;
    }
    QString quoted = word;
    return QLatin1Char('\'') + quoted.replace(QLatin1Char('\''), QStringLiteral("'\\''")) + QLatin1Char('\'');
}

// Why the port did not open, and the check that tells what to do about it.
QString openFailureText(const GaugeTarget &target, const CliOptions &options, const OpenFailure &failure) {
    QString reason = QString::fromLocal8Bit(failure.reason);
    if (!target.device) {
        reason = QStringLiteral("no device has the number COM%1").arg(target.port);
    }
    QString check = target.byNumber ? QStringLiteral("presvik-cli check --port %1").arg(target.port)
                                    : QStringLiteral("presvik-cli check --device %1").arg(shellWord(target.label));
    if (!options.settings.isEmpty()) {
        check += QStringLiteral(" --settings ") + shellWord(options.settings);
    }
    if (options.bluetooth) {
        check += QStringLiteral(" --bluetooth");
    }
    return (target.byNumber ? QStringLiteral("Can`t open comport N` %1").arg(target.port)
                            : QStringLiteral("Cannot open %1").arg(target.label)) +
           (reason.isEmpty() ? QString() : QStringLiteral(": ") + reason) + QStringLiteral("; see ") + check;
}

}  // namespace

QJsonValue jsonReal(float value) {
    return std::isfinite(value) ? QJsonValue(shortestReal(value).toDouble()) : QJsonValue();
}

QString perGaugeFileName(const QString &pattern, const GaugeTarget &target) {
    if (target.byNumber) {
        return QString(pattern).replace(QStringLiteral("{port}"), QString::number(target.port));
    }
    // A device path gives its last part, with nothing in it that a file name cannot hold.
    QString name = target.label.section(QChar('/'), -1);
    for (QChar &c : name) {
        if (!(c.isLetterOrNumber() && c.unicode() < 128) && c != QChar('-') && c != QChar('_') && c != QChar('.')) {
            c = QChar('_');
        }
    }
    return QString(pattern).replace(QStringLiteral("{port}"), name);
}

int GaugeJob::run() {
    EventLoopClock eventLoopClock;
    // A calibration of the simulated gauge runs in the simulator's time, the link's and the bench's alike: the same
    // holds and stability, a whole sequence in seconds. It needs a bench of its own on that time, whatever
    // PRESVIK_SIM_BENCH says.
    VirtualClock virtualClock;
    const bool simulatedCalibration = target_.simulatedType && options_.command == QStringLiteral("calibrate");
    Clock &clock = simulatedCalibration ? static_cast<Clock &>(virtualClock) : eventLoopClock;
    BuiltInBench *const sharedBench = simulated_;
    std::optional<BuiltInBench> calibrationBench;
    if (simulatedCalibration) {
        calibrationBench.emplace(
            *target_.simulatedType, [&clock] { return clock.nowMs(); }, BenchMode::Moving);
        simulated_ = &*calibrationBench;
        simulatedTime_ = &virtualClock;
    }
    const std::optional<std::string> device = target_.device;
    BusLink link(
        clock, [device](int) { return device; },
        builtInLineFactory(target_.simulatedType ? simulated_ : nullptr, simulatedTime_));
    TraceObserver trace(out_, target_.label);
    if (options_.trace) {
        link.setObserver(&trace);
    }
    // Made in the job's thread, for a database connection belongs to the thread that opens it; they outlive the
    // session, which tells them what each procedure did once its exchanges are over.
    std::optional<GaugeRecords> records;
    std::optional<EventRecorder> recorder;
    if (records_.location) {
        records.emplace(*records_.location, defaultSpoolPath());
        recorder.emplace(*records, QStringLiteral("command line"), records_.told);
        recorder_ = &*recorder;
    }
    GaugeSession session(link);
    if (recorder) {
        session.setEvents([&recorder](const GaugeEvent &event) { recorder->record(event); });
    }
    session.setBluetooth(options_.bluetooth);
    BackupKeeper keeper(backupFolderOf(options_, target_));
    if (!options_.noBackup) {
        session.setBackups(
            [this] {
                const auto &id = identification_.identity.bytes;
                return std::optional<GaugeReadings>(
                    GaugeReadings{deviceType_, {id[0], id[1], id[2], id[3]}, info_, units_});
            },
            [this, &keeper](const PendingChange &pending) { return keepBackup(keeper, pending); });
    }
    // After Ctrl+C, SIGTERM or a closed stdout nothing more is sent, unless a change is under way: that is
    // finished and read back, so that the gauge is never left half written. Otherwise the stop also ends the wait
    // under way at once: for an answer, or a pause (Bluetooth ports pause seconds).
    link.setInterruptCheck([this, &session] {
        interrupted_ = interrupted_ || (stop_.requested() && !session.changeStarted());
        return interrupted_;
    });
    link.setInterruptSignal(&stop_);
    session_ = &session;
    int status = ExitStatus::Done;
    if (session.open(static_cast<std::int16_t>(target_.port)) != 0) {
        status = fail(ExitStatus::PortNotOpened, openFailureText(target_, options_, link.openFailure()));
    } else {
        status = runCommand();
        session.close();
    }
    session_ = nullptr;
    simulated_ = sharedBench;
    simulatedTime_ = nullptr;
    if (recorder) {
        recorder->flush();
    }
    recorder_ = nullptr;
    if (status == ExitStatus::Interrupted && options_.command == QStringLiteral("calibrate")) {
        // The calibration said what it kept.
    } else if (status == ExitStatus::Interrupted) {
        out_.error(target_.label, QStringLiteral("Interrupted: nothing was written"));
    } else if (session.changeStarted() && stop_.requested()) {
        out_.error(target_.label, QStringLiteral("Interrupted after the write in progress"));
        // A write that failed or was not kept says so by its own status.
        status = status == ExitStatus::Done ? ExitStatus::Interrupted : status;
    }
    return status;
}

int GaugeJob::runCommand() {
    const QString &c = options_.command;
    if (c == QStringLiteral("info")) {
        return info();
    }
    if (c == QStringLiteral("read-config")) {
        return readConfig();
    }
    if (c == QStringLiteral("write-config")) {
        return writeConfig();
    }
    if (c == QStringLiteral("monitor")) {
        return monitor();
    }
    if (c == QStringLiteral("leak-stop")) {
        return leakStop();
    }
    if (c == QStringLiteral("calibrate")) {
        return calibrate();
    }
    return adjust();
}

int GaugeJob::fail(int status, const QString &text) {
    if (interrupted_) {
        return ExitStatus::Interrupted;  // the failure is the stop itself, said once when the port is closed
    }
    out_.error(target_.label, text);
    return status;
}

int GaugeJob::failWith(int status, const GaugeError &error) {
    if (error.step == QLatin1String(GaugeSession::kDeclinedStep)) {
        return fail(ExitStatus::InputRefused, QStringLiteral("No backup of the gauge could be kept: %1: nothing was "
                                                             "written (--no-backup changes the gauge without one)")
                                                  .arg(noBackupReason_));
    }
    return fail(status, error.step + QStringLiteral(": ") + error.message);
}

bool GaugeJob::keepBackup(BackupKeeper &keeper, const PendingChange &pending) {
    noBackupReason_ = pending.why;
    if (pending.backup) {
        const BackupWriteResult kept = keeper.keep(*pending.backup, pending.change.item);
        if (kept.error.isEmpty()) {
            if (kept.path) {
                const QString file = QString::fromStdString(kept.path->string());
                print(QStringLiteral("Backup kept: %1").arg(file));
                if (recorder_ != nullptr) {
                    // Recorded with the next event, after the exchanges of the change it goes before.
                    recorder_->hold(backupKeptEvent(*pending.backup, file));
                }
            }
            return true;
        }
        noBackupReason_ = kept.error;
    }
    return false;
}

int GaugeJob::identifyOnly() {
    identification_ = session_->identify();
    if (!identification_.ok()) {
        return failWith(ExitStatus::NoAnswer, {identification_.code, QStringLiteral("F48 identification"),
                                               QStringLiteral("the gauge did not answer (result %1, %2)")
                                                   .arg(identification_.code)
                                                   .arg(resultMeaning(identification_.code))});
    }
    const DeviceIdentity &id = identification_.identity;
    if (!id.kind) {
        return fail(
            ExitStatus::NoAnswer,
            QStringLiteral("Unknown Device !. (class %1, group %2)").arg(id.deviceClass()).arg(id.deviceGroup()));
    }
    deviceType_ = id.kind->deviceType;
    return ExitStatus::Done;
}

int GaugeJob::readDeviceInfo() {
    if (const int status = identifyOnly()) {
        return status;
    }
    info_ = session_->readDeviceInformation(deviceType_);
    if (info_.error) {
        return failWith(ExitStatus::NoAnswer, *info_.error);
    }
    return ExitStatus::Done;
}

int GaugeJob::info() {
    if (const int status = readDeviceInfo()) {
        return status;
    }
    std::optional<int> leakStopSeconds;
    if (deviceType_ == 8) {
        // The stop time the gauge holds is no part of the device information: one request more.
        std::array<std::uint8_t, 5> held{};
        const BusResult r = GaugeSession::twice([&] {
            return session_->link().BusF100(kDeviceBusAddress, ConfigIndex::LeakStopTime, held[0], held[1], held[2],
                                            held[3], held[4]);
        });
        // A gauge that does not tell its stop time still tells the rest.
        if (r == 0) {
            GaugeMemory memory;
            memory.indexes[ConfigIndex::LeakStopTime] = held;
            leakStopSeconds = unitConfigurationOf(deviceType_, memory).leakStopSeconds;
        }
    }
    const DeviceIdentity &id = identification_.identity;
    const auto &d = id.bytes;
    const QString device = id.deviceText();
    const QString firmware = id.firmwareText();
    QJsonObject j{{"gauge", target_.label}, {"deviceType", deviceType_}, {"model", id.kind->label},
                  {"device", device},       {"firmware", firmware},      {"state", d[5]}};
    print(QStringLiteral("Device      %1  %2 (device type %3)").arg(device, id.kind->label).arg(deviceType_));
    print(QStringLiteral("Firmware    %1").arg(firmware));
    print(QStringLiteral("State       %1").arg(d[5]));
    const auto real = [&](const char *key, const QString &caption, const std::optional<float> &v, auto text,
                          const QString &unit) {
        if (v) {
            j.insert(QLatin1String(key), jsonReal(*v));
            print(QStringLiteral("%1%2%3").arg(caption, -12).arg(text(*v), unit));
        }
    };
    const auto threeDecimals = [](float v) { return formatFixed(v, 3); };
    if (info_.serialNumber) {
        j.insert(QStringLiteral("serialNumber"), *info_.serialNumber);
        print(QStringLiteral("SN'         %1").arg(*info_.serialNumber));
    }
    if (info_.pressureMin && info_.pressureMax) {
        j.insert(QStringLiteral("pressureMin"), jsonReal(*info_.pressureMin));
        j.insert(QStringLiteral("pressureMax"), jsonReal(*info_.pressureMax));
        print(QStringLiteral("P-Range     %1 .. %2 bar")
                  .arg(formatFixed(*info_.pressureMin, 1), formatFixed(*info_.pressureMax, 1)));
    }
    if (info_.temperatureMin && info_.temperatureMax) {
        j.insert(QStringLiteral("temperatureMin"), jsonReal(*info_.temperatureMin));
        j.insert(QStringLiteral("temperatureMax"), jsonReal(*info_.temperatureMax));
        print(QStringLiteral("T-Range     %1 .. %2 \u00B0C")
                  .arg(formatFixed(*info_.temperatureMin, 1), formatFixed(*info_.temperatureMax, 1)));
    }
    real("zeroKey", QStringLiteral("Zero key"), info_.zeroKey, adjustFactorText, QStringLiteral(" bar"));
    real("adjustZero", QStringLiteral("Zero"), info_.adjustZero, adjustFactorText, QStringLiteral(" bar"));
    real("adjustGain", QStringLiteral("Gain"), info_.adjustGain, adjustFactorText, QString());
    QJsonObject channels;
    const int decimals[5] = {3, 3, 1, 1, 1};
    for (std::size_t i = 0; i < info_.channels.size(); ++i) {
        const ChannelValue &c = info_.channels[i];
        if ((info_.channelMask.value_or(0) & kShownChannelBits[i]) == 0) {
            continue;  // the gauge has no such channel
        }
        channels.insert(QLatin1String(kShownChannelNames[i]), c.value ? jsonReal(*c.value) : QJsonValue());
        print(QStringLiteral("%1%2 %3")
                  .arg(QLatin1String(kShownChannelNames[i]), -12)
                  .arg(c.value ? formatFixed(*c.value, decimals[i]) : QStringLiteral("---"),
                       QString::fromUtf8(kShownChannelUnits[i])));
    }
    j.insert(QStringLiteral("channels"), channels);
    if (deviceType_ == 8) {
        real("leakTime", QStringLiteral("Leak time"), info_.leakTime, leakTimeText, QString());
        if (leakStopSeconds) {
            j.insert(QStringLiteral("leakStopSeconds"), *leakStopSeconds);
            print(QStringLiteral("Stop time   %1").arg(hoursMinutesSeconds(*leakStopSeconds)));
        }
        if (info_.leakStatus) {
            j.insert(QStringLiteral("leakRunning"), *info_.leakStatus != 0);
            print(QStringLiteral("Leak test   %1")
                      .arg(*info_.leakStatus != 0 ? QStringLiteral("running") : QStringLiteral("stopped")));
        }
        real("leakStopValue", QStringLiteral("Leak stop"), info_.leakStopValue, threeDecimals, QStringLiteral(" bar"));
        real("leakStartValue", QStringLiteral("Leak start"), info_.leakStartValue, threeDecimals,
             QStringLiteral(" bar"));
    }
    json_ = j;
    return ExitStatus::Done;
}

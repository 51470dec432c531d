// calibrate: a gauge against a reference, as found, with --adjust the adjust and as left; each point as it is taken,
// the evaluation and the verdict, and the calibration in the records. The built-in simulated gauge stands on the
// simulated bench, which sets the pressure, in the simulator's time; on a real gauge the operator sets it when asked.
// The set-up (calibration_setup.cpp), the reference (calibration_reference.cpp) and how it ends
// (calibration_end.cpp) each have a file of their own.
#include "calibration/bench_pressure_setter.h"
#include "calibration/calibration_run.h"
#include "calibration/pressure_setter.h"
#include "calibration/reference_standard.h"
#include "cli/calibration_reference.h"
#include "cli/calibration_report.h"
#include "cli/exit_status.h"
#include "cli/gauge_job.h"
#include "cli/terminal_lines.h"
#include "records/calibration_records.h"
#include "records/event_recorder.h"
#include "sim/built_in_bench.h"

int GaugeJob::calibrate() {
    if (!options_.abandon.isEmpty()) {
        return abandonCalibration();
    }
    const bool onBench = simulated_ != nullptr && simulatedTime_ != nullptr && simulated_->bench() != nullptr;
    if (const int status = readDeviceInfo()) {
        return status;
    }
    // Recorded in the database or not at all: a calibration that cannot be recorded is not begun.
    std::optional<CalibrationRecords> records;
    if (records_.location) {
        records.emplace(*records_.location);
        QString problem;
        if (!records->available(problem)) {
            return fail(ExitStatus::RecordsUnavailable, problem + kNothingCalibratedWithoutRecords);
        }
    }

    CalibrationSetup setup;
    std::optional<CalibrationRecord> resumed;
    std::optional<ReferenceStandard> standard;
    if (!options_.resume.isEmpty()) {
        if (const int status = resumedCalibration(*records, resumed, setup)) {
            return status;
        }
    } else if (const int status = newCalibrationSetup(records ? &*records : nullptr, onBench, setup, standard)) {
        return status;
    }
    // A reference value outside the standard's range is refused; a resumed calibration's standard is the record's.
    if (standard) {
        setup.referenceRange = ReferenceRange{standard->rangeMin, standard->rangeMax};
    } else if (resumed && !resumed->standards.empty()) {
        const ReferenceStandard &used = resumed->standards.front().standard;
        setup.referenceRange = ReferenceRange{used.rangeMin, used.rangeMax};
    }
    if (const int status = checkReferenceFile(setup)) {
        return status;
    }
    TerminalLines terminal(stop_);
    CalibrationReference reference;
    if (const int status = chooseReference(reference, onBench, terminal)) {
        return status;
    }

    // The instrument read must be the standard's, unless the calibration began with an override (recorded). The
    // simulated reference, which serves only the simulated gauge, stands for any standard: it is recorded as read.
    if (reference.instrument && !onBench) {
        const QDate today = QDate::currentDate();
        if (standard) {
            const QStringList refusals =
                standardRefusals(*standard, today, setup.rangeMin, setup.rangeMax, reference.instrument);
            if (!refusals.isEmpty() && options_.overrideReason.isEmpty()) {
                return fail(ExitStatus::InputRefused,
                            refusals.join(QLatin1Char(' ')) +
                                QStringLiteral(" Nothing was calibrated (--override \"REASON\" uses it all the "
                                               "same and records why)."));
            }
            if (!refusals.isEmpty()) {
                out_.message(refusals.join(QLatin1Char(' ')) +
                             QStringLiteral(" Used all the same, as overridden: %1").arg(options_.overrideReason));
            }
        }
        for (const UsedStandard &used : resumed ? resumed->standards : std::vector<UsedStandard>{}) {
            const QString mismatch = referenceInstrumentMismatch(used.standard, *reference.instrument);
            if (!mismatch.isEmpty() && !used.overridden) {
                return fail(ExitStatus::InputRefused,
                            mismatch + QStringLiteral(" The calibration %1 does not go on.").arg(resumed->id));
            }
        }
    }
    // A calibration goes on with the reference it began with: the instrument recorded is the one read.
    if (resumed && !onBench) {
        if (const QString mismatch = resumedReferenceMismatch(resumed->start.referenceRead, reference.instrument);
            !mismatch.isEmpty()) {
            return fail(ExitStatus::InputRefused,
                        mismatch + QStringLiteral(" The calibration %1 does not go on.").arg(resumed->id));
        }
    }

    Clock &clock = session_->link().clock();
    std::optional<BenchPressureSetter> benchSetter;
    std::optional<OperatorPressureSetter> operatorSetter;
    PressureSetter *setter = nullptr;
    if (onBench) {
        setter = &benchSetter.emplace(*simulated_->bench(), clock);
    } else {
        setter = &operatorSetter.emplace(clock, [&](double pressure) {
            out_.message(setPressurePrompt(pressure) + QStringLiteral(", then press Enter"));
            return terminal.next().has_value();
        });
    }

    QString calibrationId;
    if (resumed) {
        calibrationId = resumed->id;
    } else if (records) {
        QString problem;
        CalibrationStart start;
        start.deviceType = deviceType_;
        const auto &id = identification_.identity.bytes;
        start.identity = {id[0], id[1], id[2], id[3]};
        start.serialNumber = info_.serialNumber.value_or(0);
        start.setup = setup;
        start.user = EventRecorder::userName();
        start.host = EventRecorder::hostName();
        start.face = QStringLiteral("command line");
        start.ambient = {options_.ambientTemperature, options_.ambientHumidity, options_.ambientPressure};
        // The simulated reference standing in for a standard of the records is not that standard's instrument.
        start.referenceRead = onBench && standard ? std::nullopt : reference.instrument;
        start.before = heldSnapshotNow();  // what the changes record it to hold
        if (standard) {
            start.standards.push_back({standard->id, options_.overrideReason});
        }
        const std::optional<QString> started = records->startCalibration(start, problem);
        if (!started) {
            return fail(ExitStatus::RecordsUnavailable, problem + kNothingCalibratedWithoutRecords);
        }
        calibrationId = *started;
    }

    // The points recorded so far; a point the records did not take is kept with the next one.
    std::size_t recordedPoints = resumed ? pointsTaken(resumed->progress) : 0U;
    const auto keepProgress = [&](const CalibrationProgress &progress) {
        QString problem;
        if (!records || calibrationId.isEmpty()) {
            return;
        }
        if (records->keepProgress(calibrationId, progress, problem)) {
            recordedPoints = pointsTaken(progress);
        } else {
            out_.error(target_.label, problem);
        }
    };
    PointPrinter printPoints(setup.sequence, [this](const QString &text) { print(text); });
    CalibrationHooks hooks;
    hooks.progress = [&](const CalibrationProgress &progress) {
        printPoints(progress);
        keepProgress(progress);
    };
    hooks.stopRequested = [this] { return stop_.requested(); };
    if (resumed) {
        if (const int status = writeBackBeforeResume(*resumed)) {
            return status;
        }
    }
    const CalibrationOutcome outcome = runCalibration(*session_, *setter, *reference.source, setup, hooks,
                                                      resumed ? resumed->progress : CalibrationProgress{});

    json_ = calibrationJson(calibrationId, setup, outcome);
    if (outcome.end != RunEnd::Finished) {
        if (recordedPoints < pointsTaken(outcome.progress)) {
            keepProgress(outcome.progress);  // once more for those the records did not take
        }
        return calibrationUnfinished(outcome, calibrationId, recordedPoints, terminal.ended());
    }
    return calibrationFinished(setup, outcome, records ? &*records : nullptr, calibrationId);
}

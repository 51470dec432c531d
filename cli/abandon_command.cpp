// calibrate --abandon ID --port N: an open calibration given up on its gauge. An adjust it began may have left the
// gauge at factory settings or at factors no as-left series confirmed: the gauge gets back the factors it held
// before the calibration (written and read back, the change recorded as any other), then the calibration is
// abandoned, and the line says what the gauge holds now.
#include "calibration/adjust_procedure.h"
#include "cli/exit_status.h"
#include "cli/gauge_job.h"
#include "records/calibration_records.h"

std::optional<QString> GaugeJob::writeBackBeforeCalibration(const CalibrationProgress &progress, int &status) {
    if (!progress.adjust || !progress.adjust->before) {
        return QString();
    }
    const WriteBackResult back = writeBackBefore(*session_, *progress.adjust);
    if (back.error) {
        status = failWith(ExitStatus::NoAnswer,
                          GaugeError{back.error->code, back.error->step,
                                     QStringLiteral("Writing back the factors the gauge held before the calibration "
                                                    "(%1) failed: %2")
                                         .arg(factorsText(*progress.adjust->before), back.error->message)});
        return std::nullopt;
    }
    if (!back.needed) {
        return QStringLiteral("the gauge holds %1, as before the calibration").arg(factorsText(*back.holds));
    }
    return QStringLiteral(
               "the gauge holds %1 again, the factors it held before the calibration (written back and "
               "read back)")
        .arg(factorsText(*back.holds));
}

int GaugeJob::abandonCalibration() {
    if (const int status = readDeviceInfo()) {
        return status;
    }
    if (!records_.location) {
        return fail(ExitStatus::InputRefused, QStringLiteral("--abandon needs the records"));
    }
    CalibrationRecords records(*records_.location);
    QString problem;
    if (!records.available(problem)) {
        return fail(ExitStatus::RecordsUnavailable, problem);
    }
    const std::optional<CalibrationRecord> recorded = records.calibration(options_.abandon, problem);
    if (!recorded) {
        return fail(ExitStatus::InputRefused, problem);
    }
    if (recorded->state != CalibrationState::Open) {
        return fail(ExitStatus::InputRefused, QStringLiteral("The calibration %1 is not open: only an open "
                                                             "calibration is abandoned.")
                                                  .arg(options_.abandon));
    }
    if (const int status = refuseAnotherGauges(*recorded, QStringLiteral("nothing was abandoned"))) {
        return status;
    }
    int status = ExitStatus::Done;
    const std::optional<QString> holds = writeBackBeforeCalibration(recorded->progress, status);
    if (!holds) {
        out_.error(target_.label, QStringLiteral("The calibration %1 was not abandoned.").arg(options_.abandon));
        return status;
    }
    if (!records.abandonCalibration(options_.abandon, problem)) {
        return fail(ExitStatus::RecordsUnavailable, problem);
    }
    print(QStringLiteral("Calibration abandoned: %1, its %2 points kept%3")
              .arg(options_.abandon)
              .arg(pointsTaken(recorded->progress))
              .arg(holds->isEmpty() ? QString() : QStringLiteral("; ") + *holds));
    return ExitStatus::Done;
}

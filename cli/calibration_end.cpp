// How a calibration of presvik-cli ends: its verdict and record, or what was kept and how to go on.
#include "calibration/calibration_json.h"
#include "calibration/held_snapshot.h"
#include "cli/calibration_report.h"
#include "cli/exit_status.h"
#include "cli/gauge_job.h"
#include "gauge/number_format.h"
#include "records/calibration_records.h"

// Reads the gauge's held snapshot afresh and, when one arrives, sets units_ from that same
// reading, so that the two agree. Without a snapshot units_ keeps what it had and the caller gets
// an empty optional, which calibrationFinished hands on to closeCalibration.
std::optional<GaugeSnapshot> GaugeJob::heldSnapshotNow() {
    HeldSnapshot held = readHeldSnapshot(*session_, deviceType_);
    if (held.snapshot) {
        units_ = held.reading;
    }
    return held.snapshot;
}

int GaugeJob::calibrationUnfinished(const CalibrationOutcome &outcome, const QString &calibrationId,
                                    std::size_t recordedPoints, bool inputEnded) {
    // Compared with true rather than merely tested: an optional that holds false would pass a
    // plain test, and the message is right only when the factors did go back.
    if (outcome.restoredBefore == true) {
        out_.error(target_.label, QStringLiteral("The adjust did not finish: the factors the gauge held before "
                                                 "it were written back and read back."));
    }
    const std::size_t taken = pointsTaken(outcome.progress);
    QString kept = QStringLiteral("%1 points were taken; nothing is recorded").arg(taken);
    // An empty id means that no record was opened, so the first text stands. With 5 points taken
    // and 5 recorded the record has them all; with 5 taken and 3 recorded the last text gives both
    // numbers, so the operator knows that a resume starts from 3.
    if (!calibrationId.isEmpty() && recordedPoints >= taken) {
        kept = QStringLiteral("the %1 points taken are kept in the open calibration %2").arg(taken).arg(calibrationId);
    } else if (!calibrationId.isEmpty()) {
        kept = QStringLiteral("%1 points were taken; %2 of them are kept in the open calibration %3")
                   .arg(taken)
                   .arg(recordedPoints)
                   .arg(calibrationId);
    }
    // Both places marked %1 are filled by the one arg call. Without an open calibration there is
    // nothing to resume or abandon, and nothing is said.
    const auto tellWhatNext = [&] {
        if (!calibrationId.isEmpty()) {
            out_.error(target_.label, QStringLiteral("calibrate --resume %1 goes on with it, calibrate --abandon %1 "
                                                     "gives it up")
                                          .arg(calibrationId));
        }
    };
    // The end of the input counts as the cause only if nobody asked for a stop; when both
    // happened, the next branch reports an interruption.
    if (outcome.end == RunEnd::Stopped && inputEnded && !stop_.requested()) {
        out_.error(target_.label, QStringLiteral("Calibration stopped: standard input ended; ") + kept);
        tellWhatNext();
        return ExitStatus::InputRefused;
    }
    // interrupted_ goes before the failure branch, so a run that failed while it was being
    // interrupted still ends as Interrupted.
    if (outcome.end == RunEnd::Stopped || interrupted_) {
        out_.error(target_.label, QStringLiteral("Calibration stopped: ") + kept);
        tellWhatNext();
        return ExitStatus::Interrupted;
    }
    int status = ExitStatus::NoAnswer;
    // An empty restoredBefore passes this test as well as true does; only a write-back that did
    // not succeed sends a declined run to runFailure. Both branches dereference outcome.error, so
    // an outcome that gets this far must carry one.
    if (outcome.failure == RunFailure::Declined && outcome.restoredBefore != false) {
        status = failWith(ExitStatus::NoAnswer, *outcome.error);  // no backup before the adjust's write
    } else {
        const auto [failure, said] = runFailure(outcome);
        status = fail(failure, said);
    }
    out_.error(target_.label, QStringLiteral("Calibration ended: ") + kept);
    tellWhatNext();
    return status;
}

int GaugeJob::calibrationFinished(const CalibrationSetup &setup, const CalibrationOutcome &outcome,
                                  CalibrationRecords *records, const QString &calibrationId) {
    // With an adjust the as-left phase alone decides: as found out of limits and as left within
    // them ends as Done. The deciding phase must have been evaluated, for it is dereferenced
    // below.
    const std::optional<PhaseEvaluation> &last = setup.adjust ? outcome.asLeft : outcome.asFound;
    // The pairs hold pointers to the optionals, which spares copying the evaluations: one star
    // gives the optional, two the evaluation in it.
    for (const auto &[phase, evaluation] : {std::pair{CalibrationPhase::AsFound, &outcome.asFound},
                                            std::pair{CalibrationPhase::AsLeft, &outcome.asLeft}}) {
        if (*evaluation) {
            for (const QString &line : evaluationTable(phase, **evaluation)) {
                print(line);
            }
        }
    }
    if (const std::optional<AdjustRecord> &adjust = outcome.progress.adjust;
        adjust && adjust->before && adjust->after) {
        print(QStringLiteral("Adjust: zero %1 -> %2 bar, gain %3 -> %4")
                  .arg(adjustFactorText(adjust->before->zero), adjustFactorText(adjust->after->zero),
                       adjustFactorText(adjust->before->gain), adjustFactorText(adjust->after->gain)));
    }
    print(QStringLiteral("Verdict: %1 %2")
              .arg(setup.adjust ? QStringLiteral("as left") : QStringLiteral("as found"),
                   last->conforms ? QStringLiteral("conforms") : QStringLiteral("does not conform")));
    // A calibration not recorded counts before its verdict: the verdict is printed, the records lack it.
    if (records) {
        // The snapshot is read from the gauge at this moment, so the record closes with what the
        // gauge holds after the calibration. If closing fails, the status is RecordsUnavailable
        // even for a gauge that conforms.
        QString problem;
        if (records->closeCalibration(calibrationId, outcome, heldSnapshotNow(), problem)) {
            print(QStringLiteral("Calibration recorded: %1").arg(calibrationId));
        } else {
            out_.error(target_.label, problem);
            return ExitStatus::RecordsUnavailable;
        }
    }
    return last->conforms ? ExitStatus::Done : ExitStatus::NotConforming;
}

// calibrate's set-up: a new calibration's from the options and the gauge it reads, or the record of an open one
// that goes on as it began.
#include <algorithm>

#include "calibration/adjust_procedure.h"
#include "calibration/display_step.h"
#include "calibration/reference_source.h"
#include "calibration/reference_standard.h"
#include "calibration/sequence_choice.h"
#include "calibration/sequence_floor.h"
#include "cli/exit_status.h"
#include "cli/gauge_job.h"
#include "gauge/units_profile.h"
#include "records/calibration_records.h"
#include "sim/built_in_bench.h"

namespace {

// The simulated gauge's permissible error unless --mpe says otherwise; a real gauge's is always given.
constexpr double kSimulatedMpePercentOfSpan = 0.1;

// Names only the two states in which a calibration is over; an open one would come out as
// "abandoned", so resumedCalibration asks only after ruling that out.
QString stateName(CalibrationState state) {
    return state == CalibrationState::Closed ? QStringLiteral("closed") : QStringLiteral("abandoned");
}

}  // namespace

// Type and serial number must both match, since either alone can be shared by different gauges. A
// gauge that tells no serial number is compared as 0. The text in outcome only ends the message,
// saying what was not done.
int GaugeJob::refuseAnotherGauges(const CalibrationRecord &calibration, const QString &outcome) {
    if (calibration.start.deviceType == deviceType_ &&
        calibration.start.serialNumber == info_.serialNumber.value_or(0)) {
        return ExitStatus::Done;
    }
    return fail(ExitStatus::InputRefused,
                QStringLiteral("The calibration %1 is of the gauge of device type %2 with serial number %3, not of "
                               "this one: %4")
                    .arg(calibration.id)
                    .arg(calibration.start.deviceType)
                    .arg(calibration.start.serialNumber)
                    .arg(outcome));
}

// Builds the set-up from top to bottom, as later steps use earlier ones. A refusal on the way
// leaves setup partly filled, so it counts only when Done is returned. records may be null only if
// no standard is named.
int GaugeJob::newCalibrationSetup(CalibrationRecords *records, bool onBench, CalibrationSetup &setup,
                                  std::optional<ReferenceStandard> &standard) {
    if (options_.calibrationAdjust && !unitsProfileOf(deviceType_).adjustTab) {
        return fail(ExitStatus::InputRefused,
                    QStringLiteral("device type %1 has no digital adjust: nothing was calibrated").arg(deviceType_));
    }
    // Written as not greater, rather than as less or equal, so that a range with NaN in it is
    // refused too; the span is used from here on and must be above zero.
    if (!info_.pressureMin || !info_.pressureMax || !(*info_.pressureMax > *info_.pressureMin)) {
        return fail(ExitStatus::NoAnswer, QStringLiteral("the gauge tells no pressure range: nothing was calibrated"));
    }
    setup.channel = Channel::P1;
    setup.rangeMin = *info_.pressureMin;
    setup.rangeMax = *info_.pressureMax;
    // The step of the value the gauge shows: the simulated gauge's own, else as the gauge tells it.
    double step = 0.0;
    if (onBench) {
        step = simulated_->gaugeOnBench()->errors().resolution;
    } else {
        const DisplayStep shown = readDisplayStep(*session_, identification_.identity.deviceClass());
        if (shown.error) {
            return failWith(ExitStatus::NoAnswer, *shown.error);
        }
        step = shown.bar;
    }
    // The stability check and the evaluation get the same step, so both judge the readings by one
    // resolution.
    setup.stability.resolution = step;
    setup.evaluation.resolution = step;
    // The simulated reference's figures stand until a named standard replaces them at the end of
    // this method.
    setup.evaluation.reference = {kSimulatedReferenceExpandedUncertainty, kSimulatedReferenceCoverageFactor};
    // Only the share of the span is set, the other two parts stay zero. At 0.1 percent, a range of
    // 0 to 10 bar allows 0.01 bar at each point.
    setup.evaluation.permissibleError = {0.0, options_.mpePercentOfSpan.value_or(kSimulatedMpePercentOfSpan), 0.0};
    setup.evaluation.rule = options_.guardBand ? DecisionRule::GuardBandU : DecisionRule::SimpleAcceptance;
    setup.adjust = options_.calibrationAdjust;
    SequenceRequest request;
    // The permissible error and the range go along with the chosen name, so they have to be in
    // setup before this. chooseSequence may still refuse, and its own words are then the message.
    request.chosen = sequenceKindOfName(options_.sequence);
    request.permissibleError = setup.evaluation.permissibleError;
    request.rangeMin = setup.rangeMin;
    request.rangeMax = setup.rangeMax;
    QString error;
    const std::optional<SequenceKind> kind = chooseSequence(request, error);
    if (!kind) {
        return fail(ExitStatus::InputRefused, error);
    }
    setup.sequence = sequenceForRange(sequenceOf(*kind), setup.rangeMin, setup.rangeMax);
    // Only a warning: it goes to the error output, and the calibration carries on with the
    // sequence chosen.
    if (const std::optional<QString> warning = sequenceFloorWarning(
            *kind, setup.evaluation.permissibleError, setup.rangeMin, setup.rangeMax, setup.evaluation.rule)) {
        out_.error(target_.label, *warning);
    }

    if (!options_.standard.isEmpty()) {
        QString problem;
        const QDate today = QDate::currentDate();
        // An empty list is not a failure by itself; only a text in problem is. A list read well
        // but lacking the id leads to the refusal below, which has another exit status.
        const std::vector<ListedStandard> listed = records->standards(today, problem);
        if (!problem.isEmpty()) {
            return fail(ExitStatus::RecordsUnavailable, problem + kNothingCalibratedWithoutRecords);
        }
        const auto found = std::find_if(listed.begin(), listed.end(),
                                        [&](const ListedStandard &l) { return l.standard.id == options_.standard; });
        if (found == listed.end()) {
            return fail(ExitStatus::InputRefused,
                        QStringLiteral("No reference standard %1 is in the records %2 (presvik-cli standards "
                                       "lists them): nothing was calibrated")
                            .arg(options_.standard, records_.location->name));
        }
        // Set before the refusals are looked at, so the caller also gets a standard that is used
        // with an override. The reason is only tested for being there; any text that is not empty
        // lets the standard pass.
        standard = found->standard;
        const QStringList refusals = standardRefusals(*standard, today, setup.rangeMin, setup.rangeMax);
        if (!refusals.isEmpty() && options_.overrideReason.isEmpty()) {
            return fail(ExitStatus::InputRefused,
                        refusals.join(QLatin1Char(' ')) +
                            QStringLiteral(" Nothing was calibrated (--override \"REASON\" uses it all the "
                                           "same and records why)."));
        }
        // The expanded uncertainty and its k go in together: one without the other would give a
        // wrong standard uncertainty.
        setup.evaluation.reference = {standard->expandedUncertainty, standard->k};
    }
    return ExitStatus::Done;
}

// Checks from the outside in: the record exists, is open, belongs to this gauge, and its standards
// still serve. Nothing is written to the gauge here; writeBackBeforeResume does that.
int GaugeJob::resumedCalibration(CalibrationRecords &records, std::optional<CalibrationRecord> &resumed,
                                 CalibrationSetup &setup) {
    // Goes on as it began: the setup and the standards are the record's.
    QString problem;
    resumed = records.calibration(options_.resume, problem);
    if (!resumed) {
        return fail(ExitStatus::InputRefused, problem);
    }
    if (resumed->state != CalibrationState::Open) {
        return fail(ExitStatus::InputRefused, QStringLiteral("The calibration %1 is %2: only an open one goes on.")
                                                  .arg(options_.resume, stateName(resumed->state)));
    }
    // Relies on Done being zero: any other status ends the method, and refuseAnotherGauges has
    // already said why.
    if (const int status = refuseAnotherGauges(*resumed, QStringLiteral("nothing was calibrated"))) {
        return status;
    }
    // Copied before the standards are checked, because their check needs the range the calibration
    // began with. Options given now for sequence, limits or rule have no effect on it.
    setup = resumed->start.setup;
    // The standards must serve on the day it goes on too, unless the calibration began with an override (it
    // is recorded); a new override is recorded only as a calibration begins.
    const QDate today = QDate::currentDate();
    for (const UsedStandard &used : resumed->standards) {
        const QStringList refusals = standardRefusals(used.standard, today, setup.rangeMin, setup.rangeMax);
        // The mark is kept for each standard: one that was overridden at the start passes, while
        // another of the same calibration that has since become unfit still stops it. An override
        // reason given now is not looked at.
        if (!refusals.isEmpty() && !used.overridden) {
            return fail(ExitStatus::InputRefused,
                        refusals.join(QLatin1Char(' ')) +
                            QStringLiteral(" The calibration %1 does not go on: an override is recorded only as a "
                                           "calibration begins (calibrate --abandon %1 gives it up).")
                                .arg(options_.resume));
        }
    }
    return ExitStatus::Done;
}

int GaugeJob::writeBackBeforeResume(const CalibrationRecord &resumed) {
    // An adjust begun and not confirmed on the gauge may have left it changed: it gets back the factors it held
    // before the calibration, and the adjust is made again.
    const std::optional<AdjustRecord> &adjust = resumed.progress.adjust;
    // Without the factors from before there is nothing to put back, and the gauge is not even
    // asked.
    if (!adjust || !adjust->before) {
        return ExitStatus::Done;
    }
    std::optional<GaugeError> error;
    const std::optional<AdjustFactors> held = readHeldFactors(*session_, error);
    if (!held) {
        return failWith(ExitStatus::NoAnswer, *error);
    }
    // Holding the new factors means that the adjust took effect, holding the old ones that nothing
    // needs undoing. Anything else is a mixture: with zero 0.010 -> 0.020 and gain 1.000 -> 1.002,
    // a gauge holding 0.020 and 1.000 matches neither pair and gets the old ones back.
    if ((adjust->after && sameFactors(*held, *adjust->after)) || sameFactors(*held, *adjust->before)) {
        return ExitStatus::Done;
    }
    // The call below returns a text when the write-back succeeded; without one, the status it has
    // set is what the caller gets.
    int status = ExitStatus::Done;
    const std::optional<QString> holds = writeBackBeforeCalibration(resumed.progress, status);
    if (!holds) {
        return status;
    }
    // held was read before the write-back, so the message tells what the gauge was found with as
    // well as what it holds now.
    out_.message(QStringLiteral("The gauge held %1: %2; the adjust is made again.").arg(factorsText(*held), *holds));
    return ExitStatus::Done;
}

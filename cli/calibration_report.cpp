/*
 * Turns the progress and the outcome of a calibration into lines for the terminal, a JSON object
 * and an exit status. While points are taken, PointPrinter is given the whole progress at each
 * call and keeps counters and flags of what it has shown, so that only the news is printed.
 * Afterwards evaluationTable lays out a phase that was evaluated, runFailure chooses status and
 * words for a run that failed, and calibrationJson gathers the result in one object. The functions
 * only read what they are given; the printer's counters are the one state kept between calls.
 */
#include "cli/calibration_report.h"

#include <QJsonArray>
#include <algorithm>

#include "calibration/pressure_text.h"
#include "cli/exit_status.h"
#include "gauge/number_format.h"

namespace {

// The switch has no default, so a compiler that warns of missing cases points here when a stage is
// added; the last stage breaks out to the return below, as in endName.
QString stageName(RunStage stage) {
    switch (stage) {
        case RunStage::AsFound:
            return QStringLiteral("as found");
        case RunStage::Adjust:
            return QStringLiteral("adjust");
        case RunStage::AsLeft:
            break;
    }
    return QStringLiteral("as left");
}

// "as found  M1  4.000 bar  mean 4.0662  reference 4.0001  deviation +0.0661 bar"
QString pointLine(RunStage stage, const QString &name, const TakenPoint &p) {
    // A negative width pads on the right, a positive one on the left, which keeps the columns
    // straight from line to line. The deviation is mean less reference: 4.0662 - 4.0001 = +0.0661,
    // so a plus means that the gauge shows too much.
    return QStringLiteral("%1  %2 %3 bar  mean %4  reference %5  deviation %6 bar")
        .arg(stageName(stage), -8)
        .arg(name, -4)
        .arg(formatFixed(p.nominal, 3), 7)
        .arg(barText(p.indication.mean), barText(p.reference), signedBarText(p.indication.mean - p.reference));
}

QString endName(RunEnd end) {
    switch (end) {
        case RunEnd::Finished:
            return QStringLiteral("finished");
        case RunEnd::Stopped:
            return QStringLiteral("stopped");
        case RunEnd::Failed:
            break;
    }
    return QStringLiteral("failed");
}

}  // namespace

// Withdrawals are told first, then the counters fall back, then new points are printed. Say 3
// as-found points are printed and the third is withdrawn: the size is 2, asFound_ becomes 2, and
// the point taken again is printed when the size is 3. Only sizes are compared, so a call is
// needed between the withdrawal and the new point.
void PointPrinter::operator()(const CalibrationProgress &progress) {
    for (; withdrawn_ < progress.withdrawn.size(); ++withdrawn_) {
        const WithdrawnPoint &w = progress.withdrawn[withdrawn_];
        print_(QStringLiteral("withdrawn: %1 (%2)").arg(pointLine(w.stage, nameOf(w.point), w.point), w.reason));
    }
    // A withdrawn point leaves its phase: the one taken in its place is printed when it comes.
    asFound_ = std::min(asFound_, progress.asFound.size());
    asLeft_ = std::min(asLeft_, progress.asLeft.size());
    // The adjust's two points have flags in place of counters; a flag is cleared once its point,
    // or the whole adjust, is gone from the progress.
    zero_ = zero_ && progress.adjust && progress.adjust->zero;
    fullScale_ = fullScale_ && progress.adjust && progress.adjust->fullScale;
    phase(RunStage::AsFound, progress.asFound, asFound_);
    if (progress.adjust) {
        adjustPoint(QStringLiteral("zero"), progress.adjust->zero, zero_);
        adjustPoint(QStringLiteral("fs"), progress.adjust->fullScale, fullScale_);
    }
    phase(RunStage::AsLeft, progress.asLeft, asLeft_);
}

// A point with a negative step is outside the plan, and a step may belong to no series; both give
// an empty name. The indexes are those of the plan made from sequence_, which the printer holds by
// reference, so the sequence must outlive it.
QString PointPrinter::nameOf(const TakenPoint &p) const {
    const int series = p.step >= 0 ? plan_.at(static_cast<std::size_t>(p.step)).series : -1;
    return series >= 0 ? sequence_.series.at(static_cast<std::size_t>(series)).name : QString();
}

void PointPrinter::phase(RunStage stage, const std::vector<TakenPoint> &points, std::size_t &printed) {
    for (; printed < points.size(); ++printed) {
        print_(pointLine(stage, nameOf(points[printed]), points[printed]));
    }
}

// The flag belongs to the caller and is set only once the point is printed, so a point still
// missing is tried again at the next call.
void PointPrinter::adjustPoint(const QString &name, const std::optional<TakenPoint> &point, bool &printed) {
    if (point && !printed) {
        print_(pointLine(RunStage::Adjust, name, *point));
        printed = true;
    }
}

QStringList evaluationTable(CalibrationPhase phase, const PhaseEvaluation &e) {
    QStringList lines{
        QStringLiteral("%1 (%2):")
            .arg(phase == CalibrationPhase::AsFound ? QStringLiteral("As found") : QStringLiteral("As left"),
                 decisionRuleName(e.rule)),
        QStringLiteral("  nominal     mean  reference  deviation       U  error span     limit  conforms")};
    bool floored = false;
    for (const EvaluatedPoint &p : e.points) {
        // The mark is part of the padded text, and a blank takes its place where no floor applied.
        // The digits of U and error span thus end below their headings, with the star one column
        // further right.
        const QString mark = p.floorApplied ? QStringLiteral("*") : QStringLiteral(" ");
        lines << QStringLiteral("  %1 %2 %3 %4 %5 %6 %7  %8")
                     .arg(formatFixed(p.nominal, 3), 7)
                     .arg(barText(p.mean), 8)
                     .arg(barText(p.referenceMean), 10)
                     .arg(signedBarText(p.deviation), 10)
                     .arg(barText(p.expanded) + mark, 8)
                     .arg(barText(p.errorSpan) + mark, 11)
                     .arg(barText(p.permissibleError), 8)
                     .arg(p.conforms ? QStringLiteral("yes") : QStringLiteral("no"));
        // One floored point is enough for the footnote, which is printed once below the rows.
        floored = floored || p.floorApplied;
    }
    if (floored) {
        lines << QStringLiteral("  * the least sequence %1 may state (DKD-R 6-1)").arg(sequenceKindName(e.kind));
    }
    lines << QStringLiteral("  %1").arg(e.conforms ? QStringLiteral("conforms") : QStringLiteral("does not conform"));
    return lines;
}

// The exit status of a calibration that failed, and what to say: factors written but read back otherwise are a
// read-back that differs; a reference value that cannot be right is input refused; the rest, a reference value
// missing and a reading that never settles among them, is the gauge or its reference not serving.
std::pair<int, QString> runFailure(const CalibrationOutcome &outcome) {
    // Dereferenced before the failure is looked at, so the outcome must carry an error whatever
    // its kind.
    const GaugeError &error = *outcome.error;
    switch (outcome.failure) {
        case RunFailure::NotVerified:
            return {ExitStatus::NotVerified, QStringLiteral("The adjust was not verified: ") + error.message};
        case RunFailure::ReferenceRefused:
            return {ExitStatus::InputRefused, QStringLiteral("A reference value was refused: ") + error.message};
        case RunFailure::AdjustRefused:
            return {ExitStatus::InputRefused, QStringLiteral("The adjust was refused: ") + error.message};
        case RunFailure::Reference:
            // Code 0 together with this step name marks a list of values that has no more to give.
            // Other failures of the reference fall through to the general text. The name is
            // compared as text and must stay equal to the one the error is made with.
            if (error.code == 0 && error.step == QLatin1String("reference list")) {
                return {ExitStatus::NoAnswer, QStringLiteral("The reference file ran out: ") + error.message};
            }
            break;
        case RunFailure::Stability:
            return {ExitStatus::NoAnswer, QStringLiteral("The reading did not settle: ") + error.message};
        default:
            break;
    }
    return {ExitStatus::NoAnswer, error.step + QStringLiteral(": ") + error.message};
}

QJsonObject calibrationJson(const QString &id, const CalibrationSetup &setup, const CalibrationOutcome &outcome) {
    // The same choice of phase as in calibrationFinished, so that the document and the printed
    // verdict agree.
    const std::optional<PhaseEvaluation> &last = setup.adjust ? outcome.asLeft : outcome.asFound;
    QJsonArray phases;
    if (outcome.asFound) {
        phases.append(phaseJson(CalibrationPhase::AsFound, *outcome.asFound));
    }
    if (outcome.asLeft) {
        phases.append(phaseJson(CalibrationPhase::AsLeft, *outcome.asLeft));
    }
    // What is not known is written as null, not left out: the id of a calibration without a
    // record, an adjust that was not made, and the verdict of a run that did not finish. A stopped
    // run may list its as-found phase and still has null for conforms.
    return QJsonObject{{QStringLiteral("id"), id.isEmpty() ? QJsonValue() : QJsonValue(id)},
                       {QStringLiteral("sequence"), sequenceKindName(setup.sequence.kind)},
                       {QStringLiteral("end"), endName(outcome.end)},
                       {QStringLiteral("phases"), phases},
                       {QStringLiteral("adjust"),
                        outcome.progress.adjust ? QJsonValue(adjustJson(*outcome.progress.adjust)) : QJsonValue()},
                       {QStringLiteral("conforms"),
                        outcome.end == RunEnd::Finished && last ? QJsonValue(last->conforms) : QJsonValue()}};
}

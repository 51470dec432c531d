// calibrate: the built-in simulated gauge against the built-in simulated reference on the simulated bench, in the
// simulator's time: as found, with --adjust the adjust and as left; each point as it is taken, the evaluation and
// the verdict, and the calibration in the records.
#include <QJsonArray>
#include <QJsonObject>
#include <algorithm>

#include "buslink/bus_link.h"
#include "buslink/device_data_map.h"
#include "calibration/bench_pressure_setter.h"
#include "calibration/calibration_json.h"
#include "calibration/calibration_plan.h"
#include "calibration/calibration_run.h"
#include "calibration/sequence_choice.h"
#include "cli/exit_status.h"
#include "cli/gauge_job.h"
#include "gauge/number_format.h"
#include "gauge/units_profile.h"
#include "ports/port_catalog.h"
#include "records/calibration_records.h"
#include "records/event_recorder.h"
#include "sim/built_in_bench.h"
#include "sim/built_in_lines.h"

namespace {

constexpr double kDefaultMpePercentOfSpan = 0.1;  // unless --mpe says otherwise
constexpr int kReferencePort = 98;                // the simulated reference's COM number
// What the simulated reference is certified to: its errors (referenceErrors) lie well within this.
constexpr ReferenceUncertainty kSimulatedReferenceUncertainty{0.0005, 2.0};

QString bar(double value) {
    return formatFixed(value, 4);
}

QString signedBar(double value) {
    const QString text = formatFixed(value, 4);
    return text.startsWith(QLatin1Char('-')) ? text : QStringLiteral("+") + text;
}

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
    return QStringLiteral("%1  %2 %3 bar  mean %4  reference %5  deviation %6 bar")
        .arg(stageName(stage), -8)
        .arg(name, -4)
        .arg(formatFixed(p.nominal, 3), 7)
        .arg(bar(p.indication.mean), bar(p.reference), signedBar(p.indication.mean - p.reference));
}

QStringList evaluationTable(CalibrationPhase phase, const PhaseEvaluation &e) {
    QStringList lines{
        QStringLiteral("%1 (%2):")
            .arg(phase == CalibrationPhase::AsFound ? QStringLiteral("As found") : QStringLiteral("As left"),
                 decisionRuleName(e.rule)),
        QStringLiteral("  nominal     mean  reference  deviation       U  error span    limit  conforms")};
    for (const EvaluatedPoint &p : e.points) {
        lines << QStringLiteral("  %1 %2 %3 %4 %5 %6 %7  %8")
                     .arg(formatFixed(p.nominal, 3), 7)
                     .arg(bar(p.mean), 8)
                     .arg(bar(p.referenceMean), 10)
                     .arg(signedBar(p.deviation), 10)
                     .arg(bar(p.expanded), 7)
                     .arg(bar(p.errorSpan), 11)
                     .arg(bar(p.permissibleError), 8)
                     .arg(p.conforms ? QStringLiteral("yes") : QStringLiteral("no"));
    }
    lines << QStringLiteral("  %1").arg(e.conforms ? QStringLiteral("conforms") : QStringLiteral("does not conform"));
    return lines;
}

// Prints the points of a progress not printed yet, in the order they were taken.
class PointPrinter {
public:
    PointPrinter(const CalibrationSequence &sequence, std::function<void(const QString &)> print)
        : plan_(planOf(sequence)), sequence_(sequence), print_(std::move(print)) {}

    void operator()(const CalibrationProgress &progress) {
        phase(RunStage::AsFound, progress.asFound, asFound_);
        if (progress.adjust) {
            adjustPoint(QStringLiteral("zero"), progress.adjust->zero, zero_);
            adjustPoint(QStringLiteral("fs"), progress.adjust->fullScale, fullScale_);
        }
        phase(RunStage::AsLeft, progress.asLeft, asLeft_);
    }

private:
    void phase(RunStage stage, const std::vector<TakenPoint> &points, std::size_t &printed) {
        for (; printed < points.size(); ++printed) {
            const TakenPoint &p = points[printed];
            const int series = p.step >= 0 ? plan_.at(static_cast<std::size_t>(p.step)).series : -1;
            print_(pointLine(stage,
                             series >= 0 ? sequence_.series.at(static_cast<std::size_t>(series)).name : QString(), p));
        }
    }
    void adjustPoint(const QString &name, const std::optional<TakenPoint> &point, bool &printed) {
        if (point && !printed) {
            print_(pointLine(RunStage::Adjust, name, *point));
            printed = true;
        }
    }

    std::vector<PlanStep> plan_;
    const CalibrationSequence &sequence_;
    std::function<void(const QString &)> print_;
    std::size_t asFound_ = 0;
    std::size_t asLeft_ = 0;
    bool zero_ = false;
    bool fullScale_ = false;
};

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

int GaugeJob::calibrate() {
    if (simulated_ == nullptr || simulatedTime_ == nullptr || simulated_->bench() == nullptr) {
        return fail(ExitStatus::Usage, QStringLiteral("calibrate runs on the simulated gauge only"));
    }
    if (const int status = readDeviceInfo()) {
        return status;
    }
    if (options_.calibrationAdjust && !unitsProfileOf(deviceType_).adjustTab) {
        return fail(ExitStatus::InputRefused,
                    QStringLiteral("device type %1 has no digital adjust: nothing was calibrated").arg(deviceType_));
    }
    if (!info_.pressureMin || !info_.pressureMax || !(*info_.pressureMax > *info_.pressureMin)) {
        return fail(ExitStatus::NoAnswer, QStringLiteral("the gauge tells no pressure range: nothing was calibrated"));
    }

    CalibrationSetup setup;
    setup.channel = Channel::P1;
    setup.rangeMin = *info_.pressureMin;
    setup.rangeMax = *info_.pressureMax;
    // The step of the value the simulated gauge shows.
    const double step = simulated_->gaugeOnBench()->errors().resolution;
    setup.stability.resolution = step;
    setup.evaluation.resolution = step;
    setup.evaluation.reference = kSimulatedReferenceUncertainty;
    setup.evaluation.permissibleError = {0.0, options_.mpePercentOfSpan.value_or(kDefaultMpePercentOfSpan), 0.0};
    setup.evaluation.rule = options_.guardBand ? DecisionRule::GuardBandU : DecisionRule::SimpleAcceptance;
    setup.adjust = options_.calibrationAdjust;
    SequenceRequest request;
    request.chosen = sequenceKindOfName(options_.sequence);
    request.permissibleError = setup.evaluation.permissibleError;
    request.rangeMin = setup.rangeMin;
    request.rangeMax = setup.rangeMax;
    QString error;
    const std::optional<SequenceKind> kind = chooseSequence(request, error);
    if (!kind) {
        return fail(ExitStatus::InputRefused, error);
    }
    setup.sequence = sequenceOf(*kind);

    // The reference: the simulated reference gauge on a link of its own, in the same time as the gauge's.
    Clock &clock = session_->link().clock();
    BusLink referenceLink(
        clock, [](int) { return std::optional<std::string>(kSimulatedReferencePath); },
        builtInLineFactory(simulated_, simulatedTime_));
    GaugeSession referenceSession(referenceLink);
    if (referenceSession.open(kReferencePort) != 0 || !referenceSession.identify().ok()) {
        return fail(ExitStatus::NoAnswer, QStringLiteral("the simulated reference did not answer"));
    }
    ReferenceGauge reference(referenceSession, Channel::P1);
    BenchPressureSetter bench(*simulated_->bench(), clock);

    // Recorded in the database or not at all: a calibration that cannot be recorded is not begun.
    std::optional<CalibrationRecords> records;
    QString calibrationId;
    if (records_.location) {
        records.emplace(*records_.location);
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
        std::optional<QString> started;
        if (records->available(problem)) {
            started = records->startCalibration(start, problem);
        }
        if (!started) {
            referenceSession.close();
            return fail(ExitStatus::RecordsUnavailable,
                        problem + QStringLiteral(": nothing was calibrated (--no-records calibrates without records)"));
        }
        calibrationId = *started;
    }

    int recordsStatus = ExitStatus::Done;
    PointPrinter printPoints(setup.sequence, [this](const QString &text) { print(text); });
    CalibrationHooks hooks;
    hooks.progress = [&](const CalibrationProgress &progress) {
        printPoints(progress);
        QString problem;
        if (records && recordsStatus == ExitStatus::Done && !records->keepProgress(calibrationId, progress, problem)) {
            out_.error(target_.label, problem);
            recordsStatus = ExitStatus::RecordsUnavailable;
        }
    };
    hooks.stopRequested = [this] { return stop_.requested(); };
    const CalibrationOutcome outcome = runCalibration(*session_, bench, reference, setup, hooks);
    referenceSession.close();

    const std::optional<PhaseEvaluation> &last = setup.adjust ? outcome.asLeft : outcome.asFound;
    QJsonArray phases;
    if (outcome.asFound) {
        phases.append(phaseJson(CalibrationPhase::AsFound, *outcome.asFound));
    }
    if (outcome.asLeft) {
        phases.append(phaseJson(CalibrationPhase::AsLeft, *outcome.asLeft));
    }
    json_ = QJsonObject{{QStringLiteral("id"), calibrationId.isEmpty() ? QJsonValue() : QJsonValue(calibrationId)},
                        {QStringLiteral("sequence"), sequenceKindName(*kind)},
                        {QStringLiteral("end"), endName(outcome.end)},
                        {QStringLiteral("phases"), phases},
                        {QStringLiteral("adjust"),
                         outcome.progress.adjust ? QJsonValue(adjustJson(*outcome.progress.adjust)) : QJsonValue()},
                        {QStringLiteral("conforms"),
                         outcome.end == RunEnd::Finished && last ? QJsonValue(last->conforms) : QJsonValue()}};

    if (outcome.end != RunEnd::Finished) {
        const std::size_t taken = outcome.progress.asFound.size() + outcome.progress.asLeft.size();
        const QString kept = calibrationId.isEmpty()
                                 ? QStringLiteral("%1 points were taken; nothing is recorded").arg(taken)
                                 : QStringLiteral("the %1 points taken are kept in the open calibration %2")
                                       .arg(taken)
                                       .arg(calibrationId);
        if (outcome.end == RunEnd::Stopped || interrupted_) {
            out_.error(target_.label, QStringLiteral("Calibration stopped: ") + kept);
            return ExitStatus::Interrupted;
        }
        const int status = failWith(ExitStatus::NoAnswer, *outcome.error);
        out_.error(target_.label, QStringLiteral("Calibration ended: ") + kept);
        return status;
    }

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
    if (records) {
        QString problem;
        if (records->closeCalibration(calibrationId, outcome, std::nullopt, problem)) {
            print(QStringLiteral("Calibration recorded: %1").arg(calibrationId));
        } else {
            out_.error(target_.label, problem);
            recordsStatus = ExitStatus::RecordsUnavailable;
        }
    }
    const int verdict = last->conforms ? ExitStatus::Done : ExitStatus::NotConforming;
    return std::max(verdict, recordsStatus);
}

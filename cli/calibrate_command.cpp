// calibrate: a gauge against a reference, as found, with --adjust the adjust and as left; each point as it is taken,
// the evaluation and the verdict, and the calibration in the records. The built-in simulated gauge stands on the
// simulated bench, which sets the pressure, in the simulator's time; on a real gauge the operator sets it when asked.
// The reference is a gauge on another port, a file of values, the operator typing them, or on the simulated bench
// the simulated reference.
#include <unistd.h>

#include <QJsonArray>
#include <QJsonObject>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <utility>

#include "buslink/bus_link.h"
#include "buslink/device_data_map.h"
#include "calibration/bench_pressure_setter.h"
#include "calibration/calibration_json.h"
#include "calibration/calibration_plan.h"
#include "calibration/calibration_run.h"
#include "calibration/display_step.h"
#include "calibration/held_snapshot.h"
#include "calibration/pressure_setter.h"
#include "calibration/pressure_text.h"
#include "calibration/reference_source.h"
#include "calibration/reference_standard.h"
#include "calibration/sequence_choice.h"
#include "calibration/sequence_floor.h"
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

// The simulated gauge's permissible error unless --mpe says otherwise; a real gauge's is always given.
constexpr double kSimulatedMpePercentOfSpan = 0.1;
constexpr int kReferencePort = 98;  // the simulated reference's COM number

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
        .arg(barText(p.indication.mean), barText(p.reference), signedBarText(p.indication.mean - p.reference));
}

QStringList evaluationTable(CalibrationPhase phase, const PhaseEvaluation &e) {
    QStringList lines{
        QStringLiteral("%1 (%2):")
            .arg(phase == CalibrationPhase::AsFound ? QStringLiteral("As found") : QStringLiteral("As left"),
                 decisionRuleName(e.rule)),
        QStringLiteral("  nominal     mean  reference  deviation       U  error span     limit  conforms")};
    bool floored = false;
    for (const EvaluatedPoint &p : e.points) {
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
        floored = floored || p.floorApplied;
    }
    if (floored) {
        lines << QStringLiteral("  * the least sequence %1 may state (DKD-R 6-1)").arg(sequenceKindName(e.kind));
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

// The operator's answers from standard input, a line at a time; nullopt at its end or once the command is asked to
// stop. Ctrl+C interrupts the wait: its handler is installed without restarting the read.
class TerminalLines {
public:
    explicit TerminalLines(const StopSignal &stop) : stop_(stop) {}

    // Whether standard input ended at a prompt (not Ctrl+C).
    bool ended() const { return ended_; }

    std::optional<QString> next() {
        QByteArray line;
        while (!stop_.requested()) {
            char c = 0;
            const ssize_t n = ::read(STDIN_FILENO, &c, 1);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                ended_ = line.isEmpty();
                return line.isEmpty() ? std::nullopt : std::optional<QString>(QString::fromLocal8Bit(line));
            }
            if (c == '\n') {
                return QString::fromLocal8Bit(line);
            }
            line += c;
        }
        return std::nullopt;
    }

private:
    const StopSignal &stop_;
    bool ended_ = false;
};

// A pressure typed by the operator, with a point or a comma.
std::optional<double> typedBar(const QString &text) {
    bool ok = false;
    const double value = QString(text.trimmed()).replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok);
    return ok && std::isfinite(value) ? std::optional<double>(value) : std::nullopt;
}

// How many reference values a calibration takes: each reading of the plan as found, and with the adjust its zero,
// its full scale and the readings as left.
std::size_t referenceValuesNeeded(const CalibrationSetup &setup) {
    const std::vector<PlanStep> plan = planOf(setup.sequence);
    const auto readings = static_cast<std::size_t>(
        std::count_if(plan.begin(), plan.end(), [](const PlanStep &s) { return s.kind != PlanStepKind::PreLoad; }));
    return setup.adjust ? 2 * readings + 2 : readings;
}

// The exit status of a calibration that failed, and what to say: the adjust's factors written but read back
// otherwise are a read-back that differs; the rest, a reference value missing and a reading that never settles
// among them, is the gauge or its reference not serving.
std::pair<int, QString> runFailure(const CalibrationOutcome &outcome) {
    const GaugeError &error = *outcome.error;
    if (error.code == 0 && error.step == QStringLiteral("adjust") && outcome.progress.adjust &&
        outcome.progress.adjust->zero && outcome.progress.adjust->fullScale && !outcome.progress.adjust->after) {
        const AdjustRecord &adjust = *outcome.progress.adjust;
        QString unused;
        // Factors that could be computed were written: what failed is their read-back.
        if (computeAdjustFactors(
                static_cast<float>(adjust.fullScale->indication.mean), static_cast<float>(adjust.zero->indication.mean),
                static_cast<float>(adjust.fullScale->reference), static_cast<float>(adjust.zero->reference), unused)) {
            return {ExitStatus::NotVerified, QStringLiteral("The adjust was not verified: ") + error.message};
        }
    }
    if (error.code == 0 && error.step == QStringLiteral("reference list")) {
        return {ExitStatus::NoAnswer, QStringLiteral("The reference file ran out: ") + error.message};
    }
    if (error.code == 0 && error.step == QStringLiteral("stability")) {
        return {ExitStatus::NoAnswer, QStringLiteral("The reading did not settle: ") + error.message};
    }
    return {ExitStatus::NoAnswer, error.step + QStringLiteral(": ") + error.message};
}

QString stateName(CalibrationState state) {
    return state == CalibrationState::Closed ? QStringLiteral("closed") : QStringLiteral("abandoned");
}

}  // namespace

std::optional<std::vector<double>> referenceValuesOfText(const QString &text, QString &problem) {
    std::vector<double> values;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString line = lines[i].trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#'))) {
            continue;
        }
        bool ok = false;
        const double value = line.toDouble(&ok);
        if (!ok || !std::isfinite(value)) {
            problem = QStringLiteral("line %1, \"%2\", is no value in bar.").arg(i + 1).arg(line);
            return std::nullopt;
        }
        values.push_back(value);
    }
    if (values.empty()) {
        problem = QStringLiteral("it holds no value in bar.");
        return std::nullopt;
    }
    return values;
}

int GaugeJob::calibrate() {
    const bool onBench = simulated_ != nullptr && simulatedTime_ != nullptr && simulated_->bench() != nullptr;
    if (const int status = readDeviceInfo()) {
        return status;
    }
    // Recorded in the database or not at all: a calibration that cannot be recorded is not begun.
    const QString withoutRecords = QStringLiteral(": nothing was calibrated (--no-records calibrates without records)");
    std::optional<CalibrationRecords> records;
    if (records_.location) {
        records.emplace(*records_.location);
        QString problem;
        if (!records->available(problem)) {
            return fail(ExitStatus::RecordsUnavailable, problem + withoutRecords);
        }
    }

    CalibrationSetup setup;
    std::optional<CalibrationRecord> resumed;
    std::optional<ReferenceStandard> standard;
    if (!options_.resume.isEmpty()) {
        // Goes on as it began: the setup and the standards are the record's.
        QString problem;
        resumed = records->calibration(options_.resume, problem);
        if (!resumed) {
            return fail(ExitStatus::InputRefused, problem);
        }
        if (resumed->state != CalibrationState::Open) {
            return fail(ExitStatus::InputRefused, QStringLiteral("The calibration %1 is %2: only an open one goes on.")
                                                      .arg(options_.resume, stateName(resumed->state)));
        }
        if (resumed->start.deviceType != deviceType_ || resumed->start.serialNumber != info_.serialNumber.value_or(0)) {
            return fail(ExitStatus::InputRefused,
                        QStringLiteral("The calibration %1 is of the gauge of device type %2 with serial number %3, "
                                       "not of this one: nothing was calibrated")
                            .arg(options_.resume)
                            .arg(resumed->start.deviceType)
                            .arg(resumed->start.serialNumber));
        }
        setup = resumed->start.setup;
        // The standards must serve on the day it goes on too, unless the calibration began with an override (it
        // is recorded); a new override is recorded only as a calibration begins.
        const QDate today = QDate::currentDate();
        for (const UsedStandard &used : resumed->standards) {
            const QStringList refusals = standardRefusals(used.standard, today, setup.rangeMin, setup.rangeMax);
            if (!refusals.isEmpty() && !used.overridden) {
                return fail(ExitStatus::InputRefused,
                            refusals.join(QLatin1Char(' ')) +
                                QStringLiteral(" The calibration %1 does not go on: an override is recorded only as a "
                                               "calibration begins (calibrate --abandon %1 gives it up).")
                                    .arg(options_.resume));
            }
        }
    } else {
        if (options_.calibrationAdjust && !unitsProfileOf(deviceType_).adjustTab) {
            return fail(
                ExitStatus::InputRefused,
                QStringLiteral("device type %1 has no digital adjust: nothing was calibrated").arg(deviceType_));
        }
        if (!info_.pressureMin || !info_.pressureMax || !(*info_.pressureMax > *info_.pressureMin)) {
            return fail(ExitStatus::NoAnswer,
                        QStringLiteral("the gauge tells no pressure range: nothing was calibrated"));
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
        setup.stability.resolution = step;
        setup.evaluation.resolution = step;
        setup.evaluation.reference = {kSimulatedReferenceExpandedUncertainty, kSimulatedReferenceCoverageFactor};
        setup.evaluation.permissibleError = {0.0, options_.mpePercentOfSpan.value_or(kSimulatedMpePercentOfSpan), 0.0};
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
        if (const std::optional<QString> warning = sequenceFloorWarning(
                *kind, setup.evaluation.permissibleError, setup.rangeMin, setup.rangeMax, setup.evaluation.rule)) {
            out_.error(target_.label, *warning);
        }

        if (!options_.standard.isEmpty()) {
            QString problem;
            const QDate today = QDate::currentDate();
            const std::vector<ListedStandard> listed = records->standards(today, problem);
            if (!problem.isEmpty()) {
                return fail(ExitStatus::RecordsUnavailable, problem + withoutRecords);
            }
            const auto found = std::find_if(listed.begin(), listed.end(), [&](const ListedStandard &l) {
                return l.standard.id == options_.standard;
            });
            if (found == listed.end()) {
                return fail(ExitStatus::InputRefused,
                            QStringLiteral("No reference standard %1 is in the records %2 (presvik-cli standards "
                                           "lists them): nothing was calibrated")
                                .arg(options_.standard, records_.location->name));
            }
            standard = found->standard;
            const QStringList refusals = standardRefusals(*standard, today, setup.rangeMin, setup.rangeMax);
            if (!refusals.isEmpty() && options_.overrideReason.isEmpty()) {
                return fail(ExitStatus::InputRefused,
                            refusals.join(QLatin1Char(' ')) +
                                QStringLiteral(" Nothing was calibrated (--override \"REASON\" uses it all the "
                                               "same and records why)."));
            }
            setup.evaluation.reference = {standard->expandedUncertainty, standard->k};
        }
    }
    if (!input_.referenceValues.empty() && input_.referenceValues.size() != referenceValuesNeeded(setup)) {
        return fail(ExitStatus::InputRefused,
                    QStringLiteral("%1 holds %2 reference values; the calibration takes %3: nothing was calibrated")
                        .arg(options_.referenceFile)
                        .arg(input_.referenceValues.size())
                        .arg(referenceValuesNeeded(setup)));
    }

    // The reference: a file of values; a gauge on a link of its own, in the same time as the gauge's (the simulated
    // reference on the simulated bench unless another port is named); else the operator types it.
    Clock &clock = session_->link().clock();
    TerminalLines terminal(stop_);
    const std::optional<GaugeTarget> &referenceTarget = input_.referenceGauge;
    std::optional<BusLink> referenceLink;
    std::optional<GaugeSession> referenceSession;
    std::optional<ReferenceList> referenceList;
    std::optional<ReferenceGauge> referenceGauge;
    std::optional<TypedReference> typedReference;
    ReferenceSource *reference = nullptr;
    if (!input_.referenceValues.empty()) {
        reference = &referenceList.emplace(input_.referenceValues);
    } else if (referenceTarget || onBench) {
        const std::optional<std::string> device =
            referenceTarget ? referenceTarget->device : std::optional<std::string>(kSimulatedReferencePath);
        referenceLink.emplace(
            clock, [device](int) { return device; }, builtInLineFactory(simulated_, simulatedTime_));
        referenceSession.emplace(*referenceLink);
        referenceSession->setBluetooth(options_.bluetooth);
        if (referenceSession->open(
                static_cast<std::int16_t>(referenceTarget ? referenceTarget->port : kReferencePort)) != 0) {
            const QString reason = referenceTarget && !referenceTarget->device
                                       ? QStringLiteral("no device has the number COM%1").arg(referenceTarget->port)
                                       : QString::fromLocal8Bit(referenceLink->openFailure().reason);
            return fail(ExitStatus::PortNotOpened,
                        QStringLiteral("Cannot open the reference gauge's port %1%2: nothing was calibrated")
                            .arg(referenceTarget ? referenceTarget->label : QStringLiteral("COM98"),
                                 reason.isEmpty() ? QString() : QStringLiteral(" (") + reason + QLatin1Char(')')));
        }
        if (!referenceSession->identify().ok()) {
            referenceSession->close();
            return fail(ExitStatus::NoAnswer,
                        referenceTarget ? QStringLiteral("the reference gauge on %1 did not answer: nothing was "
                                                         "calibrated")
                                              .arg(referenceTarget->label)
                                        : QStringLiteral("the simulated reference did not answer"));
        }
        reference = &referenceGauge.emplace(*referenceSession, Channel::P1);
    } else {
        reference = &typedReference.emplace(
            [&](const PointRequest &point, const StableReading &indication) -> std::optional<double> {
                for (;;) {
                    out_.message(QStringLiteral("Type the reference at %1 bar (the gauge shows %2 bar), then press "
                                                "Enter")
                                     .arg(formatFixed(point.nominal, 3), barText(indication.mean)));
                    const std::optional<QString> line = terminal.next();
                    if (!line) {
                        return std::nullopt;
                    }
                    if (const std::optional<double> value = typedBar(*line)) {
                        return value;
                    }
                    out_.message(QStringLiteral("\"%1\" is no pressure in bar").arg(line->trimmed()));
                }
            });
    }
    // The reference's port is closed however the calibration ends.
    const struct ReferenceCloser {
        std::optional<GaugeSession> &session;
        ~ReferenceCloser() {
            if (session) {
                session->close();
            }
        }
    } closeReference{referenceSession};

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

    // What the gauge holds, as the changes record it, before and after.
    const auto heldSnapshot = [this] {
        HeldSnapshot held = readHeldSnapshot(*session_, deviceType_);
        if (held.snapshot) {
            units_ = held.reading;
        }
        return held.snapshot;
    };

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
        start.before = heldSnapshot();
        if (standard) {
            start.standards.push_back({standard->id, options_.overrideReason});
        }
        const std::optional<QString> started = records->startCalibration(start, problem);
        if (!started) {
            return fail(ExitStatus::RecordsUnavailable, problem + withoutRecords);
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
        // The adjust factors the gauge holds now: what the next write of them replaces, for its backup and event.
        if (const std::optional<AdjustRecord> &adjust = progress.adjust) {
            if (adjust->after) {
                info_.adjustZero = adjust->after->zero;
                info_.adjustGain = adjust->after->gain;
            } else if (adjust->zero || adjust->fullScale) {
                info_.adjustZero = 0.0F;  // factory settings, written before the adjust's points
                info_.adjustGain = 1.0F;
            }
        }
        keepProgress(progress);
    };
    hooks.stopRequested = [this] { return stop_.requested(); };
    const CalibrationOutcome outcome = runCalibration(*session_, *setter, *reference, setup, hooks,
                                                      resumed ? resumed->progress : CalibrationProgress{});

    const std::optional<PhaseEvaluation> &last = setup.adjust ? outcome.asLeft : outcome.asFound;
    QJsonArray phases;
    if (outcome.asFound) {
        phases.append(phaseJson(CalibrationPhase::AsFound, *outcome.asFound));
    }
    if (outcome.asLeft) {
        phases.append(phaseJson(CalibrationPhase::AsLeft, *outcome.asLeft));
    }
    json_ = QJsonObject{{QStringLiteral("id"), calibrationId.isEmpty() ? QJsonValue() : QJsonValue(calibrationId)},
                        {QStringLiteral("sequence"), sequenceKindName(setup.sequence.kind)},
                        {QStringLiteral("end"), endName(outcome.end)},
                        {QStringLiteral("phases"), phases},
                        {QStringLiteral("adjust"),
                         outcome.progress.adjust ? QJsonValue(adjustJson(*outcome.progress.adjust)) : QJsonValue()},
                        {QStringLiteral("conforms"),
                         outcome.end == RunEnd::Finished && last ? QJsonValue(last->conforms) : QJsonValue()}};

    if (outcome.end != RunEnd::Finished) {
        if (outcome.restoredBefore == true) {
            out_.error(target_.label, QStringLiteral("The adjust did not finish: the factors the gauge held before "
                                                     "it were written back and read back."));
        }
        const std::size_t taken = pointsTaken(outcome.progress);
        if (recordedPoints < taken) {
            keepProgress(outcome.progress);  // once more for those the records did not take
        }
        QString kept = QStringLiteral("%1 points were taken; nothing is recorded").arg(taken);
        if (!calibrationId.isEmpty() && recordedPoints >= taken) {
            kept =
                QStringLiteral("the %1 points taken are kept in the open calibration %2").arg(taken).arg(calibrationId);
        } else if (!calibrationId.isEmpty()) {
            kept = QStringLiteral("%1 points were taken; %2 of them are kept in the open calibration %3")
                       .arg(taken)
                       .arg(recordedPoints)
                       .arg(calibrationId);
        }
        const auto tellWhatNext = [&] {
            if (!calibrationId.isEmpty()) {
                out_.error(target_.label,
                           QStringLiteral("calibrate --resume %1 goes on with it, calibrate --abandon %1 "
                                          "gives it up")
                               .arg(calibrationId));
            }
        };
        if (outcome.end == RunEnd::Stopped && terminal.ended() && !stop_.requested()) {
            out_.error(target_.label, QStringLiteral("Calibration stopped: standard input ended; ") + kept);
            tellWhatNext();
            return ExitStatus::InputRefused;
        }
        if (outcome.end == RunEnd::Stopped || interrupted_) {
            out_.error(target_.label, QStringLiteral("Calibration stopped: ") + kept);
            tellWhatNext();
            return ExitStatus::Interrupted;
        }
        int status = ExitStatus::NoAnswer;
        if (outcome.error->step == QLatin1String(GaugeSession::kDeclinedStep) && outcome.restoredBefore != false) {
            status = failWith(ExitStatus::NoAnswer, *outcome.error);  // no backup before the adjust's write
        } else {
            const auto [failure, said] = runFailure(outcome);
            status = fail(failure, said);
        }
        out_.error(target_.label, QStringLiteral("Calibration ended: ") + kept);
        tellWhatNext();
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
    // A calibration not recorded counts before its verdict: the verdict is printed, the records lack it.
    if (records) {
        QString problem;
        if (records->closeCalibration(calibrationId, outcome, heldSnapshot(), problem)) {
            print(QStringLiteral("Calibration recorded: %1").arg(calibrationId));
        } else {
            out_.error(target_.label, problem);
            return ExitStatus::RecordsUnavailable;
        }
    }
    return last->conforms ? ExitStatus::Done : ExitStatus::NotConforming;
}

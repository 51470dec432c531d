// A calibration on the simulated bench, measured: how much simulated time a sequence takes against the hold times
// it must spend (the rest is the bench settling and the window of stable samples), and how long the evaluation of
// a sequence A phase takes against its budget of 10 ms, and how long issuing a certificate (PDF and DCC, into the
// records) takes against its budget of 500 ms.
#include <QGuiApplication>
#include <QTemporaryDir>
#include <chrono>
#include <cstdio>

#include "buslink/bus_link.h"
#include "calibration/bench_pressure_setter.h"
#include "calibration/calibration_plan.h"
#include "calibration/calibration_run.h"
#include "calibration/phase_readings.h"
#include "certificate/certificate_issue.h"
#include "gauge/gauge_session.h"
#include "ports/port_catalog.h"
#include "sim/built_in_bench.h"
#include "sim/built_in_lines.h"
#include "sim/virtual_clock.h"

namespace {

constexpr int kDeviceType = 4;  // 0 to 16 bar
constexpr double kEvaluationBudgetMs = 10.0;
constexpr int kEvaluations = 200;
constexpr double kIssueBudgetMs = 500.0;
constexpr int kIssues = 10;

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Adds up holdMs over the steps of the plan, the time the sequence must spend at least; main
// divides the simulated time by it.
std::int64_t holdsOf(const CalibrationSequence &sequence) {
    std::int64_t ms = 0;
    for (const PlanStep &step : planOf(sequence)) {
        ms += step.holdMs;
    }
    return ms;
}

// The program's simulated gauge and reference on their bench, on a virtual clock; the bench sets the pressure.
std::optional<CalibrationOutcome> calibrate(const CalibrationSequence &sequence, std::int64_t &simulatedMs,
                                            CalibrationSetup &setup) {
    // The function given to the bench refers to this clock and the line factories get its address,
    // so it must be declared first and destroyed last.
    VirtualClock clock;
    BuiltInBench simulated(
        kDeviceType, [&clock] { return clock.nowMs(); }, BenchMode::Moving);
    // Both links are built on the same bench and clock and differ only in the path their lookup
    // answers, whatever the port number asked for.
    BusLink gaugeLink(
        clock, [](int) { return std::optional<std::string>(kSimulatedGaugePath); },
        builtInLineFactory(&simulated, &clock));
    BusLink referenceLink(
        clock, [](int) { return std::optional<std::string>(kSimulatedReferencePath); },
        builtInLineFactory(&simulated, &clock));
    GaugeSession gauge(gaugeLink);
    GaugeSession reference(referenceLink);
    // The tests run left to right and stop at the first failure, so each session is identified
    // only after its port opened.
    if (gauge.open(3) != 0 || !gauge.identify().ok() || reference.open(4) != 0 || !reference.identify().ok()) {
        return std::nullopt;
    }
    BenchPressureSetter setter(*simulated.bench(), clock);
    ReferenceGauge referenceGauge(reference, Channel::P1);
    // setup is an output too: main hands the filled value to issueMs, so nothing of an earlier use
    // may stay in it.
    setup = {};
    setup.sequence = sequence;
    setup.rangeMin = 0.0;
    setup.rangeMax = 16.0;
    // Stability and evaluation both work with the resolution of the simulated gauge itself, so the
    // two cannot disagree.
    setup.stability.resolution = simulated.gaugeOnBench()->errors().resolution;
    setup.evaluation.resolution = setup.stability.resolution;
    setup.evaluation.reference = {0.0005, 2.0};
    setup.evaluation.permissibleError = {0.0, 0.1, 0.0};
    // The clock is read after opening and identifying, so their simulated time stays out of the
    // figure compared with the holds.
    const std::int64_t start = clock.nowMs();
    CalibrationOutcome outcome = runCalibration(gauge, setter, referenceGauge, setup);
    simulatedMs = clock.nowMs() - start;
    if (outcome.end != RunEnd::Finished || !outcome.asFound) {
        return std::nullopt;
    }
    return outcome;
}

// The calibration recorded in a new database, then its certificate issued and revised kIssues times: each issue
// lays out the PDF, writes the DCC and records both in one transaction. The mean time of one issue, in ms.
std::optional<double> issueMs(const CalibrationSetup &setup, const CalibrationOutcome &outcome) {
    // The directory is removed with everything in it at the end of the function, so each call
    // starts with an empty database.
    QTemporaryDir dir;
    QString problem;
    const std::optional<RecordsLocation> location =
        parseRecordsLocation(dir.filePath(QStringLiteral("records.sqlite")), problem);
    if (!location) {
        std::fprintf(stderr, "%s\n", problem.toUtf8().constData());
        return std::nullopt;
    }
    CalibrationRecords calibrations(*location);
    CertificateRecords certificates(*location);
    CalibrationStart start;
    start.deviceType = kDeviceType;
    start.identity = {10, 1, 8, 12};
    start.serialNumber = 123456;
    start.setup = setup;
    start.user = QStringLiteral("bench");
    start.host = QStringLiteral("bench");
    start.face = QStringLiteral("command line");
    const std::optional<QString> id = calibrations.startCalibration(start, problem);
    // Without an id the || skips the closing; the outcome is stored under the same id that the
    // certificate request names later.
    if (!id || !calibrations.closeCalibration(*id, outcome, std::nullopt, problem)) {
        std::fprintf(stderr, "%s\n", problem.toUtf8().constData());
        return std::nullopt;
    }
    LabDetails lab;
    lab.name = QStringLiteral("Bench lab");
    lab.address = QStringLiteral("Street 1\nTown");
    lab.countryCode = QStringLiteral("NO");
    CertificateRequest request;
    request.calibrationId = *id;
    request.customerName = QStringLiteral("Customer");
    // Timing starts once the calibration is recorded, so that work stays out of the mean.
    const auto issuing = std::chrono::steady_clock::now();
    for (int i = 0; i < kIssues; ++i) {
        const std::optional<IssuedCertificate> issued = issueCertificate(
            calibrations, certificates, lab, request, QStringLiteral("bench"), QStringLiteral("bench"), problem);
        if (!issued) {
            std::fprintf(stderr, "%s\n", problem.toUtf8().constData());
            return std::nullopt;
        }
        // Each certificate replaces the one before it: with kIssues at 10, the first pass issues a
        // new one and the other nine revise it.
        request.replaces = issued->id;
        request.reason = QStringLiteral("Issued again to measure it");
    }
    return secondsSince(issuing) * 1000.0 / kIssues;
}

}  // namespace

int main(int argc, char **argv) {
    QGuiApplication app(argc, argv);  // the certificate's fonts
    // Each sequence runs on a clock and bench of its own; C goes on to the certificates and A to
    // the evaluation, while B is only calibrated.
    for (const CalibrationSequence &sequence : {sequenceC(), sequenceB(), sequenceA()}) {
        std::int64_t simulatedMs = 0;
        const auto started = std::chrono::steady_clock::now();
        CalibrationSetup setup;
        const std::optional<CalibrationOutcome> outcome = calibrate(sequence, simulatedMs, setup);
        // Read before anything else so that the certificates and evaluations below do not count.
        const double real = secondsSince(started);
        if (!outcome) {
            std::fprintf(stderr, "calibration %s did not finish\n", sequence.version.toUtf8().constData());
            return 1;
        }
        // Both times are brought to seconds: 1,200,000 ms simulated against 1,000,000 ms of holds
        // would print a ratio of 1.20.
        const double holds = static_cast<double>(holdsOf(sequence)) / 1000.0;
        std::printf(
            "calibration %s on the simulated bench: %.0f s simulated for %.0f s of holds, ratio %.2f "
            "(%.3f s real)\n",
            sequence.version.toUtf8().constData(), static_cast<double>(simulatedMs) / 1000.0, holds,
            static_cast<double>(simulatedMs) / 1000.0 / holds, real);
        if (sequence.kind == SequenceKind::C) {
            const std::optional<double> ms = issueMs(setup, *outcome);
            if (!ms) {
                return 1;
            }
            std::printf("issuing a certificate (PDF and DCC into the records): %.1f ms, budget %.0f ms, ratio %.3f\n",
                        *ms, kIssueBudgetMs, *ms / kIssueBudgetMs);
        }
        if (sequence.kind != SequenceKind::A) {
            continue;
        }
        QString error;
        // The readings are prepared once outside the timed loop, so only evaluatePhase is
        // measured.
        const std::optional<PhaseReadings> readings = phaseReadingsOf(sequence, outcome->progress.asFound, error);
        if (!readings) {
            std::fprintf(stderr, "%s\n", error.toUtf8().constData());
            return 1;
        }
        // The reference and permissible error repeat those of calibrate, and the span is its range
        // of 16.0 - 0.0; the resolution is a fixed value here.
        EvaluationSettings settings;
        settings.resolution = 0.001;
        settings.span = 16.0;
        settings.reference = {0.0005, 2.0};
        settings.permissibleError = {0.0, 0.1, 0.0};
        const auto evaluating = std::chrono::steady_clock::now();
        for (int i = 0; i < kEvaluations; ++i) {
            if (!evaluatePhase(*readings, settings, error)) {
                std::fprintf(stderr, "%s\n", error.toUtf8().constData());
                return 1;
            }
        }
        const double ms = secondsSince(evaluating) * 1000.0 / kEvaluations;
        std::printf("evaluation of a sequence A phase: %.4f ms, budget %.0f ms, ratio %.5f\n", ms, kEvaluationBudgetMs,
                    ms / kEvaluationBudgetMs);
    }
    // Going over a budget does not change the exit code: it shows only as a printed ratio above 1.
    return 0;
}

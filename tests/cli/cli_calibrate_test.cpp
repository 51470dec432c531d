// presvik-cli calibrate on the built-in simulated gauge and reference, in the simulator's time.
#include <gtest/gtest.h>
#include <signal.h>

#include <QDate>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>

#include "calibration/calibration_plan.h"
#include "calibration/calibration_run.h"
#include "cli/cli_run.h"
#include "cli/exit_status.h"
#include "gauge/number_format.h"
#include "records/calibration_records.h"
#include "sim/gauge_errors.h"
#include "sim/pty_gauge_process.h"
#include "tests/support/calibration_samples.h"
#include "tests/support/cli_capture.h"

namespace {

class CliCalibrateTest : public ::testing::Test {
protected:
    CliCalibrateTest()
        : settingsFile(dir.filePath(QStringLiteral("TarnKonfig.ini")).toStdString()),
          database(dir.filePath(QStringLiteral("records.sqlite"))) {
        setDecimalSeparator(QChar('.'));
    }

    // The simulated gauge's records go to the test's own database.
    CliRun run(QStringList arguments, const std::function<void(const QString &)> &onOutput = {}) {
        arguments << QStringLiteral("--records") << database;
        return runCliCaptured(arguments, *stop, settingsFile, onOutput);
    }

    // The records of the test's database.
    CalibrationRecords records() {
        QString problem;
        const std::optional<RecordsLocation> location = parseRecordsLocation(database, problem);
        EXPECT_TRUE(location) << problem.toStdString();
        return CalibrationRecords(*location);
    }
    std::optional<CalibrationRecord> recorded(const QString &id) {
        QString problem;
        std::optional<CalibrationRecord> r = records().calibration(id, problem);
        EXPECT_TRUE(r) << problem.toStdString();
        return r;
    }

    // A reference standard recorded with standards add; its id.
    QString addStandard(const QString &serial, const QString &range, const QDate &due) {
        const CliRun r =
            run({"standards", "add", "--maker", "Brenn", "--model", "RS 7", "--serial", serial, "--range", range,
                 "--uncertainty", "0.002", "--certificate", "K-" + serial, "--due", due.toString(Qt::ISODate)});
        EXPECT_EQ(r.status, ExitStatus::Done) << r.err.toStdString();
        return r.out.section(QStringLiteral("Reference standard recorded: "), 1).trimmed();
    }

    // An open calibration of the simulated sample gauge against the standard, recorded as killed in its adjust: it
    // read the factors 0.01 bar and 1.001 and wrote nothing after. Its id.
    std::optional<QString> killedInTheAdjust(const QString &standard) {
        CalibrationRecords calibrations = records();
        QString problem;
        std::optional<QString> id =
            calibrations.available(problem)
                ? calibrations.startCalibration(calibration_samples::startOf({standard}), problem)
                : std::nullopt;
        CalibrationProgress progress;
        progress.adjust.emplace();
        progress.adjust->before = AdjustFactors{0.01F, 1.001F};
        if (!id || !calibrations.keepProgress(*id, progress, problem)) {
            ADD_FAILURE() << problem.toStdString();
            return std::nullopt;
        }
        return id;
    }

    QString writeFile(const QString &name, const QByteArray &bytes) {
        const QString path = dir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }

    QTemporaryDir dir;
    std::filesystem::path settingsFile;
    QString database;
    std::unique_ptr<StopSignal> stop = std::make_unique<StopSignal>();
};

// The id of the open calibration a stopped calibration names.
QString keptCalibration(const QString &err) {
    static const QRegularExpression kKept(QStringLiteral("kept in the open calibration (\\S+)"));
    return kKept.match(err).captured(1);
}

// The simulated gauge errs as gaugeNeedingAdjust: shown = true * (1 + gain) + zero.
double simulatedDeviation(double pressure) {
    return gaugeNeedingAdjust().zero + gaugeNeedingAdjust().gain * pressure;
}

// k u of a point of --json: U as the budget comes to, before any floor of the sequence.
double budgetU(const QJsonValue &point) {
    double sum = 0.0;
    for (const QJsonValue &u : point["u"].toObject()) {
        sum += u.toDouble() * u.toDouble();
    }
    return point["k"].toDouble() * std::sqrt(sum);
}

// Sequence C with the adjust: the gauge is found off by its simulated errors and not conforming, adjusted, and left
// conforming; the document has the keys the calibration's readers use, and the records hold the calibration closed
// with every point. The test binary keeps the simulated gauges still: calibrate puts them on the bench anyway.
TEST_F(CliCalibrateTest, SequenceCWithAdjustFindsAdjustsAndLeavesTheGaugeConformingAndRecordsIt) {
    const CliRun r = run({"calibrate", "--sim", "4", "--sequence", "C", "--adjust", "--json"});
    ASSERT_EQ(r.status, ExitStatus::Done) << r.err.toStdString();
    const QJsonObject document = QJsonDocument::fromJson(r.out.toUtf8()).object();
    EXPECT_EQ(document["sequence"].toString(), QStringLiteral("C"));
    EXPECT_TRUE(document["conforms"].toBool());
    const QJsonArray phases = document["phases"].toArray();
    ASSERT_EQ(phases.size(), 2);
    EXPECT_EQ(phases[0]["phase"].toString(), QStringLiteral("as_found"));
    EXPECT_FALSE(phases[0]["conforms"].toBool());
    EXPECT_EQ(phases[1]["phase"].toString(), QStringLiteral("as_left"));
    EXPECT_TRUE(phases[1]["conforms"].toBool());

    const QStringList pointKeys{"nominal",    "readings",      "references",     "mean", "deviation",
                                "hysteresis", "repeatability", "zero_deviation", "u",    "U",
                                "k",          "error_span",    "conforms"};
    const QStringList uKeys{"reference", "resolution", "zero", "repeatability", "hysteresis"};
    for (const QJsonValue &phase : phases) {
        const QJsonArray points = phase["points"].toArray();
        ASSERT_EQ(points.size(), static_cast<qsizetype>(sequenceC().points.size()));
        for (const QJsonValue &p : points) {
            for (const QString &key : pointKeys) {
                EXPECT_TRUE(p.toObject().contains(key)) << key.toStdString();
            }
            for (const QString &key : uKeys) {
                EXPECT_TRUE(p["u"].toObject().contains(key)) << key.toStdString();
            }
            EXPECT_EQ(p["readings"].toObject().keys(), (QStringList{"M1", "M2"}));
        }
    }
    // As found, the deviations are the simulated errors within the computed U (the U stated is C's floor).
    for (const QJsonValue &p : phases[0]["points"].toArray()) {
        SCOPED_TRACE(p["nominal"].toDouble());
        EXPECT_NEAR(p["deviation"].toDouble(), simulatedDeviation(p["reference"].toDouble()), budgetU(p));
        EXPECT_FALSE(p["conforms"].toBool());
    }
    const QJsonObject adjust = document["adjust"].toObject();
    EXPECT_EQ(adjust["before"]["gain"].toDouble(), 1.0);
    EXPECT_NEAR(adjust["after"]["gain"].toDouble(), 1.0 / (1.0 + gaugeNeedingAdjust().gain), 1e-4);

    QString problem;
    const std::optional<RecordsLocation> location = parseRecordsLocation(database, problem);
    ASSERT_TRUE(location) << problem.toStdString();
    CalibrationRecords records(*location);
    const std::optional<CalibrationRecord> recorded = records.calibration(document["id"].toString(), problem);
    ASSERT_TRUE(recorded) << problem.toStdString();
    EXPECT_EQ(recorded->state, CalibrationState::Closed);
    EXPECT_EQ(recorded->conforms, std::optional<bool>(true));
    EXPECT_EQ(recorded->start.face, QStringLiteral("command line"));
    EXPECT_EQ(recorded->progress.asFound.size(), recorded->progress.asLeft.size());
    EXPECT_EQ(recorded->evaluation.size(), 2);
}

// Sequence B: every point's mean, reference and deviation weigh the rising branch (M1, M3) and the falling one (M2)
// alike, and U and the error span are at least B's floor, 0.04 and 0.06 % of the 16 bar span, said where it holds.
TEST_F(CliCalibrateTest, SequenceBStatesTheBranchWeightedMeanAndAtLeastItsFloor) {
    const CliRun r = run({"calibrate", "--sim", "4", "--sequence", "B", "--json"});
    ASSERT_EQ(r.status, ExitStatus::NotConforming) << r.err.toStdString();  // found 50 mbar off
    const QJsonArray phases = QJsonDocument::fromJson(r.out.toUtf8()).object()["phases"].toArray();
    ASSERT_EQ(phases.size(), 1);
    const double leastU = 0.0004 * 16.0;
    const double leastErrorSpan = 0.0006 * 16.0;
    const QJsonArray points = phases[0]["points"].toArray();
    ASSERT_EQ(points.size(), 9);
    int floored = 0;
    for (const QJsonValue &p : points) {
        SCOPED_TRACE(p["nominal"].toDouble());
        const auto branches = [](const QJsonObject &m) {
            return ((m["M1"].toDouble() + m["M3"].toDouble()) / 2.0 + m["M2"].toDouble()) / 2.0;
        };
        EXPECT_NEAR(p["mean"].toDouble(), branches(p["readings"].toObject()), 1e-12);
        EXPECT_NEAR(p["reference"].toDouble(), branches(p["references"].toObject()), 1e-12);
        EXPECT_NEAR(p["deviation"].toDouble(), p["mean"].toDouble() - p["reference"].toDouble(), 1e-12);
        const double expanded = std::max(budgetU(p), leastU);
        const double errorSpan = std::max(std::abs(p["deviation"].toDouble()) + expanded, leastErrorSpan);
        EXPECT_NEAR(p["U"].toDouble(), expanded, 1e-12);
        EXPECT_NEAR(p["error_span"].toDouble(), errorSpan, 1e-12);
        EXPECT_EQ(p["floor_applied"].toBool(),
                  budgetU(p) < leastU || std::abs(p["deviation"].toDouble()) + expanded < leastErrorSpan);
        floored += p["floor_applied"].toBool() ? 1 : 0;
    }
    EXPECT_GT(floored, 0) << "the simulated reference's U is below B's floor";
}

// C states an error span of at least 0.6 % of span: under the guard band against 0.1 % of span it is warned of
// before the run, and the gauge, adjusted to within a display step, still cannot conform; against 1 % it can.
TEST_F(CliCalibrateTest, TheGuardBandUnderSequenceCsFloorIsWarnedOfAndDecidedWithTheFloor) {
    struct Case {
        QStringList mpe;
        int status;
        bool warned;
        const char *verdict;
    };
    for (const Case &c : {Case{{}, ExitStatus::NotConforming, true, "Verdict: as left does not conform"},
                          Case{{"--mpe", "1"}, ExitStatus::Done, false, "Verdict: as left conforms"}}) {
        SCOPED_TRACE(c.mpe.join(' ').toStdString());
        const CliRun r =
            run(QStringList{"calibrate", "--sim", "4", "--sequence", "C", "--adjust", "--guard-band"} + c.mpe);
        EXPECT_EQ(r.status, c.status) << r.err.toStdString();
        EXPECT_EQ(r.err.count(QStringLiteral("no point can conform")), c.warned ? 1 : 0) << r.err.toStdString();
        EXPECT_TRUE(r.out.contains(QLatin1String(c.verdict))) << r.out.toStdString();
        EXPECT_TRUE(r.out.contains(QStringLiteral("* the least sequence C may state (DKD-R 6-1)")))
            << r.out.toStdString();
    }
}

// The exit status tells the verdict (as left when adjusted, else as found) under the permissible error given.
TEST_F(CliCalibrateTest, ExitStatusTellsTheVerdictOrAUsageError) {
    struct Case {
        QStringList arguments;
        int status;
        const char *said;  // on stdout, or on stderr for a usage error
    };
    const Case cases[] = {
        {{"calibrate", "--sim", "4", "--sequence", "quick"},
         ExitStatus::NotConforming,
         "Verdict: as found does not conform"},
        // 2 % of 16 bar is 320 mbar: the gauge's 50 to 114 mbar are within it.
        {{"calibrate", "--sim", "4", "--sequence", "quick", "--mpe", "2"},
         ExitStatus::Done,
         "Verdict: as found conforms"},
        {{"calibrate", "--sim", "4", "--sequence", "D"},
         ExitStatus::Usage,
         "--sequence takes A, B, C or quick, not \"D\""},
        {{"calibrate", "--sim", "4", "--mpe", "0"}, ExitStatus::Usage, "--mpe takes a percentage of the span above 0"},
        // Only the simulated gauge has a permissible error of its own.
        {{"calibrate", "--device", "/nonexistent/tty", "--standard", "any"},
         ExitStatus::Usage,
         "name the gauge's maximum permissible error with --mpe PERCENT"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.arguments.join(QChar(' ')).toStdString());
        const CliRun r = run(c.arguments);
        EXPECT_EQ(r.status, c.status) << r.err.toStdString();
        EXPECT_TRUE((c.status == ExitStatus::Usage ? r.err : r.out).contains(QString::fromUtf8(c.said)))
            << r.out.toStdString() << r.err.toStdString();
        if (c.status != ExitStatus::Usage) {
            EXPECT_TRUE(r.out.contains(QStringLiteral("Calibration recorded: "))) << r.out.toStdString();
        }
    }
}

// Ctrl+C after the second point: the calibration stops there and stays open in the records with both points.
TEST_F(CliCalibrateTest, CtrlCStopsWithThePointsTakenKeptInTheOpenCalibration) {
    int points = 0;
    const CliRun r = run({"calibrate", "--sim", "4", "--sequence", "C"}, [&](const QString &line) {
        if (line.startsWith(QStringLiteral("as found")) && ++points == 2) {
            stop->request();
        }
    });
    EXPECT_EQ(r.status, ExitStatus::Interrupted);
    EXPECT_EQ(points, 2);
    static const QRegularExpression kKept(
        QStringLiteral("Calibration stopped: the 2 points taken are kept in the open calibration (\\S+)"));
    const QRegularExpressionMatch kept = kKept.match(r.err);
    ASSERT_TRUE(kept.hasMatch()) << r.err.toStdString();

    QString problem;
    const std::optional<RecordsLocation> location = parseRecordsLocation(database, problem);
    ASSERT_TRUE(location) << problem.toStdString();
    CalibrationRecords records(*location);
    const std::optional<CalibrationRecord> recorded = records.calibration(kept.captured(1), problem);
    ASSERT_TRUE(recorded) << problem.toStdString();
    EXPECT_EQ(recorded->state, CalibrationState::Open);
    EXPECT_EQ(recorded->progress.asFound.size(), 2U);
}

// The standards are listed with those past due marked; a calibration with one past due or short of the gauge's
// 0 to 16 bar is refused before it begins, unless an override gives the reason, which is recorded with it.
TEST_F(CliCalibrateTest, AStandardPastDueOrShortOfTheRangeServesOnlyWithTheReasonRecorded) {
    const QDate today = QDate::currentDate();
    const QString current = addStandard(QStringLiteral("1"), QStringLiteral("0:20"), today.addYears(1));
    const QString pastDue = addStandard(QStringLiteral("2"), QStringLiteral("0:20"), today.addDays(-1));
    const QString short10 = addStandard(QStringLiteral("3"), QStringLiteral("0:10"), today.addYears(1));
    const CliRun list = run({"standards"});
    ASSERT_EQ(list.status, ExitStatus::Done) << list.err.toStdString();
    for (const auto &[id, marked] : {std::pair{current, false}, std::pair{pastDue, true}, std::pair{short10, false}}) {
        const QString line = list.out.section(id, 1, 1).section(QChar('\n'), 0, 0);
        EXPECT_FALSE(line.isEmpty()) << list.out.toStdString();
        EXPECT_EQ(line.endsWith(QStringLiteral("PAST DUE")), marked) << line.toStdString();
    }

    struct Case {
        QString standard;
        QString overrideReason;
        int status;
        const char *said;  // on stderr when refused
    };
    const Case cases[] = {
        {pastDue, QString(), ExitStatus::InputRefused, "was due for calibration on"},
        {short10, QString(), ExitStatus::InputRefused, "covers 0 to 10 bar, not the calibration's 0 to 16 bar"},
        {pastDue, QStringLiteral("compared with the works standard today"), ExitStatus::NotConforming, ""},
        {current, QString(), ExitStatus::NotConforming, ""},
    };
    for (const Case &c : cases) {
        QStringList arguments{"calibrate", "--sim", "4", "--sequence", "quick", "--json", "--standard", c.standard};
        if (!c.overrideReason.isEmpty()) {
            arguments << "--override" << c.overrideReason;
        }
        SCOPED_TRACE(arguments.join(QChar(' ')).toStdString());
        const CliRun r = run(arguments);
        EXPECT_EQ(r.status, c.status) << r.err.toStdString();
        if (c.status == ExitStatus::InputRefused) {
            EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.said))) << r.err.toStdString();
            EXPECT_TRUE(r.out.isEmpty()) << "nothing calibrated: " << r.out.toStdString();
            continue;
        }
        const QJsonObject document = QJsonDocument::fromJson(r.out.toUtf8()).object();
        const std::optional<CalibrationRecord> calibration = recorded(document["id"].toString());
        ASSERT_TRUE(calibration);
        ASSERT_EQ(calibration->standards.size(), 1U);
        const UsedStandard &used = calibration->standards.front();
        EXPECT_EQ(used.standard.id, c.standard);
        EXPECT_EQ(used.overridden, !c.overrideReason.isEmpty());
        EXPECT_EQ(used.overrideReason, c.overrideReason);
        // The standard's uncertainty is the reference's in the budget: U_ref / k.
        EXPECT_NEAR(document["phases"][0]["points"][1]["u"]["reference"].toDouble(), 0.002 / 2, 1e-9);
    }
}

// The ambient conditions entered and what the gauge held before and after are recorded with the calibration.
TEST_F(CliCalibrateTest, AmbientConditionsAndTheSnapshotsBeforeAndAfterAreRecorded) {
    const CliRun r = run(
        {"calibrate", "--sim", "4", "--sequence", "quick", "--adjust", "--json", "--ambient", "t=20.5,rh=45,p=1.013"});
    ASSERT_EQ(r.status, ExitStatus::Done) << r.err.toStdString();
    const std::optional<CalibrationRecord> calibration =
        recorded(QJsonDocument::fromJson(r.out.toUtf8()).object()["id"].toString());
    ASSERT_TRUE(calibration);
    EXPECT_EQ(calibration->start.ambient.temperature, std::optional<double>(20.5));
    EXPECT_EQ(calibration->start.ambient.humidity, std::optional<double>(45.0));
    EXPECT_EQ(calibration->start.ambient.pressure, std::optional<double>(1.013));
    ASSERT_TRUE(calibration->start.before);
    ASSERT_TRUE(calibration->after);
    EXPECT_FALSE(calibration->start.before->memory.empty());
    EXPECT_FALSE(calibration->start.before->tarnText.isEmpty());
    EXPECT_EQ(calibration->after->memory, calibration->start.before->memory) << "the adjust changes no configuration";
}

// A calibration stopped after two points goes on from them with --resume, as it began, and is closed with every
// point; one given up with --abandon is closed as abandoned, and neither goes on again.
TEST_F(CliCalibrateTest, ResumeGoesOnFromThePointsKeptAndAbandonGivesUp) {
    const auto stoppedAfterTwoPoints = [&] {
        int points = 0;
        const CliRun r = run({"calibrate", "--sim", "4", "--sequence", "C", "--mpe", "2"}, [&](const QString &line) {
            if (line.startsWith(QStringLiteral("as found")) && ++points == 2) {
                stop->request();
            }
        });
        EXPECT_EQ(r.status, ExitStatus::Interrupted);
        stop = std::make_unique<StopSignal>();
        return keptCalibration(r.err);
    };
    const QString resumed = stoppedAfterTwoPoints();
    ASSERT_FALSE(resumed.isEmpty());
    // The setup is the record's: a usage error to give it again.
    EXPECT_EQ(run({"calibrate", "--sim", "4", "--resume", resumed, "--sequence", "quick"}).status, ExitStatus::Usage);
    const CliRun r = run({"calibrate", "--sim", "4", "--resume", resumed, "--json"});
    ASSERT_EQ(r.status, ExitStatus::Done) << r.err.toStdString();
    const QJsonObject document = QJsonDocument::fromJson(r.out.toUtf8()).object();
    EXPECT_EQ(document["id"].toString(), resumed);
    EXPECT_EQ(document["sequence"].toString(), QStringLiteral("C"));
    std::optional<CalibrationRecord> calibration = recorded(resumed);
    ASSERT_TRUE(calibration);
    EXPECT_EQ(calibration->state, CalibrationState::Closed);
    const std::vector<PlanStep> plan = planOf(sequenceC());
    EXPECT_EQ(calibration->progress.asFound.size(),
              static_cast<std::size_t>(std::count_if(
                  plan.begin(), plan.end(), [](const PlanStep &step) { return step.kind != PlanStepKind::PreLoad; })));

    const QString abandoned = stoppedAfterTwoPoints();
    const CliRun abandon = run({"calibrate", "--sim", "4", "--abandon", abandoned});
    EXPECT_EQ(abandon.status, ExitStatus::Done) << abandon.err.toStdString();
    calibration = recorded(abandoned);
    ASSERT_TRUE(calibration);
    EXPECT_EQ(calibration->state, CalibrationState::Abandoned);
    EXPECT_EQ(calibration->progress.asFound.size(), 2U);
    for (const QString &id : {resumed, abandoned}) {
        EXPECT_EQ(run({"calibrate", "--sim", "4", "--resume", id}).status, ExitStatus::InputRefused);
        EXPECT_EQ(run({"calibrate", "--sim", "4", "--abandon", id}).status, ExitStatus::InputRefused);
    }
}

// The values of a reference file are the points' references in their order; a damaged file is refused, naming its
// line, before any port is opened (status 4, not 2 for the port that does not exist).
TEST_F(CliCalibrateTest, AReferenceFileGivesTheReferencesInOrderAndADamagedOneIsRefusedFirst) {
    const QString values =
        writeFile(QStringLiteral("values.txt"), "# quick check, 0 to 16 bar\n0.01\n\n8.02\n16.03\n0.04\n");
    const CliRun r = run({"calibrate", "--sim", "4", "--sequence", "quick", "--json", "--reference-file", values});
    ASSERT_EQ(r.status, ExitStatus::NotConforming) << r.err.toStdString();
    const QJsonArray points = QJsonDocument::fromJson(r.out.toUtf8()).object()["phases"][0]["points"].toArray();
    ASSERT_EQ(points.size(), 3);
    const double expected[] = {0.01, 8.02, 16.03};
    for (qsizetype i = 0; i < points.size(); ++i) {
        EXPECT_EQ(points[i]["references"]["M1"].toDouble(), expected[i]);
    }

    struct Case {
        QByteArray text;
        const char *said;
    };
    const Case cases[] = {
        {"0\n# a comment\n\n8,5\n", "line 4, \"8,5\", is no value in bar."},
        {"# nothing but a comment\n\n", "it holds no value in bar."},
    };
    for (const Case &c : cases) {
        const QString damaged = writeFile(QStringLiteral("damaged.txt"), c.text);
        const CliRun refused = run({"calibrate", "--device", "/nonexistent/tty", "--standard", "any", "--mpe", "1",
                                    "--reference-file", damaged});
        EXPECT_EQ(refused.status, ExitStatus::InputRefused) << refused.err.toStdString();
        EXPECT_TRUE(refused.err.contains(damaged + QStringLiteral(": ") + QString::fromUtf8(c.said)))
            << refused.err.toStdString();
    }

    // A file for another sequence, with a value more or less than the quick check takes, is refused unused.
    for (const QByteArray &text : {QByteArray("0\n8\n16\n0\n4\n"), QByteArray("0\n8\n16\n")}) {
        const QString other = writeFile(QStringLiteral("other.txt"), text);
        const CliRun refused = run({"calibrate", "--sim", "4", "--sequence", "quick", "--reference-file", other});
        EXPECT_EQ(refused.status, ExitStatus::InputRefused) << refused.err.toStdString();
        EXPECT_TRUE(refused.err.contains(
            QStringLiteral("holds %1 reference values; the calibration takes 4").arg(text.count('\n'))))
            << refused.err.toStdString();
        EXPECT_TRUE(refused.out.isEmpty()) << refused.out.toStdString();
    }
}

// presvik-cli on a gauge of a pty standing on a bench: the operator is asked to set the first pressure; Ctrl+C there
// stops with status 130, the end of standard input with status 4 and says so; the calibration stays open and named,
// and it can be given up.
TEST_F(CliCalibrateTest, OnAPortTheOperatorIsAskedAndEndOfInputOrCtrlCStopsWithTheCalibrationOpen) {
    QTemporaryDir runtime;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    PtyGaugeProcess gauge{QStringLiteral(PRESVIK_GAUGE_PATH)};
    gauge.process().setProcessEnvironment(environment);
    ASSERT_TRUE(gauge.start({"--type", "4", "--bench", "calibration", "--bench-lag", "0", "--errors", "adjust"}));
    const QString standard = addStandard(QStringLiteral("1"), QStringLiteral("0:20"), QDate::currentDate().addYears(1));
    const QString values = writeFile(QStringLiteral("values.txt"), "0\n8\n16\n0\n");

    for (const bool ctrlC : {false, true}) {
        SCOPED_TRACE(ctrlC ? "Ctrl+C" : "end of input");
        QProcess cli;
        cli.setReadChannel(QProcess::StandardError);
        cli.start(QStringLiteral(PRESVIK_CLI_PATH),
                  {"calibrate", "--device", QString::fromStdString(gauge.path()), "--standard", standard,
                   "--reference-file", values, "--sequence", "quick", "--mpe", "1", "--records", database});
        ASSERT_TRUE(cli.waitForStarted(10000));
        QByteArray err;
        while (!err.contains("\n") && cli.waitForReadyRead(10000)) {
            err += cli.readAllStandardError();
        }
        EXPECT_EQ(err, "Set 0.000 bar, then press Enter\n");
        if (ctrlC) {
            ASSERT_EQ(::kill(static_cast<pid_t>(cli.processId()), SIGINT), 0);
        } else {
            cli.closeWriteChannel();
        }
        ASSERT_TRUE(cli.waitForFinished(10000));
        err += cli.readAllStandardError();
        EXPECT_EQ(cli.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(cli.exitCode(), ctrlC ? ExitStatus::Interrupted : ExitStatus::InputRefused) << err.toStdString();
        EXPECT_EQ(err.contains("Calibration stopped: standard input ended; "), !ctrlC) << err.toStdString();
        const QString id = keptCalibration(QString::fromUtf8(err));
        ASSERT_FALSE(id.isEmpty()) << err.toStdString();
        const std::optional<CalibrationRecord> calibration = recorded(id);
        ASSERT_TRUE(calibration);
        EXPECT_EQ(calibration->state, CalibrationState::Open);
        EXPECT_EQ(calibration->standards.front().standard.id, standard);
        EXPECT_EQ(run({"calibrate", "--abandon", id}).status, ExitStatus::Done);
    }
}

// A reference file whose value cannot be the pressure of its point (the adjust's full scale filed as 1600 for 16.00)
// is refused before anything is sent to change the gauge: nothing is recorded and nothing printed.
TEST_F(CliCalibrateTest, AReferenceFileWithAValueFarOffItsPointIsRefusedBeforeAnythingIsWritten) {
    const QString values = writeFile(QStringLiteral("values.txt"), "0\n8\n16\n0\n0\n1600\n0\n8\n16\n0\n");
    const CliRun r = run({"calibrate", "--sim", "4", "--sequence", "quick", "--adjust", "--reference-file", values});
    EXPECT_EQ(r.status, ExitStatus::InputRefused) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(values + QStringLiteral(", value 6: The reference value 1600.0000 bar is 1584.0000 bar "
                                                       "off the pressure 16.0000 bar")))
        << r.err.toStdString();
    EXPECT_TRUE(r.out.isEmpty()) << r.out.toStdString();
}

// On a compound range (device type 3, -1 to 25 bar) the zero is measured at 0 bar and the points reach full vacuum.
TEST_F(CliCalibrateTest, ACompoundRangeIsZeroedAtZeroBar) {
    const CliRun r = run({"calibrate", "--sim", "3", "--sequence", "C", "--mpe", "1", "--json"});
    ASSERT_TRUE(r.status == ExitStatus::Done || r.status == ExitStatus::NotConforming) << r.err.toStdString();
    const QJsonArray points = QJsonDocument::fromJson(r.out.toUtf8()).object()["phases"][0]["points"].toArray();
    ASSERT_EQ(points.size(), 5);
    EXPECT_EQ(points[0]["nominal"].toDouble(), -1.0);
    EXPECT_EQ(points[4]["nominal"].toDouble(), 25.0);
    const std::optional<CalibrationRecord> calibration =
        recorded(QJsonDocument::fromJson(r.out.toUtf8()).object()["id"].toString());
    ASSERT_TRUE(calibration);
    EXPECT_EQ(calibration->start.setup.sequence.version, QStringLiteral("C.1c"));
    int zeroReadings = 0;
    for (const TakenPoint &p : calibration->progress.asFound) {
        zeroReadings += p.nominal == 0.0 ? 1 : 0;
    }
    EXPECT_EQ(zeroReadings, 2);  // the start and the end of the cycle, vented
}

// An open calibration whose adjust began is given up on its gauge: the gauge gets back the factors it held before
// the calibration, written and read back, and the line says what it holds. Without the gauge's port it is refused
// unless forced.
TEST_F(CliCalibrateTest, AbandonOnTheGaugeGivesItBackItsFactors) {
    QTemporaryDir runtime;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    PtyGaugeProcess gauge{QStringLiteral(PRESVIK_GAUGE_PATH)};
    gauge.process().setProcessEnvironment(environment);
    ASSERT_TRUE(gauge.start({"--type", QString::number(calibration_samples::kDeviceType), "--serial",
                             QString::number(calibration_samples::kSerial)}));
    const QString standard = addStandard(QStringLiteral("1"), QStringLiteral("0:20"), QDate::currentDate().addYears(1));
    const std::optional<QString> id = killedInTheAdjust(standard);
    ASSERT_TRUE(id);

    const CliRun refused = run({"calibrate", "--abandon", *id});
    EXPECT_EQ(refused.status, ExitStatus::InputRefused);
    EXPECT_TRUE(refused.err.contains(QStringLiteral("began an adjust: name the gauge's port")))
        << refused.err.toStdString();
    EXPECT_EQ(recorded(*id)->state, CalibrationState::Open);

    const QString device = QString::fromStdString(gauge.path());
    const CliRun abandoned = run({"calibrate", "--device", device, "--abandon", *id, "--no-backup"});
    EXPECT_EQ(abandoned.status, ExitStatus::Done) << abandoned.err.toStdString();
    EXPECT_TRUE(
        abandoned.out.contains(QStringLiteral("the gauge holds zero 0.01 bar, gain 1.001 again, the factors "
                                              "it held before the calibration (written back and read back)")))
        << abandoned.out.toStdString();
    EXPECT_EQ(recorded(*id)->state, CalibrationState::Abandoned);
    const CliRun info = run({"info", "--device", device, "--json"});
    ASSERT_EQ(info.status, ExitStatus::Done) << info.err.toStdString();
    EXPECT_TRUE(info.out.contains(QStringLiteral("1.001"))) << info.out.toStdString();
}

// A resume checks all it is given before it writes to the gauge: with a damaged reference file the gauge left at
// factory settings by an adjust keeps them; with a sound one it first gets back the factors it held, said on a line.
TEST_F(CliCalibrateTest, AResumeWritesBackOnlyOnceAllIsChecked) {
    QTemporaryDir runtime;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    PtyGaugeProcess gauge{QStringLiteral(PRESVIK_GAUGE_PATH)};
    gauge.process().setProcessEnvironment(environment);
    ASSERT_TRUE(gauge.start({"--type", QString::number(calibration_samples::kDeviceType), "--serial",
                             QString::number(calibration_samples::kSerial)}));
    const QString standard = addStandard(QStringLiteral("1"), QStringLiteral("0:20"), QDate::currentDate().addYears(1));
    const std::optional<QString> id = killedInTheAdjust(standard);
    ASSERT_TRUE(id);
    const QString device = QString::fromStdString(gauge.path());
    const auto holdsGain = [&](const char *gain) {
        const CliRun info = run({"info", "--device", device, "--json"});
        return info.status == ExitStatus::Done && info.out.contains(QStringLiteral("\"adjustGain\": ") + gain);
    };
    ASSERT_TRUE(holdsGain("1,")) << run({"info", "--device", device, "--json"}).out.toStdString();

    const QString damaged = writeFile(QStringLiteral("damaged.txt"), "0\neight\n");
    const CliRun refused =
        run({"calibrate", "--device", device, "--resume", *id, "--reference-file", damaged, "--no-backup"});
    EXPECT_EQ(refused.status, ExitStatus::InputRefused) << refused.err.toStdString();
    EXPECT_TRUE(holdsGain("1,")) << "nothing was written";

    // A sound one: the write-back, then the operator is asked for the first pressure (here input ends at once).
    QByteArray values;
    for (const double bar : pointPressures(calibration_samples::startOf({standard}).setup)) {
        values += QByteArray::number(bar) + '\n';
    }
    const QString sound = writeFile(QStringLiteral("sound.txt"), values);
    const CliRun resumed =
        run({"calibrate", "--device", device, "--resume", *id, "--reference-file", sound, "--no-backup"});
    EXPECT_TRUE(
        resumed.err.contains(QStringLiteral("The gauge held zero 0 bar, gain 1: the gauge holds zero 0.01 bar, "
                                            "gain 1.001 again")))
        << resumed.err.toStdString();
    EXPECT_TRUE(holdsGain("1.001,"));
}

}  // namespace

// presvik-cli calibrate on the built-in simulated gauge and reference, in the simulator's time.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <cmath>
#include <functional>

#include "calibration/calibration_plan.h"
#include "cli/cli_run.h"
#include "cli/exit_status.h"
#include "gauge/number_format.h"
#include "records/calibration_records.h"
#include "sim/gauge_errors.h"

namespace {

struct CliRun {
    int status = -1;
    QString out;
    QString err;
};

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
        CliRun r;
        CliOutput output(
            [&](const QByteArray &b) {
                r.out += QString::fromUtf8(b);
                if (onOutput) {
                    onOutput(QString::fromUtf8(b));
                }
            },
            [&](const QByteArray &b) { r.err += QString::fromUtf8(b); });
        r.status = runCli(arguments, output, stop, settingsFile);
        return r;
    }

    QTemporaryDir dir;
    std::filesystem::path settingsFile;
    QString database;
    StopSignal stop;
};

// The simulated gauge errs as gaugeNeedingAdjust: shown = true * (1 + gain) + zero.
double simulatedDeviation(double pressure) {
    return gaugeNeedingAdjust().zero + gaugeNeedingAdjust().gain * pressure;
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
    // As found, the deviations are the simulated errors within the computed U.
    for (const QJsonValue &p : phases[0]["points"].toArray()) {
        SCOPED_TRACE(p["nominal"].toDouble());
        EXPECT_NEAR(p["deviation"].toDouble(), simulatedDeviation(p["reference"].toDouble()), p["U"].toDouble());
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
            stop.request();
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

}  // namespace

// What presvik-cli prints for a person to read: info, the ports table, adjust and a dry run, with numbers that look
// alike in every command.
#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <cmath>
#include <memory>

#include "buslink/device_data_map.h"
#include "cli/cli_output.h"
#include "cli/cli_run.h"
#include "configfile/ini_file.h"
#include "gauge/number_format.h"
#include "tests/support/pty_gauge_thread.h"

namespace {

struct LeakTimeCase {
    float seconds;
    const char *text;
};

class LeakTimeTextTest : public ::testing::TestWithParam<LeakTimeCase> {};

TEST_P(LeakTimeTextTest, IsHoursMinutesSecondsCutToWholeSeconds) {
    EXPECT_EQ(leakTimeText(GetParam().seconds).toStdString(), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(Table, LeakTimeTextTest,
                         ::testing::Values(LeakTimeCase{0.0F, "0:00:00"}, LeakTimeCase{59.9F, "0:00:59"},
                                           LeakTimeCase{3725.0F, "1:02:05"}, LeakTimeCase{64800.0F, "18:00:00"},
                                           LeakTimeCase{360000.0F, "100:00:00"}, LeakTimeCase{NAN, "---"},
                                           LeakTimeCase{-1.0F, "---"}, LeakTimeCase{INFINITY, "---"}));

struct CliRun {
    int status = -1;
    QString out;
    QString err;
};

class CliOutputTest : public ::testing::Test {
protected:
    CliOutputTest() : settingsFile(dir.filePath(QStringLiteral("TarnKonfig.ini")).toStdString()) {
        setDecimalSeparator(QChar('.'));  // the texts below are those of a point locale
    }

    // Maps COM port `port` to a device path in the settings file.
    void mapPort(int port, const std::string &path) {
        IniFile ini = IniFile::load(settingsFile).value_or(IniFile());
        ini.writeString("Ports", "COM" + std::to_string(port), path);
        EXPECT_TRUE(ini.save(settingsFile));
    }

    // Serves a gauge on a pty as COM port `port`.
    PtyGaugeThread &addGauge(int port, GaugeModel model) {
        gauges_.push_back(std::make_unique<PtyGaugeThread>(std::move(model)));
        EXPECT_TRUE(gauges_.back()->start());
        mapPort(port, gauges_.back()->path());
        return *gauges_.back();
    }

    CliRun run(const QStringList &arguments) {
        CliRun r;
        CliOutput output([&](const QByteArray &b) { r.out += QString::fromUtf8(b); },
                         [&](const QByteArray &b) { r.err += QString::fromUtf8(b); });
        r.status = runCli(arguments, output, stop, settingsFile);
        return r;
    }

    QTemporaryDir dir;
    std::filesystem::path settingsFile;
    StopSignal stop;

private:
    std::vector<std::unique_ptr<PtyGaugeThread>> gauges_;
};

// The leak time and the stop time the gauge holds, as H:MM:SS; the stop time costs one request, on the leak-test
// gauge only.
TEST_F(CliOutputTest, InfoShowsTheLeakTimesAsHoursMinutesSeconds) {
    GaugeModel leak = gaugePreset(8);
    leak.channels[Channel::LeakTime].value = 3725.0F;
    leak.indexes[ConfigIndex::LeakStopTime] = {0x0E, 0x10, 0, 0, 0};  // 3600 s
    PtyGaugeThread &leakGauge = addGauge(3, leak);
    PtyGaugeThread &otherGauge = addGauge(4, gaugePreset(4));
    const CliRun text = run({"info", "--port", "3"});
    ASSERT_EQ(text.status, 0) << text.err.toStdString();
    EXPECT_TRUE(text.out.contains(QStringLiteral("Leak time   1:02:05\nStop time   1:00:00\n")))
        << text.out.toStdString();
    const CliRun json = run({"info", "--port", "3", "--json"});
    EXPECT_TRUE(json.out.contains(QStringLiteral("\"leakStopSeconds\": 3600"))) << json.out.toStdString();
    EXPECT_EQ(run({"info", "--port", "4"}).status, 0);
    leakGauge.stop();
    otherGauge.stop();
    const auto stopTimeRequests = [](const SimulatedGauge &gauge) {
        return std::count_if(gauge.traffic().begin(), gauge.traffic().end(), [](const TrafficEntry &e) {
            return e.request.size() > 2 && e.request[1] == BusFunction::ReadConfiguration &&
                   e.request[2] == ConfigIndex::LeakStopTime;
        });
    };
    EXPECT_EQ(stopTimeRequests(leakGauge.gauge), 2);  // one for each run of info
    EXPECT_EQ(stopTimeRequests(otherGauge.gauge), 0);
}

// What adjust says it wrote is what info then shows.
TEST_F(CliOutputTest, AdjustPrintsZeroAndGainAsInfoShowsThem) {
    addGauge(3, gaugePreset(4));
    const CliRun adjust = run({"adjust", "--port", "3", "--no-backup", "--zero-actual", "0.1", "--fs-actual", "10.2",
                               "--zero-target", "0", "--fs-target", "10"});
    ASSERT_EQ(adjust.status, 0) << adjust.err.toStdString();
    EXPECT_EQ(adjust.out, QStringLiteral("Zero -0.09901 bar, gain 0.99010: written and verified.\n"));
    const CliRun info = run({"info", "--port", "3"});
    EXPECT_TRUE(info.out.contains(QStringLiteral("Zero        -0.09901 bar\nGain        0.99010\n")))
        << info.out.toStdString();
}

// The columns of the ports table start at the same place on every line, whatever the COM number.
TEST_F(CliOutputTest, PortsTableLinesUpItsColumns) {
    for (const int port : {3, 10, 42}) {
        const QString device = dir.filePath(QStringLiteral("device%1").arg(port));
        QFile(device).open(QIODevice::WriteOnly);
        mapPort(port, device.toStdString());
    }
    const CliRun r = run({"ports"});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    static const QRegularExpression kColumn(QStringLiteral("\\S+( \\S+)*"));  // columns part at two blanks
    std::vector<std::vector<qsizetype>> starts;
    for (const QString &line : r.out.split(QChar('\n'), Qt::SkipEmptyParts)) {
        std::vector<qsizetype> columns;
        for (const QRegularExpressionMatch &m : kColumn.globalMatch(line)) {
            columns.push_back(m.capturedStart());
        }
        starts.push_back(columns);
    }
    ASSERT_GE(starts.size(), 3U) << r.out.toStdString();
    for (const std::vector<qsizetype> &columns : starts) {
        EXPECT_EQ(columns, starts.front()) << r.out.toStdString();
    }
    EXPECT_TRUE(r.out.contains(QStringLiteral("COM3 ")) && r.out.contains(QStringLiteral("COM10 ")) &&
                r.out.contains(QStringLiteral("COM42 ")));
}

TEST_F(CliOutputTest, DryRunEndsSayingNothingWasWritten) {
    const QString file = dir.filePath(QStringLiteral("type4.Tarn"));
    ASSERT_EQ(run({"read-config", "--sim", "4", "-o", file}).status, 0);
    const CliRun r = run({"write-config", "--sim", "4", file, "--dry-run"});
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.endsWith(QStringLiteral("\nNothing was written.\n"))) << r.out.toStdString();
}

}  // namespace

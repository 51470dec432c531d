// presvik-gauge processes standing on one shared bench, and the bench command that drives it.
#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <optional>
#include <string>

#include "buslink/bus_link.h"
#include "buslink/device_data_map.h"
#include "sim/built_in_bench.h"
#include "sim/pty_gauge_process.h"
#include "sim/shared_bench.h"
#include "sim/virtual_clock.h"

namespace {

// The environment of every process of a test: benches in a runtime directory of the test's own.
QProcessEnvironment benchEnvironment(const QTemporaryDir &runtime) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    return environment;
}

struct Outcome {
    int status = -1;
    QByteArray out;
    QByteArray err;
};

Outcome runGauge(const QProcessEnvironment &environment, const QStringList &arguments) {
    QProcess p;
    p.setProcessEnvironment(environment);
    p.start(QStringLiteral(PRESVIK_GAUGE_PATH), arguments);
    Outcome outcome;
    if (p.waitForFinished(30000) && p.exitStatus() == QProcess::NormalExit) {
        outcome.status = p.exitCode();
    }
    outcome.out = p.readAllStandardOutput();
    outcome.err = p.readAllStandardError();
    return outcome;
}

// A gauge process on a bench, read over its pty.
struct GaugeOnItsPty {
    GaugeOnItsPty(const QProcessEnvironment &environment, const QStringList &arguments) {
        process.process().setProcessEnvironment(environment);
        started = process.start(arguments) && bus.OpenComPort(1, 200, 9600) == 0;
    }

    std::optional<float> p1() {
        float value = 0;
        std::uint8_t status = 0;
        if (bus.BusF73(kDeviceBusAddress, Channel::P1, value, status) != 0 || status != 0) {
            return std::nullopt;
        }
        return value;
    }

    PtyGaugeProcess process{QStringLiteral(PRESVIK_GAUGE_PATH)};
    VirtualClock clock;  // the settle wait after open; the reads take real time
    BusLink bus{clock, [this](int) { return std::optional<std::string>(process.path()); }};
    bool started = false;
};

// The number of the line of bench show's output that begins with key, without its unit.
std::optional<double> shownNumber(const QByteArray &out, const QByteArray &key) {
    for (const QByteArray &line : out.split('\n')) {
        if (line.startsWith(key)) {
            bool ok = false;
            const double value = line.mid(key.size()).split(' ').value(0).toDouble(&ok);
            return ok ? std::optional<double>(value) : std::nullopt;
        }
    }
    return std::nullopt;
}

TEST(BenchProcesses, TwoGaugesFollowTheSetPointOfTheirBenchUntilTheyEnd) {
    QTemporaryDir runtime;
    const QProcessEnvironment environment = benchEnvironment(runtime);
    {
        // A bench whose gauges have ended: the next gauge starts it afresh with its own lag.
        GaugeOnItsPty slow(environment, {"--type", "4", "--bench", "rig", "--bench-lag", "1000"});
        ASSERT_TRUE(slow.started);
    }
    {
        GaugeOnItsPty gauge(environment, {"--type", "4", "--bench", "rig", "--bench-lag", "0"});
        GaugeOnItsPty reference(environment,
                                {"--type", "4", "--bench", "rig", "--bench-lag", "5", "--errors", "reference"});
        ASSERT_TRUE(gauge.started && reference.started);
        // Tolerances from the errors: a good gauge's few thousandths, a reference's tenth of that; and the bench's
        // ripple, 0.0002 bar standard deviation, whose draw never goes beyond 6.8 of it.
        constexpr double kRipple = 6.8 * 0.0002;
        constexpr double kGauge = 0.003 + kRipple;
        constexpr double kReference = 0.0003 + kRipple;
        const std::optional<float> before = gauge.p1();
        ASSERT_TRUE(before);
        EXPECT_NEAR(*before, 0.0, kGauge);

        // Without a lag the pressure is there at the next reading.
        const Outcome set = runGauge(environment, {"bench", "rig", "set", "4.0"});
        EXPECT_EQ(set.status, 0) << set.err.toStdString();
        const std::optional<float> gaugeP1 = gauge.p1();
        const std::optional<float> referenceP1 = reference.p1();
        ASSERT_TRUE(gaugeP1 && referenceP1);
        EXPECT_NEAR(*gaugeP1, 4.0, kGauge);
        EXPECT_NEAR(*referenceP1, 4.0, kReference);

        std::int32_t serial = 0;
        EXPECT_EQ(reference.bus.BusF69(kDeviceBusAddress, serial), 0);
        EXPECT_EQ(serial, referencePreset(4).serialNumber);

        const Outcome show = runGauge(environment, {"bench", "rig", "show"});
        EXPECT_EQ(show.status, 0) << show.err.toStdString();
        EXPECT_TRUE(show.out.contains("set-point: 4 bar\n")) << show.out.toStdString();
        EXPECT_TRUE(show.out.contains("source: open\n")) << show.out.toStdString();
        const std::optional<double> pressure = shownNumber(show.out, "pressure: ");
        ASSERT_TRUE(pressure) << show.out.toStdString();
        EXPECT_NEAR(*pressure, 4.0, kRipple);

        // The reference came to a bench the gauge stood on: it kept the gauge's lag, and said so.
        reference.process.process().terminate();
        ASSERT_TRUE(reference.process.process().waitForFinished(5000));
        EXPECT_TRUE(reference.process.process().readAllStandardError().contains(
            "presvik-gauge: other gauges stand on the bench rig: it keeps its lag of 0 s, not --bench-lag 5\n"));
    }
    const Outcome ended = runGauge(environment, {"bench", "rig", "set", "1"});
    EXPECT_EQ(ended.status, 1);
    EXPECT_TRUE(ended.err.contains("the simulated bench rig has no gauges")) << ended.err.toStdString();
    const Outcome unknown = runGauge(environment, {"bench", "nobody", "show"});
    EXPECT_EQ(unknown.status, 1);
    EXPECT_TRUE(unknown.err.contains("no simulated bench named nobody; start one with presvik-gauge --type N --bench"))
        << unknown.err.toStdString();
}

TEST(BenchProcesses, RefusesWrongUsageWithStatus2) {
    QTemporaryDir runtime;
    const QProcessEnvironment environment = benchEnvironment(runtime);
    struct Case {
        QStringList arguments;
        const char *says;
    };
    const Case cases[] = {
        {{"bench", "a/b", "show"}, "a bench name has only letters, digits, _ and -"},
        {{"bench", "rig", "set", "four"}, "'four' is not a number"},
        {{"bench", "rig", "set", "20000"}, "a set-point is -1 (vacuum) to 10000 bar"},
        {{"bench", "rig", "leak", "-1"}, "a leak is 0 or more bar per minute"},
        {{"bench", "rig", "pump"}, "unknown bench command 'pump'"},
        {{"bench", "rig", "show", "now"}, "bench show takes nothing more"},
        {{"--type", "4", "--errors", "good"}, "--errors needs --bench"},
        {{"--type", "4", "--bench", "rig", "--errors", "zero=abc"}, "'abc' for zero is not a number"},
        {{"--type", "4", "--bench", "rig", "--bench-lag", "-1"}, "--bench-lag must be 0 or more seconds"},
        {{"--type", "4", "--serial", "12x"}, "--serial must be a whole number"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        const Outcome outcome = runGauge(environment, c.arguments);
        EXPECT_EQ(outcome.status, 2);
        EXPECT_TRUE(outcome.err.contains(c.says)) << outcome.err.toStdString();
    }
}

}  // namespace

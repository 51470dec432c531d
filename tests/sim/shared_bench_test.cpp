#include "sim/shared_bench.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <clocale>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <limits>
#include <memory>
#include <sstream>
#include <string>

namespace {

constexpr std::int64_t kStart = 1'000'000;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInfinity = std::numeric_limits<double>::infinity();

// Benches in a runtime directory of the test's own, as two gauge processes would see them.
class SharedBenchTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(runtime.isValid());
        hadRuntime = qEnvironmentVariableIsSet("XDG_RUNTIME_DIR");
        savedRuntime = qgetenv("XDG_RUNTIME_DIR");
        qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
    }
    void TearDown() override {
        if (hadRuntime) {
            qputenv("XDG_RUNTIME_DIR", savedRuntime);
        } else {
            qunsetenv("XDG_RUNTIME_DIR");
        }
    }

    std::unique_ptr<SharedBench> join(const std::string &name, std::int64_t ms, double lagS = 0.0) {
        PressureBenchSettings settings;
        settings.timeConstantS = lagS;
        std::string error;
        std::unique_ptr<SharedBench> bench = SharedBench::join(name, settings, ms, &error, problems);
        EXPECT_TRUE(bench) << error;
        return bench;
    }

    static void writeBenchFile(const std::string &name, const std::string &text) {
        std::ofstream(benchDirectory() + "/" + name, std::ios::trunc) << text;
    }

    static std::string benchFileText(const std::string &name) {
        std::ifstream in(benchDirectory() + "/" + name);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }

    QTemporaryDir runtime;
    bool hadRuntime = false;
    QByteArray savedRuntime;
    std::ostringstream problems;
};

TEST_F(SharedBenchTest, TwoGaugesOfOneNameSeeOneSetPointAndOnePressure) {
    const std::unique_ptr<SharedBench> first = join("line-3", kStart, 2.0);
    // The second joins the bench as it stands: the lag stays the first one's.
    const std::unique_ptr<SharedBench> second = join("line-3", kStart, 10.0);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->lagS(), 2.0);
    EXPECT_EQ(second->lagS(), 2.0);
    std::string error;
    ASSERT_TRUE(setBenchSetPoint("line-3", kStart, 4.0 / 3.0, &error)) << error;

    const BenchReading early = first->readAt(kStart + 2000);
    EXPECT_NEAR(early.truePressure, 4.0 / 3.0 * (1.0 - std::exp(-1.0)), 1e-9);
    EXPECT_EQ(second->readAt(kStart + 2000).truePressure, early.truePressure);
    EXPECT_NEAR(second->readAt(kStart + 60000).truePressure, 4.0 / 3.0, 1e-9);

    const std::optional<BenchStatus> status = showBench("line-3", kStart + 60000, &error);
    ASSERT_TRUE(status) << error;
    EXPECT_EQ(status->setPoint, 4.0 / 3.0);  // the file keeps numbers exactly
    EXPECT_TRUE(status->sourceOpen);
    EXPECT_EQ(status->truePressure, first->readAt(kStart + 60000).truePressure);
    EXPECT_EQ(status->temperatureC, 20.0);
}

TEST_F(SharedBenchTest, ClosedSourceLeaksAtTheSetRateDownToAmbient) {
    const std::unique_ptr<SharedBench> gauge = join("leaky", kStart);
    ASSERT_TRUE(gauge);
    std::string error;
    ASSERT_TRUE(setBenchSetPoint("leaky", kStart, 6.0, &error)) << error;
    ASSERT_TRUE(closeBenchWithLeak("leaky", kStart + 1000, 1.5, &error)) << error;

    EXPECT_NEAR(gauge->readAt(kStart + 61000).truePressure, 4.5, 1e-9);
    EXPECT_NEAR(gauge->readAt(kStart + 121000).truePressure, 3.0, 1e-9);
    EXPECT_EQ(gauge->readAt(kStart + 600000).truePressure, 0.0);
    const std::optional<BenchStatus> status = showBench("leaky", kStart + 600000, &error);
    ASSERT_TRUE(status) << error;
    EXPECT_FALSE(status->sourceOpen);
    EXPECT_EQ(status->leakBarPerMin, 1.5);
    EXPECT_EQ(status->setPoint, 6.0);
}

// The file outlives a restart of the machine, whose clock then begins again far below the stored time.
TEST_F(SharedBenchTest, StoredTimeStillToComeDoesNotFreezeTheBench) {
    constexpr std::int64_t kBeforeRestart = 36'000'000;
    const std::unique_ptr<SharedBench> gauge = join("after-restart", kBeforeRestart, 1.0);
    ASSERT_TRUE(gauge);
    std::string error;
    ASSERT_TRUE(setBenchSetPoint("after-restart", kBeforeRestart, 4.0, &error)) << error;

    EXPECT_EQ(gauge->readAt(5000).truePressure, 0.0);
    EXPECT_NEAR(gauge->readAt(25000).truePressure, 4.0, 1e-6);
}

// A process reads the clock, then waits for the lock while another takes its turn a little later: its turn finds
// the bench ahead of its time and takes it as it stands, so that no stretch of time is run twice.
TEST_F(SharedBenchTest, TurnBehindAnotherTakesTheBenchAsItStands) {
    const std::unique_ptr<SharedBench> gauge = join("contended", kStart, 10.0);
    ASSERT_TRUE(gauge);
    std::string error;
    ASSERT_TRUE(setBenchSetPoint("contended", kStart, 4.0, &error)) << error;
    const double afterTenSeconds = 4.0 * (1.0 - std::exp(-1.0));
    ASSERT_NEAR(gauge->readAt(kStart + 10000).truePressure, afterTenSeconds, 1e-9);

    EXPECT_NEAR(gauge->readAt(kStart + 9000).truePressure, afterTenSeconds, 1e-9);
    const std::optional<BenchStatus> status = showBench("contended", kStart + 9500, &error);
    ASSERT_TRUE(status) << error;
    EXPECT_NEAR(status->truePressure, afterTenSeconds, 1e-9);
    EXPECT_NEAR(gauge->readAt(kStart + 20000).truePressure, 4.0 * (1.0 - std::exp(-2.0)), 1e-9);
}

// A bench nobody stands on is started afresh by the gauge that comes to it, with its settings, even from a file
// that was damaged; a bench others stand on keeps its own.
TEST_F(SharedBenchTest, GaugeComingToABenchNobodyStandsOnStartsItAfresh) {
    std::string error;
    {
        const std::unique_ptr<SharedBench> earlier = join("restarted", kStart, 100.0);
        ASSERT_TRUE(setBenchSetPoint("restarted", kStart, 4.0, &error)) << error;
        ASSERT_TRUE(closeBenchWithLeak("restarted", kStart + 50000, 1.0, &error)) << error;
    }
    const std::unique_ptr<SharedBench> gauge = join("restarted", kStart + 60000, 0.5);
    ASSERT_TRUE(gauge);
    EXPECT_EQ(gauge->lagS(), 0.5);
    std::optional<BenchStatus> status = showBench("restarted", kStart + 60000, &error);
    ASSERT_TRUE(status) << error;
    EXPECT_EQ(status->setPoint, 0.0);
    EXPECT_TRUE(status->sourceOpen);
    EXPECT_EQ(status->leakBarPerMin, 0.0);
    EXPECT_EQ(status->truePressure, 0.0);
    ASSERT_TRUE(setBenchSetPoint("restarted", kStart + 60000, 2.0, &error)) << error;
    EXPECT_NEAR(gauge->readAt(kStart + 60500).truePressure, 2.0 * (1.0 - std::exp(-1.0)), 1e-9);

    const std::unique_ptr<SharedBench> beside = join("restarted", kStart + 61000, 7.0);
    ASSERT_TRUE(beside);
    EXPECT_EQ(beside->lagS(), 0.5);

    writeBenchFile("broken", "presvik-bench 1\nset_point_bar=9\n");
    const std::unique_ptr<SharedBench> repairing = join("broken", kStart, 1.0);
    ASSERT_TRUE(repairing);
    status = showBench("broken", kStart, &error);
    ASSERT_TRUE(status) << error;
    EXPECT_EQ(status->setPoint, 0.0);
}

// Qt processes take the user's locale, whose decimal separator may be a comma: the file keeps a point.
TEST_F(SharedBenchTest, KeepsNumbersExactlyUnderADecimalCommaLocale) {
    const std::string saved = std::setlocale(LC_NUMERIC, nullptr);
    if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8") == nullptr) {
        GTEST_SKIP() << "no de_DE.UTF-8 locale on this machine";
    }
    const std::unique_ptr<SharedBench> gauge = join("comma", kStart, 1.5);
    std::string error;
    const bool set = setBenchSetPoint("comma", kStart, 4.0 / 3.0, &error);
    const std::optional<BenchStatus> status = showBench("comma", kStart + 1000, &error);
    const std::string text = benchFileText("comma");
    std::setlocale(LC_NUMERIC, saved.c_str());

    ASSERT_TRUE(gauge && set && status) << error;
    EXPECT_EQ(status->setPoint, 4.0 / 3.0);
    EXPECT_NE(text.find("\ntime_constant_s=1.5\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\nset_point_bar=1.3333333333333333\n"), std::string::npos) << text;
}

// A write that fails half way, here for want of room (the file size limit stands in for a full disk), leaves the
// bench as it was before the turn.
TEST_F(SharedBenchTest, TurnThatCannotWriteLeavesTheBenchAsItWas) {
    const std::unique_ptr<SharedBench> gauge = join("full", kStart);
    ASSERT_TRUE(gauge);
    std::string error;
    ASSERT_TRUE(setBenchSetPoint("full", kStart, 2.0, &error)) << error;
    const std::string before = benchFileText("full");

    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit small = saved;
    small.rlim_cur = before.size();
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    const bool limited = ::setrlimit(RLIMIT_FSIZE, &small) == 0;
    const bool set = setBenchSetPoint("full", kStart, 4.0 / 3.0, &error);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);

    ASSERT_TRUE(limited);
    EXPECT_FALSE(set);
    EXPECT_NE(error.find("cannot write the bench file"), std::string::npos) << error;
    EXPECT_EQ(benchFileText("full"), before);
    const std::optional<BenchStatus> status = showBench("full", kStart + 1000, &error);
    ASSERT_TRUE(status) << error;
    EXPECT_EQ(status->setPoint, 2.0);
}

TEST_F(SharedBenchTest, RefusesUnknownAndEndedBenchesWithTheirNames) {
    std::string error;
    EXPECT_FALSE(showBench("nobody", kStart, &error));
    EXPECT_EQ(error, "no simulated bench named nobody; start one with presvik-gauge --type N --bench nobody");

    join("gone", kStart).reset();
    EXPECT_FALSE(setBenchSetPoint("gone", kStart, 1.0, &error));
    EXPECT_EQ(error, "the simulated bench gone has no gauges: its presvik-gauge processes have ended");
    EXPECT_FALSE(showBench("gone", kStart, &error));
    EXPECT_NE(error.find("has no gauges"), std::string::npos);
}

TEST_F(SharedBenchTest, RefusesBadNamesAndValuesBeforeTouchingAnyFile) {
    const std::string tooLong(65, 'a');
    for (const std::string name : {"", "a/b", "..", "../escape", "a b", "caf\xc3\xa9", "line.3", tooLong.c_str()}) {
        SCOPED_TRACE("name '" + name + "'");
        std::string error;
        EXPECT_TRUE(benchNameProblem(name));
        EXPECT_FALSE(showBench(name, kStart, &error));
        EXPECT_NE(error.find("a bench name has"), std::string::npos) << error;
        EXPECT_FALSE(SharedBench::join(name, {}, kStart, &error, problems));
        EXPECT_NE(error.find("a bench name has"), std::string::npos) << error;
    }
    EXPECT_FALSE(benchNameProblem(std::string(64, 'Z')));
    EXPECT_FALSE(benchNameProblem("Line_3-b"));
    EXPECT_FALSE(QFile::exists(runtime.filePath("escape")));

    const std::unique_ptr<SharedBench> gauge = join("values", kStart);
    std::string error;
    for (const double bar : {-1.01, 10000.5, kNaN, kInfinity}) {
        EXPECT_FALSE(setBenchSetPoint("values", kStart, bar, &error)) << bar;
        EXPECT_NE(error.find("a set-point is -1 (vacuum) to 10000 bar"), std::string::npos) << error;
    }
    for (const double barPerMin : {-0.1, kNaN, kInfinity}) {
        EXPECT_FALSE(closeBenchWithLeak("values", kStart, barPerMin, &error)) << barPerMin;
        EXPECT_NE(error.find("a leak is 0 or more bar per minute"), std::string::npos) << error;
    }
    EXPECT_TRUE(setBenchSetPoint("values", kStart, -1.0, &error)) << error;
    EXPECT_TRUE(setBenchSetPoint("values", kStart, 10000.0, &error)) << error;
    EXPECT_TRUE(closeBenchWithLeak("values", kStart, 0.0, &error)) << error;
}

TEST_F(SharedBenchTest, NamesTheDamagedFileAndWhatIsWrong) {
    const std::unique_ptr<SharedBench> gauge = join("damaged", kStart);
    ASSERT_TRUE(gauge);
    const std::string path = benchDirectory() + "/damaged";
    std::ifstream in(path);
    const std::string good((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto replaced = [&good](const std::string &from, const std::string &to) {
        std::string text = good;
        return text.replace(text.find(from), from.size(), to);
    };
    struct Case {
        std::string text;
        std::string reason;
    };
    const Case cases[] = {
        {"", "it does not begin with the line 'presvik-bench 1'"},
        {replaced("presvik-bench 1", "presvik-bench 2"), "it does not begin with the line 'presvik-bench 1'"},
        {replaced("set_point_bar=0", "set_point_bar=abc"), "'abc' for set_point_bar is not a number"},
        {replaced("set_point_bar=0", "set_point_bar=nan"), "'nan' for set_point_bar is not a number"},
        {replaced("source=open", "source=ajar"), "'ajar' for source is neither open nor closed"},
        {replaced("now_ms=", "later_ms="), "no now_ms"},
        {replaced("time_constant_s=0", "time_constant_s=-1"), "time_constant_s is negative"},
        {replaced("start_ms=1000000", "start_ms=-1"), "start_ms is negative"},
        {replaced("now_ms=1000000", "now_ms=-9223372036854775808"), "now_ms is negative"},
        {replaced("start_ms=1000000", "start_ms=9223372036854775807"), "start_ms is later than now_ms"},
        {replaced("direction=rising", "direction rising"), "line 13 is not key=value"},
        {good + "colour=blue\n", "unknown key 'colour'"},
        {good + "ripple_bar=0\n", "'ripple_bar' is given twice"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.reason);
        writeBenchFile("damaged", c.text);
        std::string error;
        EXPECT_FALSE(showBench("damaged", kStart, &error));
        EXPECT_EQ(error, "the bench file " + path + " is damaged: " + c.reason);
    }
}

// A gauge never fails on its bench: it answers its last good reading and says once what went wrong.
TEST_F(SharedBenchTest, GaugeKeepsItsLastReadingWhenTheFileBreaks) {
    const std::unique_ptr<SharedBench> gauge = join("fragile", kStart);
    ASSERT_TRUE(gauge);
    std::string error;
    ASSERT_TRUE(setBenchSetPoint("fragile", kStart, 2.5, &error)) << error;
    ASSERT_EQ(gauge->readAt(kStart + 1000).truePressure, 2.5);

    writeBenchFile("fragile", "presvik-bench 1\nset_point_bar=9\n");
    EXPECT_EQ(gauge->readAt(kStart + 2000).truePressure, 2.5);
    EXPECT_EQ(gauge->readAt(kStart + 3000).truePressure, 2.5);
    const std::string said = problems.str();
    EXPECT_NE(said.find(benchDirectory() + "/fragile is damaged"), std::string::npos) << said;
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;

    ASSERT_EQ(std::remove((benchDirectory() + "/fragile").c_str()), 0);
    EXPECT_EQ(gauge->readAt(kStart + 4000).truePressure, 2.5);
    EXPECT_NE(problems.str().find("cannot open the bench file"), std::string::npos) << problems.str();
}

// Under /tmp anyone could have made the directory first: it must be the user's own and closed to others.
TEST_F(SharedBenchTest, RefusesADirectoryOthersCouldReach) {
    const QString benches = runtime.filePath("presvik-benches");
    const QString elsewhere = runtime.filePath("elsewhere");
    ASSERT_TRUE(QDir().mkdir(elsewhere));
    ASSERT_EQ(::chmod(elsewhere.toLocal8Bit().constData(), 0700), 0);
    ASSERT_TRUE(QFile::link(elsewhere, benches));
    std::string error;
    EXPECT_FALSE(SharedBench::join("here", {}, kStart, &error, problems));
    EXPECT_NE(error.find("is a symbolic link"), std::string::npos) << error;
    EXPECT_FALSE(QFile::exists(elsewhere + "/here"));

    ASSERT_TRUE(QFile::remove(benches));
    ASSERT_TRUE(QDir().mkdir(benches));
    ASSERT_EQ(::chmod(benches.toLocal8Bit().constData(), 0755), 0);
    EXPECT_FALSE(SharedBench::join("here", {}, kStart, &error, problems));
    EXPECT_NE(error.find("is open to other users (mode 755)"), std::string::npos) << error;
    EXPECT_FALSE(showBench("here", kStart, &error));
    EXPECT_NE(error.find("is open to other users"), std::string::npos) << error;

    ASSERT_EQ(::chmod(benches.toLocal8Bit().constData(), 0700), 0);
    EXPECT_TRUE(join("here", kStart));
}

}  // namespace

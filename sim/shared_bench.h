#pragma once

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "sim/bench.h"
#include "sim/pressure_bench.h"

// A pressure bench shared by the simulator processes of one user on one machine. The bench named NAME is the
// text file NAME in benchDirectory(); each turn of a process (a reading, a command) holds the exclusive lock on
// NAME.lock, reads the bench, moves it on to the turn's time and writes it back whole: written aside and renamed
// over NAME, so that a process killed or a disk full mid-write leaves the bench as it was. A gauge process holds
// a shared lock on NAME.members for its whole life, so that the bench's end can be told even after a crash.

// Milliseconds of the clock the processes of one machine share (CLOCK_MONOTONIC): the times of the turns.
std::int64_t steadyClockMs();

// $XDG_RUNTIME_DIR/presvik-benches, else /tmp/presvik-benches-<uid>.
std::string benchDirectory();

// Why a bench cannot have this name (1 to 64 of A-Z, a-z, 0-9, _ and -); nullopt for a good one.
std::optional<std::string> benchNameProblem(std::string_view name);
// Why a source cannot be set toward this pressure (bar, -1 to 10000); nullopt for a good one.
std::optional<std::string> setPointProblem(double bar);
// Why a leak cannot be this fast (bar per minute, not negative); nullopt for a good one.
std::optional<std::string> leakProblem(double barPerMinute);

class SharedBench : public Bench {
public:
    // Stands this process on the bench until the object ends: when no gauge process stands on it, starts it
    // afresh with these settings (whatever its file held), else joins it as it stands. nullptr with the reason
    // when the name, the directory or the bench file is not usable. Later problems with the file are written once
    // to problems.
    static std::unique_ptr<SharedBench> join(const std::string &name, const PressureBenchSettings &settings,
                                             std::int64_t ms, std::string *error, std::ostream &problems);
    ~SharedBench() override;
    SharedBench(const SharedBench &) = delete;
    SharedBench &operator=(const SharedBench &) = delete;

    // When the bench file cannot be read, the last good reading again: a gauge keeps answering.
    BenchReading readAt(std::int64_t ms) override;

    // The time constant of the bench's source (seconds) when this process joined it: a bench others stood on
    // keeps its own.
    double lagS() const { return lagS_; }

private:
    SharedBench(std::string path, int membersFd, double lagS, std::ostream &problems);

    std::string path_;
    int membersFd_;
    double lagS_;
    std::ostream &problems_;
    BenchReading lastGood_;
    std::string reported_;
};

// What a bench shows at one moment.
struct BenchStatus {
    double setPoint = 0.0;
    bool sourceOpen = true;
    double leakBarPerMin = 0.0;
    double truePressure = 0.0;
    double temperatureC = 0.0;
};

// Driving a bench that gauge processes stand on, at the time ms of steadyClockMs(). Each refuses, with the
// reason, a bad name or value, an unknown bench, a bench whose gauge processes have ended and a damaged file.
std::optional<BenchStatus> showBench(const std::string &name, std::int64_t ms, std::string *error);
// Opens the source toward bar.
bool setBenchSetPoint(const std::string &name, std::int64_t ms, double bar, std::string *error);
// Closes the source: the pressure then returns toward 0 at this rate.
bool closeBenchWithLeak(const std::string &name, std::int64_t ms, double barPerMinute, std::string *error);

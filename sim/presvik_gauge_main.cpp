// presvik-gauge: serves a simulated gauge on a pseudo terminal until terminated, alone with its fixed values or
// standing on a pressure bench shared with other presvik-gauge processes; and drives such a bench.
// Usage: presvik-gauge --type N [--link PATH] [--pace] [--faults FILE] [--log FILE] [--serial N]
//                      [--bench NAME [--errors MODEL] [--bench-lag SECONDS]] | --help | --version
//        presvik-gauge bench NAME set BAR | leak BAR_PER_MIN | show
// The first line of output is the device path of the pty.

#include <unistd.h>

#include <charconv>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <limits>
#include <memory>
#include <optional>
#include <sstream>
#include <string>

#include "sim/built_in_bench.h"
#include "sim/gauge_errors.h"
#include "sim/gauge_model.h"
#include "sim/gauge_on_bench.h"
#include "sim/pty_gauge_server.h"
#include "sim/shared_bench.h"
#include "sim/simulated_gauge.h"

namespace {

volatile std::sig_atomic_t stopRequested = 0;

void requestStop(int) {
    stopRequested = 1;
}

void printUsage(std::ostream &out) {
    out << "usage: presvik-gauge --type N [--link PATH] [--pace] [--faults FILE] [--log FILE]\n"
        << "  --type N       device type 1 to 12\n"
        << "  --link PATH    make PATH a symbolic link to the pty\n"
        << "  --pace         send echo and answer bytes at 9600 baud\n"
        << "  --faults FILE  fault rules, one per line:\n"
        << "                 <silence|noecho|flipbit|exception|short|delay|late|forget> [function=N] [item=N] [at=N]\n"
        << "                 [code=N] [bytes=N] [ms=N]\n"
        << "  --log FILE     append one line per exchange\n"
        << "  -h, --help     this help\n"
        << "  --version      the program's version\n"
        << "\n"
        << "The gauge on a pressure bench shared with other presvik-gauge processes:\n"
        << "  presvik-gauge --type N ... [--serial N] [--bench NAME [--errors MODEL] [--bench-lag SECONDS]]\n"
        << "  --serial N     the gauge's serial number (default: that of the type)\n"
        << "  --bench NAME   stand on the bench NAME (1 to 64 of A-Z a-z 0-9 _ -), starting it afresh when\n"
        << "                 no other gauge stands on it;\n"
        << "                 without it the gauge shows fixed values\n"
        << "  --errors MODEL how the gauge errs on the bench (default good):\n"
        << "                 good       a gauge in order\n"
        << "                 adjust     a gauge needing adjustment (zero 0.05 bar, gain 0.4 %)\n"
        << "                 reference  a reference standard, with its own serial number\n"
        << "                 or name=value pairs, e.g. zero=0.05,gain=0.004 (zero, gain, nonlinearity,\n"
        << "                 hysteresis, noise, resolution, tempco; those not given are 0)\n"
        << "  --bench-lag SECONDS\n"
        << "                 time constant of the pressure source when this gauge starts the bench (default 3)\n"
        << "\n"
        << "Driving a bench:\n"
        << "  presvik-gauge bench NAME set BAR           open the source toward BAR (-1 to 10000)\n"
        << "  presvik-gauge bench NAME leak BAR_PER_MIN  close the source; the pressure falls toward 0 at that rate\n"
        << "  presvik-gauge bench NAME show              set-point, source, leak, pressure and temperature\n"
        << "Benches live in $XDG_RUNTIME_DIR/presvik-benches (else /tmp/presvik-benches-<uid>).\n"
        << "Exit status of bench: 0 done, 1 no such bench, its gauges have ended or its file is damaged,\n"
        << "2 wrong usage.\n";
}

int usage(const std::string &problem) {
    std::cerr << "presvik-gauge: " << problem << "\n";
    printUsage(std::cerr);
    return 2;
}

std::optional<double> numberFrom(const std::string &text) {
    double value = 0.0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc{} || end != text.data() + text.size() || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

// presvik-gauge bench NAME set BAR | leak BAR_PER_MIN | show
int benchCommand(int argc, char **argv) {
    if (argc < 4) {
        return usage("bench needs a name and one of set BAR, leak BAR_PER_MIN, show");
    }
    const std::string name = argv[2];
    const std::string command = argv[3];
    if (const std::optional<std::string> problem = benchNameProblem(name)) {
        return usage(*problem);
    }
    const bool takesValue = command == "set" || command == "leak";
    if (!takesValue && command != "show") {
        return usage("unknown bench command '" + command + "'; it is set, leak or show");
    }
    if (argc != (takesValue ? 5 : 4)) {
        return usage(takesValue ? "bench " + command + " takes one number" : "bench show takes nothing more");
    }
    std::string error;
    if (command == "show") {
        const std::optional<BenchStatus> status = showBench(name, steadyClockMs(), &error);
        if (!status) {
            std::cerr << "presvik-gauge: " << error << "\n";
            return 1;
        }
        std::cout << "bench: " << name << "\n"
                  << "set-point: " << status->setPoint << " bar\n"
                  << "source: " << (status->sourceOpen ? "open" : "closed") << "\n"
                  << "leak: " << status->leakBarPerMin << " bar/min\n"
                  << "pressure: " << status->truePressure << " bar\n"
                  << "temperature: " << status->temperatureC << " °C\n";
        return 0;
    }
    const std::optional<double> value = numberFrom(argv[4]);
    if (!value) {
        return usage("'" + std::string(argv[4]) + "' is not a number");
    }
    const std::optional<std::string> problem = command == "set" ? setPointProblem(*value) : leakProblem(*value);
    if (problem) {
        return usage(*problem);
    }
    const bool done = command == "set" ? setBenchSetPoint(name, steadyClockMs(), *value, &error)
                                       : closeBenchWithLeak(name, steadyClockMs(), *value, &error);
    if (!done) {
        std::cerr << "presvik-gauge: " << error << "\n";
        return 1;
    }
    return 0;
}

// The errors of a gauge on a bench: a named model or name=value pairs.
std::optional<GaugeErrors> errorsFrom(const std::string &model, std::string *error) {
    if (model == "good") {
        return goodGauge();
    }
    if (model == "adjust") {
        return gaugeNeedingAdjust();
    }
    if (model == "reference") {
        return referenceErrors();
    }
    return GaugeErrors::parse(model, error);
}

std::optional<std::int32_t> serialFrom(const std::string &text) {
    std::int32_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc{} || end != text.data() + text.size() || value < 0) {
        return std::nullopt;
    }
    return value;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc > 1 && std::string(argv[1]) == "bench") {
        return benchCommand(argc, argv);
    }
    int type = 0;
    bool pace = false;
    std::string link;
    std::string faultsPath;
    std::string logPath;
    std::string benchName;
    std::optional<std::string> errorModel;
    std::optional<std::string> benchLag;
    std::optional<std::string> serialText;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--help" || arg == "-h") {
            printUsage(std::cout);
            return 0;
        }
        if (arg == "--version") {
            std::cout << "presvik-gauge " PRESVIK_VERSION "\n";
            return 0;
        }
        if (arg == "--pace") {
            pace = true;
        } else if (arg == "--type" && hasValue) {
            type = std::atoi(argv[++i]);
        } else if (arg == "--link" && hasValue) {
            link = argv[++i];
        } else if (arg == "--faults" && hasValue) {
            faultsPath = argv[++i];
        } else if (arg == "--log" && hasValue) {
            logPath = argv[++i];
        } else if (arg == "--bench" && hasValue) {
            benchName = argv[++i];
        } else if (arg == "--errors" && hasValue) {
            errorModel = argv[++i];
        } else if (arg == "--bench-lag" && hasValue) {
            benchLag = argv[++i];
        } else if (arg == "--serial" && hasValue) {
            serialText = argv[++i];
        } else {
            return usage("unexpected argument '" + arg + "'");
        }
    }
    if (type < kFirstDeviceType || type > kLastDeviceType) {
        return usage("--type must be 1 to 12");
    }
    const bool onBench = !benchName.empty();
    if (onBench) {
        if (const std::optional<std::string> problem = benchNameProblem(benchName)) {
            return usage(*problem);
        }
    }
    if (!onBench && (errorModel || benchLag)) {
        return usage(std::string(errorModel ? "--errors" : "--bench-lag") + " needs --bench");
    }
    std::string errorsProblem;
    const std::optional<GaugeErrors> errors = errorsFrom(errorModel.value_or("good"), &errorsProblem);
    if (!errors) {
        return usage("bad --errors '" + *errorModel + "': " + errorsProblem);
    }
    PressureBenchSettings benchSettings = builtInBenchSettings();
    if (benchLag) {
        const std::optional<double> seconds = numberFrom(*benchLag);
        if (!seconds || *seconds < 0.0) {
            return usage("--bench-lag must be 0 or more seconds, not '" + *benchLag + "'");
        }
        benchSettings.timeConstantS = *seconds;
    }
    GaugeModel model = errorModel == "reference" ? referencePreset(type) : gaugePreset(type);
    if (serialText) {
        const std::optional<std::int32_t> serial = serialFrom(*serialText);
        if (!serial) {
            return usage("--serial must be a whole number from 0 to " +
                         std::to_string(std::numeric_limits<std::int32_t>::max()) + ", not '" + *serialText + "'");
        }
        model.serialNumber = *serial;
    }

    SimulatedGauge gauge(model);
    gauge.setKeepTraffic(false);  // the log file keeps the history
    if (!faultsPath.empty()) {
        std::ifstream in(faultsPath);
        std::stringstream text;
        text << in.rdbuf();
        std::string error;
        const auto rules = parseFaultRules(text.str(), &error);
        if (!in || !rules) {
            return usage("bad fault file " + faultsPath + (error.empty() ? "" : ": " + error));
        }
        for (const FaultRule &rule : *rules) {
            gauge.addFault(rule);
        }
    }
    std::FILE *log = nullptr;
    if (!logPath.empty() && (log = std::fopen(logPath.c_str(), "a")) == nullptr) {
        return usage("cannot open log file " + logPath);
    }
    std::unique_ptr<SharedBench> bench;
    std::unique_ptr<GaugeOnBench> gaugeOnBench;
    if (onBench) {
        std::string error;
        bench = SharedBench::join(benchName, benchSettings, steadyClockMs(), &error, std::cerr);
        if (!bench) {
            std::cerr << "presvik-gauge: " << error << "\n";
            return 1;
        }
        if (benchLag && bench->lagS() != benchSettings.timeConstantS) {
            std::cerr << "presvik-gauge: other gauges stand on the bench " << benchName << ": it keeps its lag of "
                      << bench->lagS() << " s, not --bench-lag " << *benchLag << "\n";
        }
        // The serial number seeds the gauge's noise: two gauges on one bench do not scatter alike.
        gaugeOnBench = std::make_unique<GaugeOnBench>(*bench, steadyClockMs, *errors, type,
                                                      static_cast<std::uint32_t>(model.serialNumber));
        gauge.setMeasurementSource(gaugeOnBench.get());
    }

    PtyGaugeServer server(gauge, pace, log);
    std::string error;
    if (!server.start(&error)) {
        std::cerr << "presvik-gauge: " << error << "\n";
        return 1;
    }
    if (!link.empty()) {
        ::unlink(link.c_str());
        if (::symlink(server.devicePath().c_str(), link.c_str()) != 0) {
            std::cerr << "presvik-gauge: cannot create link " << link << "\n";
            return 1;
        }
    }
    std::signal(SIGTERM, requestStop);
    std::signal(SIGINT, requestStop);
    std::cout << server.devicePath() << std::endl;

    server.run(stopRequested);

    if (!link.empty()) {
        ::unlink(link.c_str());
    }
    if (log != nullptr) {
        std::fclose(log);
    }
    return 0;
}

// presvik-gauge: serves a simulated gauge on a pseudo terminal until terminated.
// Usage: presvik-gauge --type N [--link PATH] [--pace] [--faults FILE] [--log FILE] | --help | --version
// The first line of output is the device path of the pty.

#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "sim/gauge_model.h"
#include "sim/pty_gauge_server.h"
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
        << "  --version      the program's version\n";
}

int usage(const std::string &problem) {
    std::cerr << "presvik-gauge: " << problem << "\n";
    printUsage(std::cerr);
    return 2;
}

}  // namespace

int main(int argc, char **argv) {
    int type = 0;
    bool pace = false;
    std::string link;
    std::string faultsPath;
    std::string logPath;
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
        } else {
            return usage("unexpected argument '" + arg + "'");
        }
    }
    if (type < kFirstDeviceType || type > kLastDeviceType) {
        return usage("--type must be 1 to 12");
    }

    SimulatedGauge gauge(gaugePreset(type));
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

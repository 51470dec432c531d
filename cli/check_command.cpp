// check: the connection check of the core, port by port.
#include "cli/check_command.h"

#include <algorithm>

#include "buslink/event_loop_clock.h"
#include "cli/exit_status.h"
#include "cli/gauge_target.h"
#include "gauge/connection_check.h"
#include "ports/linux_port_catalog.h"
#include "sim/built_in_lines.h"

namespace {

// The verdict is the last finding: a gauge that answers, a bus that failed, or a port that was never reached.
int statusOf(const std::vector<ConnectionFinding> &findings) {
    switch (findings.back().kind) {
        case ConnectionFinding::Kind::Answered:
            return ExitStatus::Done;
        case ConnectionFinding::Kind::NoEcho:
        case ConnectionFinding::Kind::EchoOnly:
        case ConnectionFinding::Kind::BadAnswer:
        case ConnectionFinding::Kind::Refused:
            return ExitStatus::NoAnswer;
        default:
            return ExitStatus::PortNotOpened;
    }
}

}  // namespace

int runCheck(const CliOptions &options, CliOutput &out, const StopSignal &stop,
             const std::filesystem::path &settingsFile) {
    LinuxPortCatalog catalog(settingsFile);
    const std::vector<GaugeTarget> targets = resolveTargets(options, settingsFile);
    out.setLabelled(targets.size() > 1);
    int status = ExitStatus::Done;
    // One port after the other: the report of each stays together.
    for (const GaugeTarget &target : targets) {
        if (stop.requested()) {
            out.message(QStringLiteral("Interrupted: nothing was written"));
            return ExitStatus::Interrupted;
        }
        EventLoopClock clock;
        std::optional<BuiltInBench> simulated;
        if (target.simulatedType) {
            simulated.emplace(
                *target.simulatedType, [&clock] { return clock.nowMs(); }, benchModeFromEnvironment());
        }
        ConnectionCheckSetup setup{clock};
        setup.port = target.port;
        if (!target.byNumber) {
            setup.device = target.device;
        }
        setup.catalog = &catalog;
        setup.settingsFile = settingsFile;
        setup.bluetooth = options.bluetooth;
        setup.stop = &stop;
        setup.lineFactory = builtInLineFactory(simulated);
        const std::vector<ConnectionFinding> findings = checkConnection(setup);
        if (stop.requested()) {  // what the identification cut short says nothing of the connection
            out.message(QStringLiteral("Interrupted: nothing was written"));
            return ExitStatus::Interrupted;
        }
        for (const ConnectionFinding &f : findings) {
            out.line(target.label, f.text);
        }
        status = std::max(status, statusOf(findings));
    }
    return status;
}

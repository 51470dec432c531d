#include "cli/gauge_target.h"

#include "ports/linux_port_catalog.h"
#include "ports/settings_location.h"

std::vector<GaugeTarget> resolveTargets(const CliOptions &options, const std::filesystem::path &settingsFile) {
    if (options.simType) {
        return {GaugeTarget{QStringLiteral("sim"), 1, false, std::string(kSimulatedGaugePath), options.simType}};
    }
    if (!options.device.isEmpty()) {
        return {GaugeTarget{options.device, 1, false, options.device.toStdString(), std::nullopt}};
    }
    LinuxPortCatalog catalog(settingsFile);
    std::vector<GaugeTarget> targets;
    for (const int port : options.ports) {
        GaugeTarget t{QStringLiteral("COM%1").arg(port), port, true, devicePathOf(catalog, port), std::nullopt};
        if (t.device && isSimulatedPath(*t.device)) {
            t.simulatedType = simulatedGaugeType(settingsFile);
        }
        targets.push_back(std::move(t));
    }
    return targets;
}

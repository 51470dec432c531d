// Which records database a command uses.
#include "cli/records_choice.h"

#include "configfile/ini_file.h"

std::optional<RecordsLocation> recordsLocationOf(const CliOptions &options, const std::filesystem::path &settingsFile,
                                                 bool simulated, QString &problem) {
    if (!options.records.isEmpty()) {
        return parseRecordsLocation(options.records, problem);
    }
    if (simulated) {
        return parseRecordsLocation(simulatedRecordsPath(), problem);
    }
    const std::optional<IniFile> ini = IniFile::load(settingsFile);
    const QString configured = ini ? QString::fromStdString(ini->readString("Records", "Database", "")) : QString();
    if (configured.isEmpty()) {
        return parseRecordsLocation(defaultRecordsPath(), problem);
    }
    std::optional<RecordsLocation> location = parseRecordsLocation(configured, problem);
    if (!location) {
        problem =
            QStringLiteral("[Records] Database= of %1: %2").arg(QString::fromStdString(settingsFile.string()), problem);
    }
    return location;
}

// read-config and write-config: the display configuration between a gauge and a configuration file.
#include <QJsonArray>

#include "cli/exit_status.h"
#include "cli/gauge_job.h"
#include "configfile/ini_file.h"
#include "gauge/configuration_changes.h"
#include "gauge/display_memory.h"
#include "gauge/tarn_configuration.h"
#include "gauge/units_form.h"
#include "gauge/user_char_sets.h"

int GaugeJob::readConfig() {
    if (const int status = readDeviceInfo()) {
        return status;
    }
    const UnitConfigurationReading reading = session_->readUnitConfiguration(deviceType_);
    if (reading.error) {
        return failWith(ExitStatus::NoAnswer, *reading.error);
    }
    // The file the window's Save writes after a Read: lines of an existing file that are not ours stay.
    const TarnConfiguration c =
        tarnConfiguration(formOfReading(deviceType_, reading), deviceType_, alphabetOf(deviceType_).bytes);
    const QString fileName = perGaugeFileName(options_.outputFile, target_);
    const std::filesystem::path path = fileName.toStdString();
    std::optional<IniFile> ini = IniFile::loadForUpdate(path);
    if (!ini) {
        return fail(ExitStatus::InputRefused,
                    QStringLiteral("Cannot read the file %1: nothing was saved.").arg(fileName));
    }
    writeTarnConfiguration(*ini, c);
    if (!ini->save(path)) {
        return fail(ExitStatus::InputRefused, QStringLiteral("Cannot write the file %1").arg(fileName));
    }
    print(QStringLiteral("Saved the configuration of device type %1 to %2").arg(deviceType_).arg(fileName));
    return ExitStatus::Done;
}

int GaugeJob::writeConfig() {
    // The window's Read, then its Write (identification, then the configuration), then its Read again.
    if (const int status = readDeviceInfo()) {
        return status;
    }
    if (deviceType_ != input_.configurationType) {
        return fail(ExitStatus::InputRefused, QStringLiteral("Error: Device changed (the file is for device type %1, "
                                                             "the gauge is device type %2): nothing was written")
                                                  .arg(input_.configurationType)
                                                  .arg(deviceType_));
    }
    const bool restore = input_.heldDisplay.has_value();
    // A backup goes back to the gauge it was made of: checked after the reading and again right before the
    // write, which follows a new identification.
    const auto anotherGauge = [&](std::optional<std::int32_t> serial) {
        return restore && !options_.toAnotherGauge && (!input_.heldSerialNumber || input_.heldSerialNumber != serial);
    };
    const auto refuseAnotherGauge = [&](std::optional<std::int32_t> serial) {
        return fail(ExitStatus::InputRefused,
                    QStringLiteral("The backup is of %1; the gauge on the port has serial number %2: nothing was "
                                   "written (--to-another-gauge writes it anyway)")
                        .arg(input_.heldGauge, serial ? QString::number(*serial) : QStringLiteral("unknown")));
    };
    if (anotherGauge(info_.serialNumber)) {
        return refuseAnotherGauge(info_.serialNumber);
    }
    const UnitConfigurationReading before = session_->readUnitConfiguration(deviceType_);
    if (before.error) {
        return failWith(ExitStatus::NoAnswer, *before.error);
    }
    units_ = before;
    const GaugeMemory written = restore ? *input_.heldDisplay : displayMemoryOf(deviceType_, input_.configuration);
    const QStringList changes = describeMemoryChanges(deviceType_, before.memory, written);
    json_ = QJsonObject{
        {"gauge", target_.label}, {"deviceType", deviceType_}, {"changes", QJsonArray::fromStringList(changes)}};
    for (const QString &change : changes) {
        print(change);
    }
    if (changes.isEmpty()) {
        print(QStringLiteral("The gauge holds the configuration of the file."));
    }
    // The gauge holds the file only when it holds every byte the Write would send: equal words may hide other
    // bytes, which the Write sets. Then nothing is written, and no backup is kept.
    if (options_.dryRun || memoryDifferences(written, before.memory).isEmpty()) {
        print(QStringLiteral("Nothing was written."));
        return ExitStatus::Done;
    }

    if (const int status = identifyOnly()) {
        return status;
    }
    if (deviceType_ != input_.configurationType) {
        return fail(ExitStatus::InputRefused, QStringLiteral("Error: Device changed"));
    }
    if (restore && !options_.toAnotherGauge) {
        std::optional<GaugeError> error;
        const std::optional<std::int32_t> serial = session_->serialOnPort(error);
        if (!serial) {
            return failWith(ExitStatus::NoAnswer, *error);
        }
        if (anotherGauge(serial)) {
            return refuseAnotherGauge(serial);
        }
    }
    if (const std::optional<GaugeError> failure = session_->writeDisplayMemory(deviceType_, written)) {
        return failWith(ExitStatus::NoAnswer, *failure);
    }

    if (const int status = readDeviceInfo()) {
        return status;
    }
    const UnitConfigurationReading after = session_->readUnitConfiguration(deviceType_);
    if (after.error) {
        return failWith(ExitStatus::NoAnswer, *after.error);
    }
    // A backup is verified byte for byte; a configuration file as far as a reading shows what the Write sent.
    const QStringList differences = restore
                                        ? memoryDifferences(written, after.memory)
                                        : describeChanges(deviceType_, input_.configuration, heldConfiguration(after));
    if (!differences.isEmpty()) {
        for (const QString &d : differences) {
            out_.error(target_.label, QStringLiteral("verification: written -> read back: ") + d);
        }
        return ExitStatus::NotVerified;
    }
    print(QStringLiteral("Written and verified."));
    if (deviceType_ == 1 || deviceType_ == 2) {
        print(QStringLiteral("Make Power-On-Reset to activate the changes"));
    }
    return ExitStatus::Done;
}

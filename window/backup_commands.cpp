// Backups before every change, and comparing configurations: what the last readings of the gauge showed is
// kept before the first change of each kind in a run, and can be opened or written back.
#include <QFileInfo>
#include <QTabWidget>

#include "configfile/ini_file.h"
#include "gauge/configuration_changes.h"
#include "gauge/units_form.h"
#include "window/backups_window.h"
#include "window/tform1.h"

// Compares the kept readings with the form's present device type and identity. Once either of
// these changes, the readings no longer count, although they are not cleared. False also when
// nothing was read yet.
bool TForm1::lastReadIsIdentifiedGauge() const {
    return lastRead_ && lastRead_->deviceType == DeviceType && lastRead_->identity == lastIdentity_;
}

// A repeated reading of the same gauge must not lose the unit configuration read before, while
// another gauge must not inherit it. Two readings without a serial number compare equal and so
// pass as the same gauge if type and identity match.
void TForm1::noteDeviceInformation(const DeviceInformation &info) {
    const bool sameGauge = lastReadIsIdentifiedGauge() && lastRead_->information.serialNumber == info.serialNumber;
    if (sameGauge) {
        lastRead_->information = info;
    } else {
        // The empty last member drops the unit configuration of the gauge read before.
        lastRead_ = GaugeReadings{DeviceType, lastIdentity_, info, std::nullopt};
    }
}

// Needs noteDeviceInformation() to have run first for this gauge; otherwise the reading is
// dropped, because there is nothing it could belong to.
void TForm1::noteUnitConfiguration(const UnitConfigurationReading &reading) {
    if (lastReadIsIdentifiedGauge()) {
        lastRead_->units = reading;
    }
}

// Returns whether the write may go ahead. A display write is confirmed first, so a No leaves no
// backup file behind. After that, a missing or failed backup does not forbid the write but needs
// the user's explicit Yes.
bool TForm1::keepBackupBefore(const PendingChange &pending) {
    if (pending.change.item == BackupItem::Display && !confirmWrite(pending)) {
        return false;
    }
    QString why = pending.why;
    if (pending.backup) {
        const BackupWriteResult result = backupKeeper().keep(*pending.backup, pending.change.item);
        if (result.error.isEmpty()) {
            // A result with neither error nor path also lets the write go on; there is just no new
            // file to record.
            if (result.path) {
                // Recorded with the procedure's own event, after its exchanges.
                holdEvent(backupKeptEvent(*pending.backup, QString::fromStdString(result.path->string())));
            }
            return true;
        }
        // Replaces the reason why there was nothing to back up with the reason why keeping it
        // failed; the question below shows whichever applies.
        why = result.error;
    }
    return env_.host->askQuestion(
        QStringLiteral("No backup of the gauge could be kept: %1.\n\nWrite to the gauge anyway?").arg(why));
}

// An error from the declined step ends without a message; the others are shown. The step decides,
// not the wording of the message.
void TForm1::showFailure(const GaugeError &error) {
    if (error.step != QLatin1String(GaugeSession::kDeclinedStep)) {
        env_.host->showMessage(error.message);
    }
}

// Works on a form of its own, so the conversion cannot alter what the page shows. On nullopt,
// error holds the text for the user.
std::optional<UnitConfigurationWrite> TForm1::pageConfiguration(QString &error) {
    UnitsForm form = Units->form();
    return configurationToWrite(form, DeviceType, UserCharSet, error);
}

// With ShowChanges unticked this counts as a Yes without asking. Otherwise the question comes even
// when the gauge's contents are unknown or nothing would change, and the text says which case it
// is.
bool TForm1::confirmWrite(const PendingChange &pending) {
    if (!ShowChanges->isChecked()) {
        return true;
    }
    QString text;
    if (!pending.gauge.units) {
        text = QStringLiteral("What the gauge on the port holds now is unknown: %1.").arg(pending.why);
    } else {
        const QStringList changes =
            describeMemoryChanges(pending.gauge.deviceType, pending.gauge.units->memory, pending.change.written);
        text = changes.isEmpty() ? QStringLiteral("The page holds what the gauge holds: the Write changes nothing.")
                                 : QStringLiteral("The Write changes:\n") + changes.join(QLatin1Char('\n'));
    }
    return env_.host->askQuestion(text + QStringLiteral("\n\nWrite to the gauge?"));
}

// Asks the port for the serial number now, since the gauge may have been exchanged since the last
// reading. Needs openedBackup_ to be set. Null means no serial number was read or it is another
// gauge's. The pointer leads into openedBackup_ and ends with the next noteOpenedBackup().
const GaugeMemory *TForm1::openedBackupToRestore(std::optional<GaugeError> &error) {
    const std::optional<std::int32_t> serial = session().serialOnPort(error);
    return serial && *serial == openedBackup_->serialNumber ? &openedBackup_->display : nullptr;
}

void TForm1::noteOpenedBackup(const IniFile &file) {
    // Cleared before the checks, so that an early return cannot leave the backup of a file opened
    // earlier in force.
    openedBackup_.reset();
    QString notABackup;
    const std::optional<GaugeBackup> backup = backupOf(file, notABackup);
    // Without a serial number openedBackupToRestore() would have nothing to compare with the gauge
    // on the port.
    if (!backup || !backup->serialNumber || backup->deviceType != DeviceType || !backup->displayIsHeld) {
        return;  // an edited backup is written as the page shows it, as any configuration file
    }
    GaugeMemory display = changedPart(backup->held, BackupItem::Display, DeviceType);
    if (!display.empty()) {
        // The form is taken as the page shows it at this moment, so the file has to be on the page
        // before this call.
        openedBackup_ = OpenedBackup{std::move(display), *backup->serialNumber, Units->form()};
    }
}

void TForm1::BackupsClick() {
    // The window is made on the first click and then reused. The connections belong in this
    // branch: made on each click, one press of Open would run OpenBackup() several times.
    if (!BackupList) {
        BackupList = new BackupsWindow(backups_.folder(), *env_.host, this);
        connect(BackupList, &BackupsWindow::openRequested, this, [this](const QString &file) { OpenBackup(file); });
        connect(BackupList, &BackupsWindow::restoreRequested, this,
                [this](const QString &file) { RestoreBackup(file); });
    }
    // The window may have been open or hidden while new backups were kept, so the folders are read
    // again on each click.
    BackupList->refresh();
    BackupList->show();
    BackupList->raise();
}

void TForm1::OpenBackup(const QString &fileName) {
    if (fileName.isEmpty() || commandRunning()) {
        return;
    }
    QString problem;
    const std::optional<GaugeBackup> backup = readBackup(fileName.toStdString(), problem);
    // Only a readable backup without a display part is turned away here. A file that is not
    // readable as a backup goes on to LoadConfigurationFile().
    if (backup && !backup->display) {
        env_.host->showMessage(QStringLiteral("The backup %1 holds no display configuration to open: Restore writes "
                                              "back what it holds.")
                                   .arg(fileName));
        return;
    }
    // Writing is enabled only after a successful load, but the Units page comes to the front
    // either way.
    if (LoadConfigurationFile(fileName)) {
        Units->setWriteEnabled(true);
    }
    TabSheets->setCurrentWidget(Units);
}

void TForm1::RestoreBackup(const QString &fileName) {
    if (fileName.isEmpty() || commandRunning()) {
        return;
    }
    const HandlerScope scope(*this);
    QString problem;
    const std::optional<GaugeBackup> backup = readBackup(fileName.toStdString(), problem);
    // problem is worded as the rest of the sentence that starts with the file name.
    if (!backup) {
        env_.host->showMessage(QStringLiteral("The backup %1 %2: nothing was written.").arg(fileName, problem));
        return;
    }
    // The list of ports counts from 0 and COM numbers from 1, so index 4 is shown as COM5.
    if (!env_.host->askQuestion(
            QStringLiteral("Write back the backup of %1 of %2 (before: %3) to the gauge on COM%4?")
                .arg(backup->gaugeText(), backup->time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")), backup->change)
                .arg(ComboBoxComPort->currentIndex() + 1))) {
        return;
    }
    writeBackBackup(*backup);
}

// Like RestoreBackup(), but the setup is already in memory, so there is no file to read. Both end
// in writeBackBackup(), which checks the gauge.
void TForm1::WriteBackSetup(const GaugeBackup &setup) {
    if (commandRunning()) {
        return;
    }
    const HandlerScope scope(*this);
    if (!env_.host->askQuestion(
            QStringLiteral("Write back what %1 held %2 (%3) to the gauge on COM%4?")
                .arg(setup.gaugeText(), setup.change, setup.time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")))
                .arg(ComboBoxComPort->currentIndex() + 1))) {
        return;
    }
    writeBackBackup(setup);
}

// Reads the gauge, compares it with the backup, and writes only then. Each way out passes through
// the same closing steps, and written becomes true only if the restore gave neither an error nor a
// difference.
void TForm1::writeBackBackup(const GaugeBackup &backup) {
    BeginCommand();
    OpenPort();
    bool written = false;
    QStringList differences;
    // The order counts: the unit configuration is read only if the device information was, and the
    // comparison below uses the device type and lastRead_ that these readings leave.
    if (ReadDeviceInfo() && ReadUnitConfiguration()) {
        const std::optional<std::int32_t> serial = lastRead_->information.serialNumber;
        // If the backup names a serial number, the gauge must show the same one: 1234 against 5678
        // is refused, and so is 1234 against an unknown number.
        if (DeviceType != backup.deviceType || (backup.serialNumber && serial != backup.serialNumber)) {
            env_.host->showMessage(
                QStringLiteral("This backup is of %1; the gauge on the port is device type %2, serial number %3: "
                               "nothing was written.")
                    .arg(backup.gaugeText())
                    .arg(DeviceType)
                    .arg(serial ? QString::number(*serial) : QStringLiteral("unknown")));
        } else if (!backup.serialNumber &&
                   !env_.host->askQuestion(
                       QStringLiteral("The backup names no serial number: whether it was made of the gauge on the port "
                                      "(serial number %1) cannot be checked. Write it anyway?")
                           .arg(serial ? QString::number(*serial) : QStringLiteral("unknown")))) {
            // the user keeps the gauge as it is
        } else if (const std::optional<GaugeError> failure = session().restoreBackup(backup, differences)) {
            showFailure(*failure);
        } else if (!differences.isEmpty()) {
            // Differences count as not written, so the error status shows and the request for a
            // reset is left out.
            env_.host->showMessage(QStringLiteral("The gauge did not keep what the backup holds:\n") +
                                   differences.join(QLatin1Char('\n')));
        } else {
            written = true;
        }
    }
    // A refused gauge or a No from the user also shows the error status.
    written ? ShowStatusReady() : ShowStatusError();
    ClosePort();
    EndCommand();
    // The message and the new reading wait until the port is closed and this command has ended.
    if (written) {
        env_.host->showMessage(
            QStringLiteral("The backup was written back to the gauge. Make Power-On-Reset (remove "
                           "the battery for 5 seconds) to activate the changes."));
        ReadButtonClick();
    }
}

// Page and file both go through configurationToWrite(), so the comparison is of what would be
// written, not of the text in the fields. Device type 0 means that there is no configuration on
// the page yet.
void TForm1::CompareClick() {
    if (DeviceType == 0) {
        env_.host->showMessage(QStringLiteral("Read a gauge or open a configuration file first."));
        return;
    }
    FileDialogSetup setup = OpenDialogTarnKonfig;
    setup.title = QStringLiteral("Compare with file");
    setup.initialPath = dialogStartPath();
    const std::optional<QString> fileName = env_.host->askOpenFileName(setup);
    if (!fileName) {
        return;
    }
    const QString shownName = QFileInfo(*fileName).fileName();
    const std::optional<IniFile> ini = IniFile::load(fileName->toStdString());
    // A file that did not load gets its own problem text here, so ini is not dereferenced when
    // empty.
    const std::optional<QString> problem =
        ini ? tarnConfigurationProblem(*ini) : std::optional<QString>(QStringLiteral("it cannot be read"));
    if (problem) {
        env_.host->showMessage(QStringLiteral("The file %1 cannot be compared: %2.").arg(shownName, *problem));
        return;
    }
    const TarnConfiguration c = readTarnConfiguration(*ini);
    if (c.deviceType != DeviceType) {
        env_.host->showMessage(QStringLiteral("The file %1 is for device type %2, the page for device type %3.")
                                   .arg(shownName)
                                   .arg(c.deviceType)
                                   .arg(DeviceType));
        return;
    }
    QString error;
    const std::optional<UnitConfigurationWrite> page = pageConfiguration(error);
    // The file is shown in a form of its own, prepared for the same device type; the page is not
    // touched.
    UnitsForm fileForm;
    prepareReading(fileForm, DeviceType);
    showTarnConfiguration(fileForm, c, UserCharSet, UserCharCount);
    // Converted only if the page was, so that error keeps the page's message.
    const std::optional<UnitConfigurationWrite> file =
        page ? configurationToWrite(fileForm, DeviceType, UserCharSet, error) : std::nullopt;
    if (!page || !file) {
        env_.host->showMessage(error);
        return;
    }
    const QStringList changes = describeChanges(DeviceType, *page, *file);
    env_.host->showMessage(
        changes.isEmpty() ? QStringLiteral("The page and %1 hold the same configuration.").arg(shownName)
                          : QStringLiteral("From the page to %1:\n").arg(shownName) + changes.join(QLatin1Char('\n')));
}

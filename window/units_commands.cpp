// The Units page's commands: the profile of a device type, reading the display configuration of the gauge
// into the page, and writing the page to the gauge.
#include <QPushButton>
#include <QTabWidget>

#include "gauge/user_char_sets.h"
#include "window/host.h"
#include "window/tform1.h"

// The Units page works out which tabs suit the device type; the tabs themselves are switched here.
void TForm1::ApplyUnitsProfile(int deviceType) {
    const UnitsPage::ShownTabs tabs = Units->applyProfile(deviceType);
    setTabVisible(Leak, tabs.leak);
    setTabVisible(Adjust, tabs.adjust);
}

void TForm1::FillUserCharLists() {
    Units->fillUserCharLists(UserCharSet, UserCharCount);
}

bool TForm1::ReadUnitConfiguration() {
    // Forgotten before anything is read, so a later write cannot take the old backup for the
    // page's content.
    openedBackup_.reset();
    Adjust->setWriteEnabled(false);
    Units->prepareReading(DeviceType);
    // The alphabet depends on the device type and must be set before the lists are filled and the
    // reading is shown, as both use it.
    const CharAlphabet &alphabet = DeviceType == 10 ? extendedAlphabet() : standardAlphabet();
    UserCharSet = alphabet.bytes;
    UserCharCount = alphabet.count;
    FillUserCharLists();

    const UnitConfigurationReading c = session().readUnitConfiguration(DeviceType);
    Units->showReading(DeviceType, c, UserCharSet, UserCharCount);
    // Shown even when the reading ended in an error, so the values obtained before a failure still
    // reach the page.
    if (c.leakStopSeconds) {
        Leak->showStopTime(*c.leakStopSeconds);
    }
    if (c.error) {
        env_.host->showMessage(c.error->message);
        return false;
    }
    Units->showCompleteReading(DeviceType, c);
    noteUnitConfiguration(c);
    return true;
}

void TForm1::CheckFloat(QString &text) {
    UnitsPage::checkFloat(text);
}

void TForm1::WriteButtonClick() {
    const HandlerScope scope(*this);
    // Kept before identification, which can change DeviceType. If the page was filled for type 1
    // and the gauge now answers as type 2, nothing is written.
    const std::uint8_t expectedType = DeviceType;
    BeginCommand();
    Units->setWriteEnabled(false);
    OpenPort();
    if (!IdentifyDevice()) {
        ShowStatusError();
    } else if (DeviceType != expectedType) {
        env_.host->showMessage(QStringLiteral("Error: Device changed"));
    } else if (WriteUnitConfiguration()) {
        ShowStatusReady();
        if (DeviceType == 1 || DeviceType == 2) {
            env_.host->showMessage(QStringLiteral("Make Power-On-Reset to activate the changes"));
        }
    } else {
        ShowStatusError();
    }
    ClosePort();
    EndCommand();
    Units->setWriteEnabled(true);
    // Runs after failures too, once the port is closed and the command has ended, so the page is
    // read afresh from the gauge.
    ReadButtonClick();
}

bool TForm1::WriteUnitConfiguration() {
    // The backup counts only while the page still equals what it showed when opened; after an
    // edit, the page's values are written instead.
    const bool backupShown = openedBackup_ && Units->form() == openedBackup_->shown;
    QString error;
    // The page must yield a valid configuration even when the backup's memory is what gets
    // written.
    const std::optional<UnitConfigurationWrite> c = Units->configurationToWrite(DeviceType, UserCharSet, error);
    if (!c) {
        env_.host->showMessage(error);
        return false;
    }
    std::optional<GaugeError> failure;
    // A failure here skips the write altogether. A null result without a failure falls back to the
    // page's configuration.
    const GaugeMemory *held = backupShown ? openedBackupToRestore(failure) : nullptr;
    if (!failure) {
        failure =
            held ? session().writeDisplayMemory(DeviceType, *held) : session().writeUnitConfiguration(DeviceType, *c);
    }
    if (failure) {
        showFailure(*failure);
        return false;
    }
    return true;
}

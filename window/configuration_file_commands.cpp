// Configuration files ("*.Tarn"): the Units page and the device type kept in a file, and read back.
#include <QPushButton>

#include "configfile/ini_file.h"
#include "gauge/tarn_configuration.h"
#include "window/host.h"
#include "window/tform1.h"

bool TForm1::SaveConfigurationFile(const QString &fileName) {
    // Everything the file holds is taken from the page before the file is touched.
    const TarnConfiguration c = Units->tarnConfiguration(DeviceType, UserCharSet);

    // Lines of an existing file that are not ours stay; a file that exists but cannot be read is not replaced.
    const std::filesystem::path path = fileName.toStdString();
    std::optional<IniFile> ini = IniFile::loadForUpdate(path);
    if (!ini) {
        env_.host->showMessage(QStringLiteral("Cannot read the file %1: nothing was saved.").arg(fileName));
        return false;
    }
    writeTarnConfiguration(*ini, c);
    if (!ini->save(path)) {
        env_.host->showMessage(QStringLiteral("Cannot write the file %1").arg(fileName));
        return false;
    }
    return true;
}

void TForm1::LoadConfigurationFile(const QString &fileName) {
    const IniFile file = IniFile::load(fileName.toStdString()).value_or(IniFile());
    const TarnConfiguration c = readTarnConfiguration(file);
    Units->showTarnConfiguration(c, UserCharSet, UserCharCount);
    DeviceType = static_cast<std::uint8_t>(c.deviceType & 0xFF);
    ApplyUnitsProfile(DeviceType);
    noteOpenedBackup(file);
}

void TForm1::SpeichernunterClick() {
    FileDialogSetup setup = SaveDialogTarnKonfig;
    setup.initialPath = SavePath;
    const std::optional<QString> fileName = env_.host->askSaveFileName(setup);
    if (!fileName) {
        return;
    }
    if (SaveConfigurationFile(*fileName)) {
        SavePath = *fileName;
    }
}

void TForm1::OeffnenClick() {
    FileDialogSetup setup = OpenDialogTarnKonfig;
    setup.initialPath = SavePath;
    const std::optional<QString> fileName = env_.host->askOpenFileName(setup);
    if (!fileName) {
        return;  // a cancelled Open loads nothing
    }
    LoadConfigurationFile(*fileName);
    Units->setWriteEnabled(true);
}

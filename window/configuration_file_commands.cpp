// Configuration files ("*.Tarn"): the Units page and the device type kept in a file, and read back.
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

#include "configfile/ini_file.h"
#include "configfile/tarn_configuration.h"
#include "gauge/number_format.h"
#include "unitconfig/user_char_sets.h"
#include "window/host.h"
#include "window/tform1.h"

bool TForm1::SaveConfigurationFile(const QString &fileName) {
    // Everything the file holds is taken from the page before the file is touched.
    TarnConfiguration c;
    c.deviceType = DeviceType;
    c.startIndex = ComboBoxAufstarteinheit->currentIndex();
    c.powerDown = EditAusschaltenNach->text();
    for (std::size_t i = 0; i < 24; ++i) {
        c.lockFun[i / 8] |= static_cast<std::int32_t>((flagBoxes[i]->isChecked() ? 1U : 0U) << (i % 8));
    }
    for (std::size_t n = 0; n < 5; ++n) {
        c.inUse[n] = userUnitInUse[n]->isChecked() ? 1 : 0;
        // An edit that holds no number (empty, a lone "-") is stored as 0.
        c.factor[n] = parseLocaleSingle(userUnitFactor[n]->text()).value_or(0.0F);
        for (std::size_t x = 0; x < 4; ++x) {
            const unsigned char b = charOfListPosition(UserCharSet, userUnitChars[n][x]->currentIndex());
            c.chars[n][x] = b == 0 ? std::string() : std::string(1, static_cast<char>(b));
        }
    }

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
    const TarnConfiguration c = readTarnConfiguration(IniFile::load(fileName.toStdString()).value_or(IniFile()));
    ComboBoxAufstarteinheit->setCurrentIndex(
        c.startIndex >= 0 && c.startIndex < ComboBoxAufstarteinheit->count() ? c.startIndex : -1);
    EditAusschaltenNach->setText(c.powerDown);
    for (std::size_t i = 0; i < 24; ++i) {
        flagBoxes[i]->setChecked((c.lockFun[i / 8] >> (i % 8)) & 1);
    }
    for (std::size_t n = 0; n < 5; ++n) {
        userUnitInUse[n]->setChecked((c.inUse[n] & 0xFF) != 0);
        userUnitFactor[n]->setText(formatFixed(c.factor[n], 5));
        for (std::size_t x = 0; x < 4; ++x) {
            const QByteArray stored = QByteArray::fromStdString(c.chars[n][x]);
            // The first place where the stored text occurs in the alphabet; absent or empty: the last entry.
            int p = stored.isEmpty() ? 0 : static_cast<int>(UserCharSet.indexOf(stored)) + 1;
            if (p < 1 || p > UserCharCount) {
                p = UserCharCount;
            }
            userUnitChars[n][x]->setCurrentIndex(p - 1);
        }
    }
    DeviceType = static_cast<std::uint8_t>(c.deviceType & 0xFF);
    ApplyUnitsProfile(DeviceType);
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
    WriteButton->setEnabled(true);
}

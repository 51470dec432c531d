// Configuration files ("*.Tarn"): the Units page and the device type kept in an INI file.
#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>

#include "configfile/ini_file.h"
#include "configfile/ini_values.h"
#include "unitconfig/user_char_sets.h"
#include "window/host.h"
#include "gauge/number_format.h"
#include "window/tform1.h"

namespace {

constexpr const char *kSection = "Configuration";

std::string key(const char *name, int n, const char *suffix = "") {
    return std::string(name) + std::to_string(n) + suffix;
}

std::string bytesOf(const QString &text) {
    return text.toLatin1().toStdString();
}

// Everything a file holds, collected from the page before the file is touched.
struct StoredConfiguration {
    int deviceType = 0;
    int startIndex = -1;
    QString powerDown;
    std::array<std::uint8_t, 3> lockFun{};
    std::array<bool, 5> inUse{};
    std::array<float, 5> factor{};
    std::array<std::array<std::string, 4>, 5> chars;
};

}  // namespace

bool TForm1::SaveConfigurationFile(const QString &fileName) {
    StoredConfiguration c;
    c.deviceType = DeviceType;
    c.startIndex = ComboBoxAufstarteinheit->currentIndex();
    c.powerDown = EditAusschaltenNach->text();
    for (std::size_t i = 0; i < 24; ++i) {
        c.lockFun[i / 8] |= static_cast<std::uint8_t>((flagBoxes[i]->isChecked() ? 1U : 0U) << (i % 8));
    }
    for (std::size_t n = 0; n < 5; ++n) {
        c.inUse[n] = userUnitInUse[n]->isChecked();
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
    ini->writeString(kSection, "GeraeteClassGroup", std::to_string(c.deviceType));
    ini->writeString(kSection, "AufstartEinheit", std::to_string(c.startIndex));
    ini->writeString(kSection, "Ausschalten", bytesOf(c.powerDown));
    for (int i = 0; i < 3; ++i) {
        ini->writeString(kSection, key("LockFun", i + 1), std::to_string(c.lockFun[static_cast<std::size_t>(i)]));
    }
    for (std::size_t n = 0; n < 5; ++n) {
        const int unit = static_cast<int>(n + 1);
        ini->writeString(kSection, key("FaktSelect", unit), c.inUse[n] ? "1" : "0");
        ini->writeString(kSection, key("Faktor", unit), bytesOf(formatStoredGeneral15(c.factor[n])));
        const char *letters[4] = {"A", "B", "C", "D"};
        for (std::size_t x = 0; x < 4; ++x) {
            ini->writeString(kSection, key("UserChar", unit, letters[x]), c.chars[n][x]);
        }
    }
    if (!ini->save(path)) {
        env_.host->showMessage(QStringLiteral("Cannot write the file %1").arg(fileName));
        return false;
    }
    return true;
}

void TForm1::LoadConfigurationFile(const QString &fileName) {
    const IniFile ini = IniFile::load(fileName.toStdString()).value_or(IniFile());
    auto integer = [&](const std::string &name, std::int32_t fallback) {
        return parseIniInteger(ini.readString(kSection, name, "")).value_or(fallback);
    };
    const std::int32_t deviceType = integer("GeraeteClassGroup", 1);
    const QString powerDown = QString::fromLatin1(ini.readString(kSection, "Ausschalten", "15"));
    const std::int32_t startIndex = integer("AufstartEinheit", 0);
    ComboBoxAufstarteinheit->setCurrentIndex(
        startIndex >= 0 && startIndex < ComboBoxAufstarteinheit->count() ? startIndex : -1);
    std::array<std::int32_t, 3> lockFun{};
    for (int i = 0; i < 3; ++i) {
        lockFun[static_cast<std::size_t>(i)] = integer(key("LockFun", i + 1), 0);
    }
    EditAusschaltenNach->setText(powerDown);
    for (std::size_t i = 0; i < 24; ++i) {
        flagBoxes[i]->setChecked((lockFun[i / 8] >> (i % 8)) & 1);
    }
    const char *letters[4] = {"A", "B", "C", "D"};
    for (std::size_t n = 0; n < 5; ++n) {
        const int unit = static_cast<int>(n + 1);
        userUnitInUse[n]->setChecked((integer(key("FaktSelect", unit), 0) & 0xFF) != 0);
        const std::optional<float> factor =
            parseStoredSingle(QString::fromLatin1(ini.readString(kSection, key("Faktor", unit), "")));
        userUnitFactor[n]->setText(formatFixed(factor.value_or(1.0F), 5));
        for (std::size_t x = 0; x < 4; ++x) {
            const QByteArray stored =
                QByteArray::fromStdString(ini.readString(kSection, key("UserChar", unit, letters[x]), "A"));
            // The first place where the stored text occurs in the alphabet; absent or empty: the last entry.
            int p = stored.isEmpty() ? 0 : static_cast<int>(UserCharSet.indexOf(stored)) + 1;
            if (p < 1 || p > UserCharCount) {
                p = UserCharCount;
            }
            userUnitChars[n][x]->setCurrentIndex(p - 1);
        }
    }
    DeviceType = static_cast<std::uint8_t>(deviceType & 0xFF);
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

// Configuration files ("*.Tarn"): the Units page and the device type kept in a file, and read back.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFileInfo>
#include <QPushButton>
#include <cerrno>
#include <cstring>

#include "configfile/ini_file.h"
#include "gauge/tarn_configuration.h"
#include "window/host.h"
#include "window/tform1.h"

namespace {

QString systemReason(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

// 0 when the program, as the user and groups it runs as, may access the path; else the errno that says why not.
int accessError(const QByteArray &path, int mode) {
    return ::faccessat(AT_FDCWD, path.constData(), mode, AT_EACCESS) == 0 ? 0 : errno;
}

// The system's reason why the file cannot be read; empty when it finds none.
QString whyNotReadable(const QString &fileName) {
    const QByteArray path = QFile::encodeName(fileName);
    struct stat status {};
    if (::stat(path.constData(), &status) != 0) {
        return systemReason(errno);
    }
    if (S_ISDIR(status.st_mode)) {
        return systemReason(EISDIR);
    }
    const int error = accessError(path, R_OK);
    return error == 0 ? QString() : systemReason(error);
}

// The system's reason why the file cannot be replaced: the file's own protection, or a folder that is
// missing or may not be written (the save writes a new file beside it). Empty when it finds none.
QString whyNotWritable(const QString &fileName) {
    const QByteArray path = QFile::encodeName(fileName);
    struct stat status {};
    if (::stat(path.constData(), &status) == 0) {
        if (S_ISDIR(status.st_mode)) {
            return systemReason(EISDIR);
        }
        if (const int error = accessError(path, W_OK)) {
            return systemReason(error);
        }
    } else if (errno != ENOENT) {
        return systemReason(errno);
    }
    const QByteArray folder = QFile::encodeName(QFileInfo(fileName).absolutePath());
    const int error = accessError(folder, W_OK | X_OK);
    return error == 0 ? QString() : systemReason(error);
}

// "The file NAME" with the reason, when there is one, in brackets.
QString fileWithReason(const QString &fileName, const QString &reason) {
    return reason.isEmpty() ? fileName : QStringLiteral("%1 (%2)").arg(fileName, reason);
}

}  // namespace

QString TForm1::dialogStartPath() const {
    const QFileInfo saved(SavePath);
    if (saved.isAbsolute() && saved.exists()) {
        return SavePath;
    }
    if (saved.isAbsolute()) {
        // The root is no place for a user's files: only a folder below it counts.
        for (QDir folder = saved.absoluteDir(); !folder.isRoot(); folder.setPath(QFileInfo(folder.path()).path())) {
            if (folder.exists()) {
                return folder.path();
            }
        }
    }
    return QDir::homePath();
}

bool TForm1::SaveConfigurationFile(const QString &fileName) {
    // Everything the file holds is taken from the page before the file is touched.
    const TarnConfiguration c = Units->tarnConfiguration(DeviceType, UserCharSet);

    // Lines of an existing file that are not ours stay; a file that exists but cannot be read is not replaced.
    const std::filesystem::path path = fileName.toStdString();
    std::optional<IniFile> ini = IniFile::loadForUpdate(path);
    if (!ini) {
        env_.host->showMessage(QStringLiteral("Cannot read the file %1: nothing was saved.")
                                   .arg(fileWithReason(fileName, whyNotReadable(fileName))));
        return false;
    }
    writeTarnConfiguration(*ini, c);
    if (!ini->save(path)) {
        const QString reason = whyNotWritable(fileName);
        env_.host->showMessage(reason.isEmpty() ? QStringLiteral("Cannot write the file %1").arg(fileName)
                                                : QStringLiteral("Cannot write the file %1: %2").arg(fileName, reason));
        return false;
    }
    return true;
}

bool TForm1::LoadConfigurationFile(const QString &fileName) {
    const std::optional<IniFile> loaded = IniFile::load(fileName.toStdString());
    // A file that cannot be read still loads as an empty one, which gives the defaults; the user is told.
    const IniFile file = loaded.value_or(IniFile());
    const TarnConfiguration c = readTarnConfiguration(file);
    Units->showTarnConfiguration(c, UserCharSet, UserCharCount);
    DeviceType = static_cast<std::uint8_t>(c.deviceType & 0xFF);
    ApplyUnitsProfile(DeviceType);
    noteOpenedBackup(file);
    if (!loaded) {
        const QString reason = whyNotReadable(fileName);
        env_.host->showMessage(
            reason.isEmpty()
                ? QStringLiteral("Cannot read the file %1: the page shows the defaults.").arg(fileName)
                : QStringLiteral("Cannot read the file %1: %2. The page shows the defaults.").arg(fileName, reason));
        return false;
    }
    if (lastRead_ && lastRead_->deviceType != DeviceType) {
        setStatusText(QStringLiteral("The file is for device type %1; the gauge read last is device type %2: "
                                     "Write will say \"Error: Device changed\".")
                          .arg(DeviceType)
                          .arg(lastRead_->deviceType));
    } else if (lastRead_) {
        setStatusText(QStringLiteral("The file is for device type %1, as the gauge read last.").arg(DeviceType));
    }
    return true;
}

void TForm1::SpeichernunterClick() {
    FileDialogSetup setup = SaveDialogTarnKonfig;
    setup.initialPath = dialogStartPath();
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
    setup.initialPath = dialogStartPath();
    const std::optional<QString> fileName = env_.host->askOpenFileName(setup);
    if (!fileName) {
        return;  // a cancelled Open loads nothing
    }
    // The defaults of a file that could not be read are shown, never offered for a Write.
    if (LoadConfigurationFile(*fileName)) {
        Units->setWriteEnabled(true);
    }
}

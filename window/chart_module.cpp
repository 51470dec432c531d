#include "window/chart_module.h"

#include <QCoreApplication>
#include <QLibrary>

#if defined(Q_OS_UNIX)
#include <dlfcn.h>
#endif

namespace {

using MakeChart = LiveChart *(*)(QWidget *parent);
constexpr const char *kMakeChart = "presvikMakeLiveChart";
constexpr const char *kModuleFile = "libpresvik-chart.so";

}  // namespace

QStringList chartModuleFolders(const QString &programFolder) {
    return {programFolder, programFolder + QStringLiteral("/" PRESVIK_CHART_FOLDER_FROM_PROGRAM)};
}

LiveChart *loadLiveChart(QWidget *parent, const QStringList &folders, QString &error) {
    QStringList reasons;
    for (const QString &folder : folders) {
        QLibrary module(folder + QLatin1Char('/') + QLatin1String(kModuleFile));
        // The module stays loaded for the rest of the run (QLibrary unloads only when told): its windows live on.
        if (auto make = reinterpret_cast<MakeChart>(module.resolve(kMakeChart))) {
            return make(parent);
        }
        reasons << module.errorString();
    }
    error = reasons.isEmpty() ? QStringLiteral("no folder to look in") : reasons.join(QStringLiteral("; "));
    return nullptr;
}

LiveChart *makeLiveChart(QWidget *parent, QString &error) {
#if defined(Q_OS_UNIX)
    if (auto linkedIn = reinterpret_cast<MakeChart>(dlsym(RTLD_DEFAULT, kMakeChart))) {
        return linkedIn(parent);
    }
#endif
    return loadLiveChart(parent, chartModuleFolders(QCoreApplication::applicationDirPath()), error);
}

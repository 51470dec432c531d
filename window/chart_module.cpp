#include "window/chart_module.h"

#include <QCoreApplication>
#include <QLibrary>

#include "window/error_diagram.h"

#if defined(Q_OS_UNIX)
#include <dlfcn.h>
#endif

namespace {

using MakeChart = LiveChart *(*)(QWidget *parent);
using MakeDiagram = QWidget *(*)(QWidget *parent, const std::vector<ErrorDiagramPhase> *phases);
constexpr const char *kMakeChart = "presvikMakeLiveChart";
constexpr const char *kMakeDiagram = "presvikMakeErrorDiagram";
constexpr const char *kModuleFile = "libpresvik-chart.so";

// An entry of the module: from the module linked into this program if it is, else from the first of folders that
// holds the module.
QFunctionPointer moduleEntry(const char *name, const QStringList &folders, bool linkedInFirst, QString &error) {
#if defined(Q_OS_UNIX)
    if (linkedInFirst) {
        if (void *linkedIn = dlsym(RTLD_DEFAULT, name)) {
            return reinterpret_cast<QFunctionPointer>(linkedIn);
        }
    }
#else
    (void)linkedInFirst;
#endif
    QStringList reasons;
    for (const QString &folder : folders) {
        QLibrary module(folder + QLatin1Char('/') + QLatin1String(kModuleFile));
        // The module stays loaded for the rest of the run (QLibrary unloads only when told): its windows live on.
        if (QFunctionPointer entry = module.resolve(name)) {
            return entry;
        }
        reasons << module.errorString();
    }
    error = reasons.isEmpty() ? QStringLiteral("no folder to look in") : reasons.join(QStringLiteral("; "));
    return nullptr;
}

QStringList programModuleFolders() {
    return chartModuleFolders(QCoreApplication::applicationDirPath());
}

}  // namespace

QStringList chartModuleFolders(const QString &programFolder) {
    return {programFolder, programFolder + QStringLiteral("/" PRESVIK_CHART_FOLDER_FROM_PROGRAM)};
}

LiveChart *loadLiveChart(QWidget *parent, const QStringList &folders, QString &error) {
    const auto make = reinterpret_cast<MakeChart>(moduleEntry(kMakeChart, folders, false, error));
    return make != nullptr ? make(parent) : nullptr;
}

LiveChart *makeLiveChart(QWidget *parent, QString &error) {
    const auto make = reinterpret_cast<MakeChart>(moduleEntry(kMakeChart, programModuleFolders(), true, error));
    return make != nullptr ? make(parent) : nullptr;
}

QWidget *makeErrorDiagram(QWidget *parent, const std::vector<ErrorDiagramPhase> &phases, QString &error) {
    const auto make = reinterpret_cast<MakeDiagram>(moduleEntry(kMakeDiagram, programModuleFolders(), true, error));
    return make != nullptr ? make(parent, &phases) : nullptr;
}

/*
 * Checks how the live chart's module is found and loaded: first the search folders as plain paths,
 * then a module linked into a temporary installed layout, then a folder with nothing in it. A
 * failed load returns null and leaves its reason in the error text.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QWidget>

#include "window/chart_module.h"
#include "window/chart_window.h"

namespace {

// The module is looked for beside the program, then where the package installs it.
TEST(ChartModule, IsLookedForBesideTheProgramThenWhereThePackagePutsIt) {
    const QStringList folders = chartModuleFolders(QStringLiteral("/usr/bin"));
    ASSERT_EQ(folders.size(), 2);
    EXPECT_EQ(folders[0], "/usr/bin");
    // The second folder is compared in cleaned form, so it may be spelled with steps such as "..".
    EXPECT_EQ(QDir::cleanPath(folders[1]), QStringLiteral("/usr/" PRESVIK_CHART_INSTALL_DIR));
}

TEST(ChartModule, IsLoadedFromTheFolderOfTheInstalledLayout) {
    QTemporaryDir root;
    const QString bin = root.filePath(QStringLiteral("bin"));
    const QStringList folders = chartModuleFolders(bin);
    ASSERT_TRUE(QDir().mkpath(bin));
    ASSERT_TRUE(QDir().mkpath(folders[1]));
    // Only the second folder gets the module. The first exists but is empty, so loading succeeds
    // only if the search goes on past it.
    ASSERT_TRUE(QFile::link(QStringLiteral(PRESVIK_CHART_MODULE), folders[1] + QStringLiteral("/libpresvik-chart.so")));
    QWidget parent;
    QString error;
    LiveChart *chart = loadLiveChart(&parent, folders, error);
    ASSERT_NE(chart, nullptr) << error.toStdString();
    EXPECT_EQ(chart->chartWindow()->parentWidget(), &parent);  // owned, and deleted, by its parent
    EXPECT_NE(dynamic_cast<ChartWindow *>(chart), nullptr);
}

TEST(ChartModule, AMissingModuleIsNamedInTheError) {
    QTemporaryDir empty;
    QWidget parent;
    QString error;
    EXPECT_EQ(loadLiveChart(&parent, {empty.path()}, error), nullptr);
    EXPECT_TRUE(error.contains(QStringLiteral("libpresvik-chart.so"))) << error.toStdString();
}

}  // namespace

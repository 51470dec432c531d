#include <gtest/gtest.h>

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <iostream>
#include <random>
#include <set>

#include "configfile/ini_file.h"

namespace {

// Every value of the file's section is the same version number: the file is one whole version.
std::optional<std::string> wholeVersion(const std::filesystem::path &path, std::size_t expectedKeys) {
    const std::optional<IniFile> ini = IniFile::load(path);
    if (!ini) {
        return std::nullopt;
    }
    const std::vector<std::string> keys = ini->keys("Configuration");
    if (keys.size() != expectedKeys) {
        return std::nullopt;
    }
    std::set<std::string> versions;
    for (const std::string &key : keys) {
        const std::string value = ini->readString("Configuration", key, "");
        versions.insert(value.substr(0, value.find('x')));
    }
    return versions.size() == 1 ? std::optional<std::string>(*versions.begin()) : std::nullopt;
}

// A program killed (SIGKILL) while it saves leaves each file as the old or the new whole file.
TEST(CrashSafeSave, KilledSaverLeavesWholeFiles) {
    QTemporaryDir dir;
    const std::filesystem::path settings = dir.filePath("TarnKonfig.ini").toStdString();
    const std::filesystem::path configuration = dir.filePath("a.Tarn").toStdString();
    std::mt19937 random(4711);
    int kills = 0;
    for (int round = 0; round < 40; ++round) {
        QProcess saver;
        saver.start(QStringLiteral(PRESVIK_SAVE_LOOP_PATH),
                    {QString::fromStdString(settings.string()), QString::fromStdString(configuration.string())});
        ASSERT_TRUE(saver.waitForStarted(5000));
        // Let it save a random number of times, then kill it in the middle of whatever it does.
        const int saves = 1 + static_cast<int>(random() % 25);
        int seen = 0;
        while (seen < saves && saver.waitForReadyRead(5000)) {
            while (saver.canReadLine()) {
                saver.readLine();
                ++seen;
            }
        }
        saver.kill();
        saver.waitForFinished(5000);
        ++kills;
        EXPECT_TRUE(wholeVersion(settings, 2)) << "round " << round;
        EXPECT_TRUE(wholeVersion(configuration, 21)) << "round " << round;
        // A temporary file left by the kill never takes the place of the real one.
        for (const QString &name : QDir(dir.path()).entryList(QDir::Files)) {
            EXPECT_TRUE(name == "TarnKonfig.ini" || name == "a.Tarn" || name.contains(".tmp")) << name.toStdString();
        }
    }
    EXPECT_EQ(kills, 40);

    // What the kills left behind goes with the next save of each file.
    int leftBehind = 0;
    for (const QString &name : QDir(dir.path()).entryList(QDir::Files)) {
        leftBehind += name.contains(".tmp") ? 1 : 0;
    }
    std::cout << "temporary files left by 40 kills: " << leftBehind << "\n";
    ASSERT_TRUE(IniFile::loadForUpdate(settings)->save(settings));
    ASSERT_TRUE(IniFile::loadForUpdate(configuration)->save(configuration));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files, QDir::Name), (QStringList{"TarnKonfig.ini", "a.Tarn"}));
}

}  // namespace

/*
 * Checks how the settings file turns a port number into a device path, and that an absent or empty
 * mapping or a missing file gives nothing.
 */
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <fstream>

#include "ports/port_resolution.h"

namespace {

TEST(PortResolution, ReadsThePortsSectionOfTheSettingsFile) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::filesystem::path ini = dir.filePath("TarnKonfig.ini").toStdString();
    // The temporary stream closes at the end of this statement, so the text is written out before
    // the resolver reads it. COM3 outside the ports section must not count.
    std::ofstream(ini) << "[Configuration]\r\nPort=3\r\nCOM3=/not/this\r\n"
                          "[ports]\r\ncom3 = /dev/pts/7\r\nCOM12=/tmp/gauge-link\r\nCOM4=\r\n";
    const PortResolver resolve = settingsFilePortResolver(ini);
    EXPECT_EQ(resolve(3), "/dev/pts/7");
    EXPECT_EQ(resolve(12), "/tmp/gauge-link");
    EXPECT_EQ(resolve(4), std::nullopt);  // an empty mapping maps nothing
    EXPECT_EQ(resolve(5), std::nullopt);

    std::ofstream(ini) << "[Ports]\r\nCOM3=/dev/ttyUSB1\r\n";  // re-read at every open
    EXPECT_EQ(resolve(3), "/dev/ttyUSB1");
}

TEST(PortResolution, MissingFileResolvesNothing) {
    const PortResolver resolve = settingsFilePortResolver("/nonexistent/folder/TarnKonfig.ini");
    EXPECT_EQ(resolve(1), std::nullopt);
}

}  // namespace

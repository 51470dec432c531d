/*
 * Checks that a gauge configuration written to an INI file reads back the same field by field, and
 * that missing or malformed keys fall back to defaults.
 */
#include "gauge/tarn_configuration.h"

#include <gtest/gtest.h>

#include "configfile/ini_file.h"
#include "gauge/number_format.h"

namespace {

TarnConfiguration sample() {
    TarnConfiguration c;
    c.deviceType = 10;
    c.startIndex = 3;
    c.powerDown = QStringLiteral("33");
    c.lockFun = {15, 0x7F, 0x1F};
    c.inUse = {1, 0, 1, 0, 0};
    c.factor = {0.1F, 1.0F, 750.062F, 1.0F, 2.5F};
    c.chars[0] = {"h", "P", "a", ""};
    c.chars[2] = {"\xB0", "C", "", ""};
    return c;
}

// Without a window: the keys of a *.Tarn file in their order, and back.
TEST(TarnConfiguration, WritesTheKeysInOrderAndReadsThemBack) {
    // Set before writing, since the expected text of Faktor1 has a point as its decimal separator.
    setDecimalSeparator(QChar('.'));
    IniFile ini;
    writeTarnConfiguration(ini, sample());
    const std::string bytes = ini.toBytes();
    // 0.1F is really about 0.10000000149011612, so its text at 15 digits is 0.100000001490116;
    // 0x7F and 0x1F are written in decimal as 127 and 31.
    const std::string head =
        "[Configuration]\r\nGeraeteClassGroup=10\r\nAufstartEinheit=3\r\nAusschalten=33\r\nLockFun1=15\r\n"
        "LockFun2=127\r\nLockFun3=31\r\nFaktSelect1=1\r\nFaktor1=0.100000001490116\r\n";
    EXPECT_EQ(bytes.substr(0, head.size()), head);
    // chars[2][0] goes under UserChar3A: the number counts rows from 1, the letter is the place in
    // the row, and 0xB0 stays a single byte.
    EXPECT_NE(bytes.find("UserChar3A=\xB0\r\n"), std::string::npos);

    const TarnConfiguration back = readTarnConfiguration(IniFile::fromBytes(bytes));
    const TarnConfiguration c = sample();
    EXPECT_EQ(back.deviceType, c.deviceType);
    EXPECT_EQ(back.startIndex, c.startIndex);
    EXPECT_EQ(back.powerDown, c.powerDown);
    EXPECT_EQ(back.lockFun, c.lockFun);
    EXPECT_EQ(back.inUse, c.inUse);
    EXPECT_EQ(back.factor, c.factor);
    EXPECT_EQ(back.chars, c.chars);
}

TEST(TarnConfiguration, MissingOrBadKeysGiveTheDefaults) {
    const TarnConfiguration c =
        readTarnConfiguration(IniFile::fromBytes("[Configuration]\r\nFaktor2=abc\r\nLockFun1=x\r\n"));
    EXPECT_EQ(c.deviceType, 1);
    EXPECT_EQ(c.startIndex, 0);
    EXPECT_EQ(c.powerDown, "15");
    EXPECT_EQ(c.lockFun[0], 0);
    EXPECT_EQ(c.factor[1], 1.0F);
    EXPECT_EQ(c.chars[4][3], "A");
}

}  // namespace

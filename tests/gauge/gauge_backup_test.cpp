/*
 * Checks how gauge backups are written to a folder as .Tarn files, read back and listed, with a
 * fresh temporary directory for each test. The fixture names a subfolder that does not exist at
 * first, so the first write has to create it. Some tests go out through writeBackup and come back
 * through readBackup or listBackups; others place hand-written text in the folder to reach damaged
 * or older forms. The last test puts BackupKeeper in front of the writer and checks when it writes
 * at all.
 */
#include "gauge/gauge_backup.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <cmath>

#include "buslink/big_endian.h"
#include "configfile/ini_file.h"
#include "gauge/backup_keeper.h"

namespace {

// Expected file names are built from these values: the type shows as SIKT-Leak, the serial number
// as SN4711 and the time 10:31:05 on 2026-12-17 as 20261217-103105. A change here has to be
// carried into the names the tests compare.
GaugeBackup sampleBackup() {
    GaugeBackup b;
    b.deviceType = 8;
    b.identity = {10, 6, 11, 20};
    b.serialNumber = 4711;
    b.time = QDateTime(QDate(2026, 12, 17), QTime(10, 31, 5));
    b.change = QStringLiteral("Adjust factors");
    b.display = TarnConfiguration{};
    b.display->deviceType = 8;
    // Bytes no reading interprets and patterns no decimal text keeps.
    b.held.indexes = {{9, {'k', ' ', 'g', 0, 0x5A}}, {17, {0, 0x7F, 0x1F, 0, 0x14}}, {18, {1, 44, 7, 8, 9}}};
    // Kept as raw 32-bit patterns. 0xFFFFFFFF and 0x7FC00001 are both NaN as IEEE singles, and NaN
    // is unequal even to itself, so comparing floats would fail after a perfect round trip.
    b.held.coefficients = {
        {64, 0xFFFFFFFFU}, {65, 0x3F80E6B2U}, {92, 0x7FC00001U}, {112, 0x3C6DA13DU}, {113, 0xFEFFFFFFU}};
    return b;
}

class GaugeBackupTest : public ::testing::Test {
protected:
    std::filesystem::path folder() const { return (dir.path() + QStringLiteral("/backups")).toStdString(); }
    // The directory is made first because QFile creates a missing file but not its missing
    // parents. A failed ASSERT_TRUE leaves only this helper; the calling test runs on.
    void writeFile(const char *name, const QByteArray &bytes) {
        std::filesystem::create_directories(folder());
        QFile file(QString::fromStdString((folder() / name).string()));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    // Deleted with its contents after each test, so a suffix such as _2 depends only on what that
    // test wrote itself.
    QTemporaryDir dir;
};

TEST_F(GaugeBackupTest, WhatIsWrittenReadsBackBitForBit) {
    const GaugeBackup b = sampleBackup();
    const BackupWriteResult written = writeBackup(folder(), b);
    ASSERT_TRUE(written.path) << written.error.toStdString();
    EXPECT_EQ(written.path->filename(), "SIKT-Leak_SN4711_20261217-103105.Tarn");
    // The default-constructed iterator is the end of the directory, so this counts every entry,
    // whatever its name or extension.
    const auto files = std::distance(std::filesystem::directory_iterator(folder()), {});
    EXPECT_EQ(files, 1);  // no temporary file is left behind

    QString problem;
    const std::optional<GaugeBackup> r = readBackup(*written.path, problem);
    ASSERT_TRUE(r) << problem.toStdString();
    EXPECT_EQ(r->deviceType, 8);
    EXPECT_EQ(r->identity, b.identity);
    EXPECT_EQ(r->serialNumber, 4711);
    EXPECT_EQ(r->time, b.time);
    EXPECT_EQ(r->change, b.change);
    ASSERT_TRUE(r->display);
    EXPECT_EQ(r->display->deviceType, 8);
    EXPECT_EQ(r->held, b.held);
    EXPECT_EQ(r->gaugeText(), "SIKT (Leak), serial number 4711");

    // Open reads it as any configuration file.
    EXPECT_FALSE(tarnConfigurationProblem(*IniFile::load(*written.path)));
}

TEST_F(GaugeBackupTest, ABackupIsNeverReplaced) {
    GaugeBackup b = sampleBackup();
    const BackupWriteResult first = writeBackup(folder(), b);
    // The single difference between the two backups. Reading coefficient 64 from both files shows
    // that the second write left the first one's content alone.
    b.held.coefficients[64] = 0x3F800000U;
    const BackupWriteResult second = writeBackup(folder(), b);  // the same gauge in the same second
    ASSERT_TRUE(first.path && second.path);
    EXPECT_NE(*first.path, *second.path);
    EXPECT_EQ(second.path->filename(), "SIKT-Leak_SN4711_20261217-103105_2.Tarn");
    QString problem;
    EXPECT_EQ(readBackup(*first.path, problem)->held.coefficients.at(64), 0xFFFFFFFFU);
    EXPECT_EQ(readBackup(*second.path, problem)->held.coefficients.at(64), 0x3F800000U);
}

TEST_F(GaugeBackupTest, AFolderThatCannotBeMadeIsAnErrorNotACrash) {
    // A plain file where a directory is needed makes creating the folder fail regardless of the
    // user's permissions.
    writeFile("file", "x");
    const BackupWriteResult r = writeBackup(folder() / "file" / "backups", sampleBackup());
    EXPECT_FALSE(r.path);
    EXPECT_TRUE(r.error.startsWith("The folder ")) << r.error.toStdString();
}

TEST_F(GaugeBackupTest, DamagedFilesAreListedApartWithTheirProblem) {
    ASSERT_TRUE(writeBackup(folder(), sampleBackup()).path);
    // a.Tarn has no Backup section. The others spoil one value each: b a time that is no time, c a
    // word for a number, d three bytes where an index has five, e 300 for a single byte, f 70000
    // where two bytes end at 65535, g a decimal NaN, h seven hex digits instead of eight, i a 256
    // among the bytes.
    const std::pair<const char *, const char *> damaged[] = {
        {"a.Tarn", "[Configuration]\r\nGeraeteClassGroup=4\r\n"},
        {"b.Tarn", "[Backup]\r\nDeviceType=4\r\nIdentification=10 5 8 12\r\nTime=yesterday\r\n"},
        {"c.Tarn",
         "[Backup]\r\nDeviceType=4\r\nIdentification=10 5 8 12\r\nTime=2026-12-17T10:00:00\r\n"
         "AdjustZero=zero\r\n"},
        {"d.Tarn",
         "[Backup]\r\nDeviceType=4\r\nIdentification=10 5 8 12\r\nTime=2026-12-17T10:00:00\r\n"
         "Index4=1 2 3\r\n"},
        {"e.Tarn",
         "[Backup]\r\nDeviceType=4\r\nIdentification=10 5 8 12\r\nTime=2026-12-17T10:00:00\r\n"
         "HeldStartUnit=300\r\n"},
        {"f.Tarn",
         "[Backup]\r\nDeviceType=4\r\nIdentification=10 5 8 12\r\nTime=2026-12-17T10:00:00\r\n"
         "LeakStopTime=70000\r\n"},
        {"g.Tarn",
         "[Backup]\r\nDeviceType=4\r\nIdentification=10 5 8 12\r\nTime=2026-12-17T10:00:00\r\n"
         "AdjustZero=nan\r\n"},
        {"h.Tarn",
         "[Backup]\r\nDeviceType=4\r\nIdentification=10 5 8 12\r\nTime=2026-12-17T10:00:00\r\n"
         "Coefficient64=7FC0000\r\n"},
        {"i.Tarn",
         "[Backup]\r\nDeviceType=4\r\nIdentification=10 5 8 12\r\nTime=2026-12-17T10:00:00\r\n"
         "Index17=0 1 2 3 256\r\n"},
    };
    for (const auto &[name, bytes] : damaged) {
        writeFile(name, bytes);
    }
    writeFile("notes.txt", "not a backup");  // other files are none of its business

    const std::vector<BackupEntry> entries = listBackups(folder());
    // One good backup and nine damaged files; notes.txt does not count. The good one has to come
    // first.
    ASSERT_EQ(entries.size(), 10U);
    EXPECT_TRUE(entries[0].backup);
    for (std::size_t i = 1; i < entries.size(); ++i) {
        EXPECT_FALSE(entries[i].backup) << entries[i].path;
        EXPECT_FALSE(entries[i].problem.isEmpty()) << entries[i].path;
    }
    EXPECT_TRUE(listBackups(folder() / "missing").empty());
}

// Serial number 12 is written last yet listed first, since the gauge sorts before the time. Within
// 4711 the later backup precedes the earlier one. By the time of the checks b.time holds the later
// time.
TEST_F(GaugeBackupTest, BackupsListByGaugeThenNewestFirst) {
    GaugeBackup b = sampleBackup();
    ASSERT_TRUE(writeBackup(folder(), b).path);
    b.time = b.time.addSecs(60);
    ASSERT_TRUE(writeBackup(folder(), b).path);
    b.serialNumber = 12;
    ASSERT_TRUE(writeBackup(folder(), b).path);
    const std::vector<BackupEntry> entries = listBackups(folder());
    ASSERT_EQ(entries.size(), 3U);
    EXPECT_EQ(entries[0].backup->serialNumber, 12);
    EXPECT_EQ(entries[1].backup->time, b.time);
    EXPECT_LT(entries[2].backup->time, b.time);
}

// Backups written before the bytes were kept: their values go back as the bytes their restore sent then.
TEST_F(GaugeBackupTest, AnEarlierBackupReadsAsTheBytesItsRestoreSent) {
    writeFile("old.Tarn",
              "[Backup]\r\nDeviceType=4\r\nIdentification=10 5 8 12\r\nSerialNumber=7\r\n"
              "Time=2026-12-17T10:00:00\r\nHeldStartUnit=3\r\nHeldMinutes=20\r\nHeldLockFun2=127\r\n"
              "HeldLockFun3=31\r\nHeldFactor1=40200000\r\nHeldChars1=107 32 103 0\r\nHeldFactor2=FEFFFFFF\r\n"
              "HeldChars2=0 0 0 0\r\nHeldFactor3=FFFFFFFF\r\nHeldChars3=0 0 0 0\r\nHeldFactor4=FFFFFFFF\r\n"
              "HeldChars4=0 0 0 0\r\nHeldFactor5=FFFFFFFF\r\nHeldChars5=0 0 0 0\r\nLeakStopTime=300\r\n"
              "AdjustZero=-0.0201423\r\nAdjustGain=1.00704932\r\n");
    QString problem;
    const std::optional<GaugeBackup> b = readBackup(folder() / "old.Tarn", problem);
    ASSERT_TRUE(b) << problem.toStdString();
    // Put together from four keys: start unit 3, HeldLockFun2 127, HeldLockFun3 31, then a 0 that
    // no key supplies, and 20 minutes.
    EXPECT_EQ(b->held.indexes.at(17), (std::array<std::uint8_t, 5>{3, 127, 31, 0, 20}));
    EXPECT_EQ(b->held.indexes.at(9), (std::array<std::uint8_t, 5>{107, 32, 103, 0, 0}));
    // High byte first: 300 = 1 * 256 + 44. The other three bytes, which the old file does not
    // record, become 0.
    EXPECT_EQ(b->held.indexes.at(18), (std::array<std::uint8_t, 5>{1, 44, 0, 0, 0}));
    // HeldFactor1 belongs to coefficient 112, HeldFactor2 to 113. Their digits are the bit pattern
    // in hex, so 40200000 is 2.5F and not a decimal number.
    EXPECT_EQ(b->held.coefficients.at(112), 0x40200000U);
    EXPECT_EQ(b->held.coefficients.at(113), 0xFEFFFFFFU);
    EXPECT_EQ(b->held.coefficients.at(64), SingleBits(-0.0201423F));
    EXPECT_EQ(b->held.coefficients.at(65), SingleBits(1.00704932F));
}

TEST_F(GaugeBackupTest, AKeeperKeepsEachValueOfAGaugeOncePerRun) {
    BackupKeeper keeper(folder());
    GaugeBackup b = sampleBackup();
    EXPECT_TRUE(keeper.keep(b, BackupItem::Adjust).path);
    // Neither a path nor an error means that this value of this gauge was already kept. Callers
    // must not take a missing path alone for a failure.
    const BackupWriteResult again = keeper.keep(b, BackupItem::Adjust);
    EXPECT_FALSE(again.path);
    EXPECT_TRUE(again.error.isEmpty());
    EXPECT_TRUE(keeper.keep(b, BackupItem::Display).path);
    b.serialNumber = 12;  // another gauge of the same type
    EXPECT_TRUE(keeper.keep(b, BackupItem::Adjust).path);
    EXPECT_EQ(listBackups(folder()).size(), 3U);
}

}  // namespace

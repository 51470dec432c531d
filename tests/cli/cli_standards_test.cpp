// presvik-cli standards and standards add: a reference gauge of this family recorded with its device type and listed
// with it; another instrument without one.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <map>
#include <memory>

#include "cli/exit_status.h"
#include "tests/support/cli_capture.h"

namespace {

// Each test gets a temporary folder of its own, and so a records database that no other test has
// written to.
class CliStandardsTest : public ::testing::Test {
protected:
    CliStandardsTest()
        : settingsFile(dir.filePath(QStringLiteral("TarnKonfig.ini")).toStdString()),
          database(dir.filePath(QStringLiteral("records.sqlite"))) {}

    // Appends the fixture's database to every command line. Runs within one test therefore share
    // their records, and a later listing sees what an earlier add stored.
    CliRun run(QStringList arguments) {
        arguments << QStringLiteral("--records") << database;
        return runCliCaptured(arguments, *stop, settingsFile);
    }

    // Everything but the serial number is fixed, and the certificate number is derived from it:
    // 41288 gets C-41288. Further options go at the end, before the --records that run() appends.
    CliRun add(const QString &serial, const QStringList &more = {}) {
        return run(QStringList{"standards", "add", "--maker", "Halden", "--model", "DPR 16", "--serial", serial,
                               "--range", "0:16", "--uncertainty", "0.0015", "--certificate", "C-" + serial, "--due",
                               "2099-12-31"} +
                   more);
    }

    // Must stay declared before settingsFile and database: members are initialised in order of
    // declaration, and both paths are built from this folder.
    QTemporaryDir dir;
    std::filesystem::path settingsFile;
    QString database;
    std::unique_ptr<StopSignal> stop = std::make_unique<StopSignal>();
};

TEST_F(CliStandardsTest, AReferenceGaugeIsRecordedAndListedWithItsDeviceType) {
    CliRun r = add(QStringLiteral("41288"), {"--device-type", "4"});
    ASSERT_EQ(r.status, ExitStatus::Done) << r.err.toStdString();
    r = add(QStringLiteral("P-7"));
    ASSERT_EQ(r.status, ExitStatus::Done) << r.err.toStdString();

    r = run({"standards"});
    ASSERT_EQ(r.status, ExitStatus::Done) << r.err.toStdString();
    // The device type stands between the serial number and the range. For P-7 the range must
    // follow the serial number directly, which shows that nothing is printed for an absent type.
    EXPECT_TRUE(r.out.contains(QStringLiteral("Halden DPR 16, serial number 41288  device type 4  0 to 16 bar")))
        << r.out.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("Halden DPR 16, serial number P-7  0 to 16 bar"))) << r.out.toStdString();

    r = run({"standards", "--json"});
    ASSERT_EQ(r.status, ExitStatus::Done) << r.err.toStdString();
    // Keyed by serial number, so the order of the listing does not matter.
    std::map<QString, QJsonValue> deviceTypes;
    for (const QJsonValue &s : QJsonDocument::fromJson(r.out.toUtf8()).object().value("standards").toArray()) {
        deviceTypes[s.toObject().value("serial").toString()] = s.toObject().value("device_type");
    }
    // QJsonValue() is JSON null, which differs from the undefined value that a missing key gives.
    // P-7 must therefore carry device_type with null rather than leave the key out.
    EXPECT_EQ(deviceTypes, (std::map<QString, QJsonValue>{{"41288", QJsonValue(4)}, {"P-7", QJsonValue()}}));
}

// A device type with a serial number that is no gauge's is refused by the records; one out of range, or without add,
// is a usage error.
TEST_F(CliStandardsTest, ADeviceTypeNeedsTheGaugesSerialNumber) {
    // The first two cases differ only in serial number and device type, so those alone decide
    // between a refusal of the input and a usage error.
    const struct {
        QStringList arguments;
        int status;
        const char *said;
    } cases[] = {
        {{"standards", "add", "--maker", "Halden", "--model", "DPR 16", "--serial", "R-1", "--range", "0:16",
          "--uncertainty", "0.0015", "--certificate", "C-1", "--due", "2099-12-31", "--device-type", "4"},
         ExitStatus::InputRefused,
         "not device type 4 with serial number \"R-1\""},
        {{"standards", "add", "--maker", "Halden", "--model", "DPR 16", "--serial", "41288", "--range", "0:16",
          "--uncertainty", "0.0015", "--certificate", "C-1", "--due", "2099-12-31", "--device-type", "13"},
         ExitStatus::Usage,
         "--device-type takes 1 to 12, not \"13\""},
        {{"standards", "--device-type", "4"}, ExitStatus::Usage, "a standard's data go with standards add"},
    };
    for (const auto &c : cases) {
        const CliRun r = run(c.arguments);
        EXPECT_EQ(r.status, c.status) << c.arguments.join(' ').toStdString() << "\n" << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(QLatin1String(c.said))) << r.err.toStdString();
    }
    // All cases ran against the same database, so an empty listing shows that no refused command
    // left a record behind.
    EXPECT_TRUE(run({"standards"}).out.contains(QStringLiteral("No reference standards")));
}

}  // namespace

// presvik-cli lab: the lab's settings and people in the records, changed only by its administrator.
#include <gtest/gtest.h>

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <memory>

#include "cli/exit_status.h"
#include "records/records_database.h"
#include "tests/support/cli_capture.h"

namespace {

// GoogleTest builds a new fixture for each test, so every test starts with an empty temporary
// directory, and neither the settings file nor the database exists in it beforehand.
class CliLabTest : public ::testing::Test {
protected:
    // Both paths are made from dir, so dir must stay declared before them: members are initialised
    // in declaration order, whatever this list says.
    CliLabTest()
        : settingsFile(dir.filePath(QStringLiteral("TarnKonfig.ini")).toStdString()),
          database(dir.filePath(QStringLiteral("records.sqlite"))) {}

    // Every command gets the same --records file, so what one run stores the next one reads. That
    // makes the order of the runs in a test matter.
    CliRun run(QStringList arguments) {
        arguments << QStringLiteral("--records") << database;
        return runCliCaptured(arguments, *stop, settingsFile);
    }

    QTemporaryDir dir;
    std::filesystem::path settingsFile;
    QString database;
    std::unique_ptr<StopSignal> stop = std::make_unique<StopSignal>();
};

TEST_F(CliLabTest, TheAdministratorSetsTheLabAndEveryoneSeesIt) {
    // With nobody in the records yet, even a well-formed setting is refused.
    CliRun r = run({"lab", "set", "Name=Fjord Lab"});
    EXPECT_EQ(r.status, ExitStatus::InputRefused);
    EXPECT_TRUE(r.err.contains(QStringLiteral("no administrator yet"))) << r.err.toStdString();

    const QString me = recordsLogin();
    // The person added is the login the test itself runs under; with the admin role, the same kind
    // of set that was refused above now succeeds.
    r = run({"lab", "add-person", me, "--name", "Mona Lund", "--role", "admin"});
    ASSERT_EQ(r.status, ExitStatus::Done) << r.err.toStdString();
    QFile logo(dir.filePath(QStringLiteral("logo.png")));
    ASSERT_TRUE(logo.open(QIODevice::WriteOnly));
    // The bytes are no real picture. Only their number comes back, as "a picture of 40 bytes" in
    // the listing.
    logo.write(QByteArray(40, 'x'));
    logo.close();
    // The C++ literal \\n passes a backslash and an n, as typed in a shell. The text listing shows
    // the same two characters, while the JSON value holds a real line break.
    r = run({"lab", "set", "Name=Fjord Lab", "Address=Kai 1\\n5003 Bergen", "Country=NO", "Logo=" + logo.fileName()});
    ASSERT_EQ(r.status, ExitStatus::Done) << r.err.toStdString();
    // NO was accepted just before; a country's full name is not.
    EXPECT_EQ(run({"lab", "set", "Country=Norway"}).status, ExitStatus::InputRefused);

    r = run({"lab"});
    ASSERT_EQ(r.status, ExitStatus::Done) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("Address: Kai 1\\n5003 Bergen  (set "))) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("Logo: (a picture of 40 bytes)"))) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("ApprovalRequired: (not set)"))) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains(me + QStringLiteral("  Mona Lund  admin  approves"))) << r.out.toStdString();

    r = run({"lab", "--json"});
    ASSERT_EQ(r.status, ExitStatus::Done) << r.err.toStdString();
    const QJsonObject settings = QJsonDocument::fromJson(r.out.toUtf8()).object().value("settings").toObject();
    EXPECT_EQ(settings.value("Address").toObject().value("value").toString(), QStringLiteral("Kai 1\n5003 Bergen"));
    EXPECT_EQ(settings.value("Country").toObject().value("by").toString(), me);

    // A malformed login counts as refused input, but an unknown role is a usage error, so the two
    // give different exit statuses.
    EXPECT_EQ(run({"lab", "add-person", "Not A Login", "--name", "X", "--role", "bench"}).status,
              ExitStatus::InputRefused);
    EXPECT_EQ(run({"lab", "add-person", "ada", "--name", "Ada Berg", "--role", "chief"}).status, ExitStatus::Usage);
    EXPECT_EQ(run({"lab", "init"}).status, ExitStatus::InputRefused) << "SQLite has no roles to set up";
}

}  // namespace

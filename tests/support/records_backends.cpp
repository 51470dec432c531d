#include "tests/support/records_backends.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>

#include "records/records_database.h"

namespace {

bool postgresWanted() {
    return qEnvironmentVariable("PRESVIK_TEST_POSTGRES") == QLatin1String("1");
}

// Runs one statement on the server's "postgres" database, reached through libpq's PG* environment; the
// server's message when it fails.
QString onServer(const QString &statement) {
    const QString connection = QStringLiteral("records-test-server-") + QUuid::createUuid().toString(QUuid::Id128);
    QString problem;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), connection);
        db.setDatabaseName(QStringLiteral("postgres"));
        if (!db.open()) {
            problem = db.lastError().text();
        } else {
            QSqlQuery query(db);
            if (!query.exec(statement)) {
                problem = query.lastError().text();
            }
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(connection);
    return problem;
}

}  // namespace

std::string recordsBackendName(const testing::TestParamInfo<RecordsBackend> &info) {
    return info.param == RecordsBackend::SQLite ? "SQLite" : "PostgreSQL";
}

void RecordsBackendTest::SetUp() {
    ASSERT_TRUE(folder_.isValid());
    QString name = folder_.filePath(QStringLiteral("records.sqlite"));
    if (GetParam() == RecordsBackend::PostgreSQL) {
        if (!postgresWanted()) {
            GTEST_SKIP() << "PostgreSQL cases run with PRESVIK_TEST_POSTGRES=1 and a server in libpq's PG* "
                            "environment (scripts/test starts one)";
        }
        const QString database = QStringLiteral("presvik_test_") + QUuid::createUuid().toString(QUuid::Id128);
        const QString problem = onServer(QStringLiteral("CREATE DATABASE ") + database);
        ASSERT_TRUE(problem.isEmpty()) << problem.toStdString();
        postgresDatabase_ = database;
        // No host, port or user: libpq takes them from its environment.
        name = QStringLiteral("postgresql:///") + database;
    }
    QString problem;
    const auto location = parseRecordsLocation(name, problem);
    ASSERT_TRUE(location) << problem.toStdString();
    location_ = *location;
}

void RecordsBackendTest::TearDown() {
    if (!postgresDatabase_.isEmpty()) {
        // FORCE: a connection a failed test left open does not keep the database.
        const QString problem =
            onServer(QStringLiteral("DROP DATABASE ") + postgresDatabase_ + QStringLiteral(" WITH (FORCE)"));
        EXPECT_TRUE(problem.isEmpty()) << problem.toStdString();
    }
}

Tamper::Tamper(const RecordsLocation &location)
    : name_(QStringLiteral("records-tamper-") + QUuid::createUuid().toString(QUuid::Id128)) {
    addRecordsConnection(location, name_);
    QSqlDatabase db = QSqlDatabase::database(name_, false);
    EXPECT_TRUE(db.open()) << db.lastError().text().toStdString();
}

Tamper::~Tamper() {
    QSqlDatabase::database(name_, false).close();
    QSqlDatabase::removeDatabase(name_);
}

QString Tamper::run(const QString &statement) {
    QSqlQuery query(QSqlDatabase::database(name_, false));
    return query.exec(statement) ? QString() : query.lastError().text();
}

QVariant Tamper::value(const QString &statement) {
    QSqlQuery query(QSqlDatabase::database(name_, false));
    return query.exec(statement) && query.next() ? query.value(0) : QVariant();
}

#pragma once

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QVariant>
#include <string>

#include "records/records_location.h"

// The databases the records tests run on: SQLite in a temporary folder always, and PostgreSQL when
// PRESVIK_TEST_POSTGRES=1 (scripts/test runs the suite with a throw-away server, its address in libpq's PG*
// environment); without it the PostgreSQL cases are skipped and say so.
enum class RecordsBackend { SQLite, PostgreSQL };
std::string recordsBackendName(const testing::TestParamInfo<RecordsBackend> &info);

// A fresh, empty database of the test's backend for each test (PostgreSQL: a database of its own, dropped at
// the end), and a spool file in a temporary folder.
class RecordsBackendTest : public testing::TestWithParam<RecordsBackend> {
protected:
    void SetUp() override;
    void TearDown() override;

    const RecordsLocation &location() const { return location_; }
    QString spoolPath() const { return folder_.filePath(QStringLiteral("spool.sqlite")); }
    QString folder() const { return folder_.path(); }

private:
    QTemporaryDir folder_;
    RecordsLocation location_;
    QString postgresDatabase_;  // to drop at the end
};

// A connection of the test's own, for what the records never do themselves: change what is recorded, or look
// at how it is stored.
class Tamper {
public:
    explicit Tamper(const RecordsLocation &location);
    ~Tamper();
    Tamper(const Tamper &) = delete;
    Tamper &operator=(const Tamper &) = delete;
    // The database's message; empty when the statement ran.
    QString run(const QString &statement);
    QVariant value(const QString &statement);

private:
    QString name_;
};

// In a test file: INSTANTIATE_RECORDS_BACKENDS(SuiteName);
#define INSTANTIATE_RECORDS_BACKENDS(suite)                                                                        \
    INSTANTIATE_TEST_SUITE_P(Backends, suite, testing::Values(RecordsBackend::SQLite, RecordsBackend::PostgreSQL), \
                             recordsBackendName)

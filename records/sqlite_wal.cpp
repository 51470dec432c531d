/*
 * Switches a SQLite file to WAL, waiting for the write lock and trying once more if refused.
 */
#include "records/sqlite_wal.h"

#include <QSqlQuery>
#include <QString>

bool turnToWal(QSqlQuery &query) {
    if (query.exec(QStringLiteral("PRAGMA journal_mode=WAL"))) {
        return true;
    }
    if (query.exec(QStringLiteral("BEGIN IMMEDIATE"))) {
        query.exec(QStringLiteral("COMMIT"));
    }
    return query.exec(QStringLiteral("PRAGMA journal_mode=WAL"));
}

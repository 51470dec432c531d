/*
 * Runs statements with bound values and turns search text into LIKE patterns.
 */
#include "records/sql_statement.h"

#include <QSqlQuery>
#include <QString>

bool runStatement(QSqlQuery &query, const QString &statement, const QVariantList &values) {
    if (values.isEmpty()) {
        return query.exec(statement);
    }
    if (!query.prepare(statement)) {
        return false;
    }
    for (const QVariant &value : values) {
        query.addBindValue(value);
    }
    return query.exec();
}

QString likePattern(const QString &search) {
    QString escaped = search.toLower();
    // Backslashes are doubled first, or those put before % and _ would be doubled as well: 5%_A
    // becomes %5\%\_a%.
    escaped.replace(QLatin1Char('\\'), QStringLiteral("\\\\"))
        .replace(QLatin1Char('%'), QStringLiteral("\\%"))
        .replace(QLatin1Char('_'), QStringLiteral("\\_"));
    return QLatin1Char('%') + escaped + QLatin1Char('%');
}

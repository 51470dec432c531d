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

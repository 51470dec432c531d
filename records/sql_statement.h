#pragma once

#include <QVariantList>

class QSqlQuery;
class QString;

// Runs one statement with its values bound, never built into its text.
bool runStatement(QSqlQuery &query, const QString &statement, const QVariantList &values = {});

#pragma once

#include <QVariantList>

class QSqlQuery;
class QString;

// Runs one statement with its values bound, never built into its text.
bool runStatement(QSqlQuery &query, const QString &statement, const QVariantList &values = {});

// The pattern of a LIKE whose escape character is the backslash, finding `search` anywhere, in lower case, with the
// %, _ and backslashes in it taken as they are.
QString likePattern(const QString &search);

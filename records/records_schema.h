#pragma once

#include <QString>
#include <QStringList>
#include <initializer_list>

#include "gauge/gauge_event.h"

// The records' tables as numbered migration steps, and what SQLite and PostgreSQL write differently.
enum class RecordsDialect { SQLite, PostgreSQL };

// The statements of migration step `version` (1 up to RecordsDatabase::kSchemaVersion), which the database
// runs in one transaction together with the new version's row.
QStringList migrationStep(int version, RecordsDialect dialect);

// The key of a snapshot's content: the SHA-256 (hex) of memoryText, "\n--\n" and the *.Tarn text, as UTF-8.
QString snapshotHash(const GaugeSnapshot &snapshot);
// The same of the content as the records keep it (the memory as memoryText writes it), to check it against its key.
QString snapshotContentHash(const QString &memory, const QString &tarn);

// Triggers that refuse any change or deletion of the tables' rows (and on PostgreSQL their truncation): a
// correction is a new row. PostgreSQL's call records_never_change(), made by step 1.
QStringList neverChangeSQLite(std::initializer_list<const char *> tablesNeverChanged);
QStringList neverChangePostgreSQL(std::initializer_list<const char *> tablesNeverChanged);

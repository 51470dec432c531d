#pragma once

class QSqlQuery;

// Turns the SQLite file of the query's connection to WAL. Of several connections opening a new file at once,
// the one turning it holds it a moment, and SQLite refuses the others at once rather than wait (the busy
// timeout does not serve there): they wait for that lock as a writer would, then find the file turned.
bool turnToWal(QSqlQuery &query);

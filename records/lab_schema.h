#pragma once

#include <QStringList>

#include "records/records_schema.h"

// The lab's own rows and who recorded each row (migration step 7): the lab's settings and people as histories
// (the newest row of a key or a login counts), and every row a bench, an approver or an administrator adds naming
// its database role. On PostgreSQL the server fills in who records a row (its login role, never a name the client
// sends) and enforces the lab's rules against anyone who can reach it: an approval is by another role than any that
// started the calibration, took or withdrew a point of it or wrote factors to its gauge during it; a certificate
// carries the approval recorded and the hashes of its own bytes, and is issued without one only where the lab's
// settings allow; a gauge's identity never changes and its seen times only move forward. SQLite keeps the same
// rules through the program only.
QStringList labStep(RecordsDialect dialect);

// The lab's settings a record holds, by key.
const QStringList &labSettingKeys();

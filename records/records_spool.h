#pragma once

#include <QString>
#include <vector>

#include "records/recorded_event.h"

// Events waiting on this PC for the database they belong to (named by its location's name), in a SQLite file
// of their own: each held whole (as records_json keeps an event) under its UUID, so that sending it twice is
// harmless. One connection of this thread, like RecordsDatabase.
class RecordsSpool {
public:
    explicit RecordsSpool(QString path);
    ~RecordsSpool();
    RecordsSpool(const RecordsSpool &) = delete;
    RecordsSpool &operator=(const RecordsSpool &) = delete;

    // Keeps the event durably (committed and synced) before returning.
    bool add(const QString &databaseName, const RecordedEvent &event, QString &problem);
    // The events waiting for that database, oldest first.
    std::vector<RecordedEvent> waiting(const QString &databaseName, QString &problem);
    // Once an event is recorded in its database.
    bool remove(const QString &eventId, QString &problem);
    int count(const QString &databaseName, QString &problem);

private:
    bool open(QString &problem);

    QString path_;
    QString connectionName_;
    bool opened_ = false;
};

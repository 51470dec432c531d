#pragma once

#include <QString>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include "records/recorded_event.h"
#include "records/records_database.h"
#include "records/records_location.h"

// The gauge records of one database, with the spool beside it: what cannot be recorded in the database (a
// server that cannot be reached, is full or does not answer within the bound, a disk that is full, a file that is
// damaged or of a newer program) waits in the spool and goes there with the next sync, each event exactly once.
//
// Qt SQL connections belong to the thread that opens them: an object is used only by the thread that made it,
// and each thread that records makes its own.
class GaugeRecords {
public:
    GaugeRecords(RecordsLocation location, QString spoolPath);
    ~GaugeRecords();
    GaugeRecords(const GaugeRecords &) = delete;
    GaugeRecords &operator=(const GaugeRecords &) = delete;

    const RecordsLocation &location() const { return location_; }

    // Whether the database can be read and written, opened and brought to this program's schema at the first
    // call. The message says why not: "The records database ... has schema version 3; this program knows
    // versions up to 1 and writes nothing to it.".
    bool available(QString &problem);

    enum class Outcome { Recorded, Spooled, Lost };
    struct RecordResult {
        Outcome outcome = Outcome::Recorded;
        QString problem;  // why not recorded in the database; for Lost also why not spooled
        RecordsFailure failure = RecordsFailure::Refused;  // why not recorded in the database
    };
    // Records the event durably (committed and synced) before returning. After the database failed once this
    // object does not try it again: events go to the spool at once, so that the gauge work never waits on a
    // server that has gone.
    RecordResult record(RecordedEvent event);

    // The gauges known, newest seen first; `search` matches the serial number, the device name or type, or the
    // last-seen date as text. Empty with `problem` set when the database cannot be read.
    std::vector<GaugeSummary> gauges(const QString &search, QString &problem);
    // Every gauge with this serial number (one per device type), each with its events oldest first.
    std::vector<GaugeHistory> history(std::int32_t serialNumber, QString &problem);

    // Sends the spooled events of this database to it, each once; they leave the spool as they are recorded.
    struct SyncResult {
        int sent = 0;
        int left = 0;  // still spooled (the database failed meanwhile)
        QString problem;
    };
    SyncResult sync();
    // Number of events of this database waiting in the spool.
    int spooled(QString &problem);

    // The backups kept so far (folder and its subfolders) become snapshots and "backup-kept" events, each file
    // once: a file already imported (by its content's hash) adds nothing.
    struct ImportResult {
        int added = 0;
        int known = 0;         // imported before
        QStringList problems;  // files that are no backup, with why
        QString failure;       // the database failed: the files not imported yet stay as they are, for a next time
    };
    ImportResult importBackups(const std::filesystem::path &folder, const QString &user, const QString &host,
                               const QString &face);

private:
    RecordsLocation location_;
    QString spoolPath_;
    std::unique_ptr<RecordsDatabase> database_;
    bool failed_ = false;  // the database failed in this object's life: spool at once
    QString failure_;
    RecordsFailure failureKind_ = RecordsFailure::Refused;
};

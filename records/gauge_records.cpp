// The gauge records with their spool: the database when it can be written, the spool when it cannot.
// (sync(), spooled(): records_spool.cpp; importBackups(): records_backup_import.cpp.)
#include "records/gauge_records.h"

#include <QUuid>

#include "records/records_database.h"
#include "records/records_spool.h"

GaugeRecords::GaugeRecords(RecordsLocation location, QString spoolPath)
    : location_(std::move(location)), spoolPath_(std::move(spoolPath)) {}

GaugeRecords::~GaugeRecords() = default;

bool GaugeRecords::available(QString &problem) {
    if (failed_) {
        problem = failure_;
        return false;
    }
    if (!database_) {
        database_ = std::make_unique<RecordsDatabase>(location_);
    }
    if (database_->open(problem)) {
        return true;
    }
    failed_ = true;
    failure_ = problem;
    failureKind_ = database_->lastFailure();
    return false;
}

GaugeRecords::RecordResult GaugeRecords::record(RecordedEvent event) {
    // The key and the time first, so that the spool and the database keep the same event.
    if (event.id.isEmpty()) {
        event.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    }
    if (!event.event.time.isValid()) {
        event.event.time = QDateTime::currentDateTimeUtc();
    }
    QString problem;
    bool added = false;
    if (available(problem)) {
        if (database_->insert(event, added, problem)) {
            return RecordResult{};  // recorded
        }
        failed_ = true;
        failure_ = problem;
        failureKind_ = database_->lastFailure();
    }
    RecordsSpool spool(spoolPath_);
    QString spoolProblem;
    if (spool.add(location_.name, event, spoolProblem)) {
        return {Outcome::Spooled, failure_, failureKind_};
    }
    return {Outcome::Lost, failure_ + QStringLiteral(" ") + spoolProblem, failureKind_};
}

std::vector<GaugeSummary> GaugeRecords::gauges(const QString &search, QString &problem) {
    if (!available(problem)) {
        return {};
    }
    return database_->gauges(search, problem);
}

std::vector<GaugeHistory> GaugeRecords::history(std::int32_t serialNumber, QString &problem) {
    if (!available(problem)) {
        return {};
    }
    return database_->history(serialNumber, problem);
}

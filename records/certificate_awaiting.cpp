// The closed calibrations that wait for their certificate.
#include <QSqlQuery>
#include <QVariant>

#include "records/certificate_records.h"
#include "records/records_database.h"
#include "records/sql_statement.h"

// The left join keeps calibrations without an approval; their approver then reads as empty text. A
// calibration whose certificate was replaced by that of another calibration still has its own
// certificate row, so it does not come back into this list. The id settles the order of two closed
// at the same time.
std::vector<AwaitingCertificate> CertificateRecords::awaiting(QString &problem) {
    std::vector<AwaitingCertificate> waiting;
    const bool read = database_->read(
        [&](QSqlQuery &query) {
            if (!runStatement(query,
                              QStringLiteral("SELECT c.id, c.device_type, c.serial_number, c.closed, c.user_name,"
                                             " c.conforms, a.approved_by FROM calibrations c"
                                             " LEFT JOIN certificate_approvals a ON a.calibration_id = c.id"
                                             " WHERE c.state = 'closed' AND NOT EXISTS"
                                             " (SELECT 1 FROM certificates k WHERE k.calibration_id = c.id)"
                                             " ORDER BY c.closed DESC, c.id"),
                              {})) {
                return false;
            }
            while (query.next()) {
                waiting.push_back({query.value(0).toString(), query.value(1).toInt(), query.value(2).toInt(),
                                   recordsTimeOfText(query.value(3).toString()), query.value(4).toString(),
                                   query.value(5).toInt() == 1, query.value(6).toString()});
            }
            return true;
        },
        problem);
    // A failed read gives an empty list even when rows were gathered before the failure, so the
    // caller never works with part of the list.
    return read ? waiting : std::vector<AwaitingCertificate>{};
}

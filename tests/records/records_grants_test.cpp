// A lab's server as the README sets it up: the benches' role records and reads with the grants given there, and
// the server refuses it any change to an event, a snapshot, a standard, a closed calibration or a certificate.
#include <gtest/gtest.h>

#include <QUuid>

#include "records/calibration_records.h"
#include "records/certificate_records.h"
#include "records/gauge_records.h"
#include "tests/support/calibration_samples.h"
#include "tests/support/records_backends.h"

namespace {

class RecordsGrantsTest : public RecordsBackendTest {};

TEST_P(RecordsGrantsTest, TheBenchRoleRecordsButChangesNoEvent) {
    // The owner's first start makes the tables.
    GaugeRecords owner(location(), spoolPath());
    QString problem;
    ASSERT_TRUE(owner.available(problem)) << problem.toStdString();

    const QString role = QStringLiteral("presvik_bench_") + QUuid::createUuid().toString(QUuid::Id128);
    Tamper server(location());
    for (const QString &grant : {QStringLiteral("CREATE ROLE %1 NOLOGIN").arg(role),
                                 QStringLiteral("GRANT USAGE ON SCHEMA public TO %1").arg(role),
                                 QStringLiteral("GRANT SELECT ON schema_version TO %1").arg(role),
                                 QStringLiteral("GRANT SELECT, INSERT ON events, snapshots TO %1").arg(role),
                                 QStringLiteral("GRANT SELECT, INSERT, UPDATE (device_class, device_group, firmware, "
                                                "first_seen, last_seen) ON gauges TO %1")
                                     .arg(role),
                                 QStringLiteral("GRANT SELECT, INSERT ON reference_standards, calibration_standards, "
                                                "calibration_points, calibration_withdrawals TO %1")
                                     .arg(role),
                                 QStringLiteral("GRANT SELECT, INSERT, UPDATE (state, closed, adjust, evaluation, "
                                                "conforms, after_hash) ON calibrations TO %1")
                                     .arg(role),
                                 QStringLiteral("GRANT SELECT, INSERT ON certificates, certificate_approvals, "
                                                "calibration_intervals TO %1")
                                     .arg(role)}) {
        ASSERT_EQ(server.run(grant), QString());
    }

    // The bench signs in as that role (here: the server's user taking it on, which leaves only its rights).
    const std::optional<RecordsLocation> bench =
        parseRecordsLocation(QStringLiteral("dbname=%1 options='-c role=%2'").arg(location().database, role), problem);
    ASSERT_TRUE(bench) << problem.toStdString();
    GaugeRecords records(*bench, spoolPath());
    for (int n = 0; n < 2; ++n) {  // the second widens the gauge's last seen
        GaugeEvent event;
        event.kind = GaugeEventKind::UnitsWritten;
        event.deviceType = 4;
        event.serialNumber = 4711;
        event.after = GaugeSnapshot{{{{2, {1, 2, 3, 4, 5}}}, {}}, {}};
        const GaugeRecords::RecordResult result = records.record({{}, event, "ada", "bench-1", "window", {}});
        EXPECT_EQ(result.outcome, GaugeRecords::Outcome::Recorded) << result.problem.toStdString();
    }
    const std::vector<GaugeHistory> history = records.history(4711, problem);
    ASSERT_EQ(history.size(), 1U) << problem.toStdString();
    EXPECT_EQ(history[0].events.size(), 2U);

    // No event or snapshot changes, nor which gauge a history belongs to.
    for (const char *change : {"UPDATE events SET user_name = 'mallory'", "DELETE FROM events", "DELETE FROM snapshots",
                               "TRUNCATE events", "UPDATE gauges SET serial_number = 1"}) {
        Tamper bench(location());
        ASSERT_EQ(bench.run(QStringLiteral("SET ROLE %1").arg(role)), QString());
        const QString refused = bench.run(QString::fromLatin1(change));
        EXPECT_TRUE(refused.contains(QLatin1String("permission denied"))) << change << ": " << refused.toStdString();
    }
    EXPECT_EQ(records.history(4711, problem)[0].events.size(), 2U);

    // A whole calibration with its standard, a reference gauge read on its port, as a bench records one.
    using namespace calibration_samples;
    CalibrationRecords calibrations(*bench);
    ReferenceStandard gauge = standard("41288", "2030-01-01");
    gauge.deviceType = 4;
    const std::optional<QString> standardId = calibrations.addStandard(gauge, problem);
    ASSERT_TRUE(standardId) << problem.toStdString();
    CalibrationStart start = startOf({*standardId});
    start.referenceRead = ReferenceInstrument{4, 41288, std::array<std::uint8_t, 4>{10, 5, 9, 30}};
    const std::optional<QString> id = calibrations.startCalibration(start, problem);
    ASSERT_TRUE(id) << problem.toStdString();
    const CalibrationOutcome outcome = finishedOutcome();
    ASSERT_TRUE(calibrations.keepProgress(*id, outcome.progress, problem)) << problem.toStdString();
    ASSERT_TRUE(calibrations.closeCalibration(*id, outcome, snapshotWith(2), problem)) << problem.toStdString();
    for (const char *change :
         {"UPDATE calibrations SET user_name = 'mallory'", "DELETE FROM calibrations",
          "UPDATE calibrations SET reference_read_serial_number = 41289",
          "UPDATE reference_standards SET device_type = 5", "UPDATE calibration_points SET mean = 0",
          "DELETE FROM calibration_points", "UPDATE reference_standards SET due_date = '2099-01-01'",
          "DELETE FROM calibration_standards"}) {
        Tamper bench(location());
        ASSERT_EQ(bench.run(QStringLiteral("SET ROLE %1").arg(role)), QString());
        const QString refused = bench.run(QString::fromLatin1(change));
        EXPECT_TRUE(refused.contains(QLatin1String("permission denied"))) << change << ": " << refused.toStdString();
    }
    const std::optional<CalibrationRecord> kept = calibrations.calibration(*id, problem);
    ASSERT_TRUE(kept) << problem.toStdString();
    EXPECT_EQ(kept->state, CalibrationState::Closed);
    EXPECT_EQ(kept->progress.asFound.size(), outcome.progress.asFound.size());
    EXPECT_EQ(kept->start.referenceRead, start.referenceRead);
    ASSERT_EQ(kept->standards.size(), 1U);
    EXPECT_EQ(kept->standards[0].standard.deviceType, std::optional<int>(4));

    // Its certificate approved and issued, and the gauge's interval set, as a bench does; none of them changes.
    CertificateRecords certificates(*bench);
    ASSERT_TRUE(certificates.approve(*id, "bea", "bench-2", problem)) << problem.toStdString();
    const std::optional<IssuedCertificate> issued = certificates.issue(
        {*id, "Fjord Water AS", {}, {}, {}, {}, {}}, "{year}-{seq:4}", true, "cem", "bench-1",
        [](const CertificateNumbering &, QString &) {
            return std::optional<CertificateDocuments>(CertificateDocuments{"%PDF", "<dcc/>"});
        },
        problem);
    ASSERT_TRUE(issued) << problem.toStdString();
    ASSERT_TRUE(certificates.setCalibrationInterval(kDeviceType, kSerial, 12, "bea", problem)) << problem.toStdString();
    for (const char *change :
         {"UPDATE certificates SET customer_name = 'mallory'", "DELETE FROM certificates",
          "UPDATE certificate_approvals SET approved_by = 'mallory'", "DELETE FROM certificate_approvals",
          "UPDATE calibration_intervals SET months = 120", "DELETE FROM calibration_intervals"}) {
        Tamper bench(location());
        ASSERT_EQ(bench.run(QStringLiteral("SET ROLE %1").arg(role)), QString());
        const QString refused = bench.run(QString::fromLatin1(change));
        EXPECT_TRUE(refused.contains(QLatin1String("permission denied"))) << change << ": " << refused.toStdString();
    }
    const std::optional<IssuedCertificate> read = certificates.certificate(issued->number, problem);
    ASSERT_TRUE(read) << problem.toStdString();
    EXPECT_EQ(read->approvedBy, QStringLiteral("bea"));
    EXPECT_EQ(certificates.dueDates(QDate::currentDate(), 30, problem).at(0).intervalMonths, 12);
}

// Roles and grants are the server's.
INSTANTIATE_TEST_SUITE_P(Backends, RecordsGrantsTest, testing::Values(RecordsBackend::PostgreSQL), recordsBackendName);

}  // namespace

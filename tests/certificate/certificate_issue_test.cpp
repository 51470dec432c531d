// The certificate of a recorded calibration: the instrument its reference values were read from and the standards as
// recorded, and a due date stated only after a guideline sequence that left the gauge conforming.
#include "certificate/certificate_issue.h"

#include <gtest/gtest.h>

#include "calibration/calibration_sequence.h"
#include "certificate/calibration_results.h"
#include "certificate/certificate_content.h"
#include "tests/support/calibration_samples.h"
#include "tests/support/records_backends.h"

namespace {

using namespace calibration_samples;

TEST(CertificateIssue, StatesTheInstrumentTheReferenceWasReadFrom) {
    // Assembled by hand and without a stored evaluation: certificateContentOf is given the results
    // directly, so this test needs no records and does not compare anything with the points.
    CalibrationRecord record;
    record.id = QStringLiteral("calibration-1");
    record.state = CalibrationState::Closed;
    record.closed = utc("2024-06-03T12:00:00Z");
    record.start = startOf({QStringLiteral("standard-1")});
    ReferenceStandard gauge = standard("41288", "2099-12-31");
    gauge.deviceType = 4;
    record.standards.push_back({gauge, QStringLiteral("reference"), false, {}});
    const CalibrationResults results{*finishedOutcome().asFound, std::nullopt};
    // Of the firmware bytes 10, 5, 9 and 30, the last two are stated, with two digits each:
    // "09.30". If the firmware is not known, the instrument is still stated, with an empty text
    // for it.
    const struct {
        std::optional<ReferenceInstrument> read;
        bool stated;
        const char *firmware;
    } cases[] = {
        {ReferenceInstrument{4, 41288, std::array<std::uint8_t, 4>{10, 5, 9, 30}}, true, "09.30"},
        {ReferenceInstrument{4, 41288, std::nullopt}, true, ""},
        {std::nullopt, false, ""},  // typed, or from a file
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.firmware);
        // This is all that changes between the cases. The standard stays the same, so the checks
        // at the end show that its device type does not depend on an instrument having been read.
        record.start.referenceRead = c.read;
        const std::optional<CertificateContent> content =
            certificateContentOf(record, results, LabDetails{}, CertificateRequest{}, CertificateNumbering{},
                                 QStringLiteral("cem"), std::nullopt);
        ASSERT_EQ(content->referenceRead.has_value(), c.stated);
        if (c.stated) {
            EXPECT_EQ(content->referenceRead->deviceType, 4);
            // The instrument gives its serial number as a number; the certificate states it as
            // text.
            EXPECT_EQ(content->referenceRead->serialNumber, QStringLiteral("41288"));
            EXPECT_EQ(content->referenceRead->firmware, QLatin1String(c.firmware));
        }
        ASSERT_EQ(content->standards.size(), 1U);
        EXPECT_EQ(content->standards[0].deviceType, std::optional<int>(4));
    }
}

class CertificateIssueTest : public RecordsBackendTest {};

// The customer asked for a due date: it counts from a guideline calibration that left the gauge conforming, as the
// gauge history counts it; a quick check or a gauge that does not conform states none, and needs no interval.
TEST_P(CertificateIssueTest, StatesADueDateOnlyAfterAGuidelineSequenceThatLeftTheGaugeConforming) {
    CalibrationRecords calibrations(location());
    CertificateRecords certificates(location());
    QString problem;
    const std::optional<QString> standardId = calibrations.addStandard(standard("R-17", "2099-12-31"), problem);
    ASSERT_TRUE(standardId) << problem.toStdString();
    LabDetails lab;
    lab.name = QStringLiteral("Pressure Lab");
    lab.address = QStringLiteral("Main Street 1\n12345 Town");
    lab.countryCode = QStringLiteral("NO");
    lab.statesDueDate = true;
    // One case is refused: sequence C, conforming, with no interval set. The due date would be
    // stated there but cannot be computed; the other cases without an interval state none and are
    // issued.
    const struct {
        CalibrationSequence sequence;
        bool conforms;
        int intervalMonths;  // 0: none set
        bool issued;
        bool statesDueDate;
    } cases[] = {
        {sequenceC(), true, 12, true, true},     {sequenceC(), true, 0, false, false},
        {*quickCheck(3), true, 12, true, false}, {*quickCheck(3), true, 0, true, false},
        {sequenceC(), false, 12, true, false},   {sequenceB(), false, 0, true, false},
    };
    // Each case gets a gauge of its own, starting at serial number 101. An interval set for one
    // gauge would otherwise still be there for a later case that needs none.
    std::int32_t serial = 100;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.sequence.version.toStdString() + (c.conforms ? " conforming, " : " not conforming, ") +
                     std::to_string(c.intervalMonths) + " months");
        CalibrationStart start = startOf({*standardId}, ++serial);
        // Has to be set before the calibration starts and before evaluated is called below, since
        // both take the sequence from this setup.
        start.setup.sequence = c.sequence;
        const std::optional<QString> id = calibrations.startCalibration(start, problem);
        ASSERT_TRUE(id) << problem.toStdString();
        // Found within its permissible error, or 50 mbar high.
        CalibrationOutcome outcome;
        // There is no adjust and no as-left phase, so the as-found verdict is the calibration's.
        // An error of 0.05 bar is the 50 mbar that makes it fail.
        outcome.progress.asFound = phasePoints(c.conforms ? 0.0 : 0.05, c.sequence);
        outcome.asFound = evaluated(outcome.progress.asFound, start.setup);
        ASSERT_EQ(outcome.asFound->conforms, c.conforms);
        ASSERT_TRUE(calibrations.closeCalibration(*id, outcome, std::nullopt, problem)) << problem.toStdString();
        if (c.intervalMonths > 0) {
            ASSERT_TRUE(certificates.setCalibrationInterval(kDeviceType, serial, c.intervalMonths,
                                                            QStringLiteral("bea"), problem))
                << problem.toStdString();
        }
        // Read back from the records, since closing sets the time. It is turned into a local date
        // because the due date below is counted from that.
        const QDate closed = calibrations.calibration(*id, problem).value().closed.toLocalTime().date();

        // Clears what earlier calls may have left, so that the text checked below comes from
        // issueCertificate.
        problem.clear();
        const std::optional<IssuedCertificate> issued = issueCertificate(
            calibrations, certificates, lab, {*id, QStringLiteral("Fjord Water AS"), {}, {}, {}, {}, {}},
            QStringLiteral("cem"), QStringLiteral("lab-pc"), problem);
        ASSERT_EQ(issued.has_value(), c.issued) << problem.toStdString();
        if (!issued) {
            EXPECT_TRUE(problem.contains(QLatin1String("has no calibration interval"))) << problem.toStdString();
            continue;
        }
        EXPECT_EQ(issued->dcc.contains("Recommended date of the next calibration"), c.statesDueDate);
        // The fixed 12 fits because the one case that states a due date has an interval of 12
        // months. For the others the same date must not appear in the DCC.
        EXPECT_EQ(issued->dcc.contains(closed.addMonths(12).toString(Qt::ISODate).toUtf8()), c.statesDueDate);
    }
}

INSTANTIATE_RECORDS_BACKENDS(CertificateIssueTest);

}  // namespace

// Calibrations in the gauge records on SQLite and PostgreSQL: recorded from start to close and read back whole,
// every point kept as it is taken, never changed once closed, corrections that name what they correct, and the
// standards refused past their due date, outside their range or for another instrument read on the reference port
// unless overridden with a reason.
#include "records/calibration_records.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QTemporaryDir>
#include <algorithm>
#include <string>
#include <vector>

#include "calibration/calibration_json.h"
#include "calibration/calibration_plan.h"
#include "records/gauge_records.h"
#include "records/records_database.h"
#include "records/records_schema.h"
#include "tests/support/calibration_samples.h"
#include "tests/support/records_backends.h"

namespace {

using namespace calibration_samples;

// Each step of the run as its progress hook tells it: a point, or a step of the adjust.
std::vector<CalibrationProgress> progressSteps(const CalibrationProgress &whole) {
    // Each entry is a copy of the whole progress so far, not only what is new, because
    // keepProgress is told everything again each time. The adjust adds four entries, so 3 as-found
    // and 3 as-left points would give 3 + 4 + 3 = 10 entries.
    std::vector<CalibrationProgress> steps;
    CalibrationProgress progress;
    for (const TakenPoint &point : whole.asFound) {
        progress.asFound.push_back(point);
        steps.push_back(progress);
    }
    // The adjust first appears with its factors before and no point yet, then gains zero, full
    // scale and the factors after, one entry each. The whole run must have an adjust, as it is
    // dereferenced here without a check.
    progress.adjust.emplace();
    progress.adjust->before = whole.adjust->before;
    steps.push_back(progress);
    progress.adjust->zero = whole.adjust->zero;
    steps.push_back(progress);
    progress.adjust->fullScale = whole.adjust->fullScale;
    steps.push_back(progress);
    progress.adjust->after = whole.adjust->after;
    steps.push_back(progress);
    for (const TakenPoint &point : whole.asLeft) {
        progress.asLeft.push_back(point);
        steps.push_back(progress);
    }
    return steps;
}

// Compares two lists of points in order and with exact equality, so a double that loses digits on
// its way through the database fails. The ASSERT on the sizes keeps the index in range; it leaves
// only this helper, and the calling test goes on.
void expectSamePoints(const std::vector<TakenPoint> &read, const std::vector<TakenPoint> &kept) {
    ASSERT_EQ(read.size(), kept.size());
    for (std::size_t i = 0; i < read.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(read[i].step, kept[i].step);
        EXPECT_EQ(read[i].nominal, kept[i].nominal);
        EXPECT_EQ(read[i].indication.mean, kept[i].indication.mean);
        EXPECT_EQ(read[i].indication.count, kept[i].indication.count);
        EXPECT_EQ(read[i].indication.standardDeviation, kept[i].indication.standardDeviation);
        EXPECT_EQ(read[i].indication.spread, kept[i].indication.spread);
        EXPECT_EQ(read[i].reference, kept[i].reference);
    }
}

// Lines up the points of an adjust, zero before full scale, so that expectSamePoints can compare
// them; one not taken yet is left out. The caller must have checked that the adjust is there.
std::vector<TakenPoint> adjustPoints(const std::optional<AdjustRecord> &adjust) {
    std::vector<TakenPoint> points;
    for (const auto &point : {adjust->zero, adjust->fullScale}) {
        if (point) {
            points.push_back(*point);
        }
    }
    return points;
}

// Both sides must have factors or both have none. The ASSERT returns before a missing value could
// be dereferenced.
void expectFactors(const std::optional<AdjustFactors> &read, const std::optional<AdjustFactors> &kept) {
    ASSERT_EQ(read.has_value(), kept.has_value());
    if (kept) {
        EXPECT_EQ(read->zero, kept->zero);
        EXPECT_EQ(read->gain, kept->gain);
    }
}

// Compares everything a run has taken except its withdrawn points, which the tests on withdrawal
// check themselves. The adjust is looked into only when both sides have one.
void expectSameProgress(const CalibrationProgress &read, const CalibrationProgress &kept) {
    expectSamePoints(read.asFound, kept.asFound);
    ASSERT_EQ(read.adjust.has_value(), kept.adjust.has_value());
    if (kept.adjust) {
        expectFactors(read.adjust->before, kept.adjust->before);
        expectSamePoints(adjustPoints(read.adjust), adjustPoints(kept.adjust));
        // adjustPoints drops the points not taken, so a list of one does not say by its length
        // whether it is the zero or the full scale. This comparison settles which of the two is
        // there.
        EXPECT_EQ(read.adjust->zero.has_value(), kept.adjust->zero.has_value());
        expectFactors(read.adjust->after, kept.adjust->after);
    }
    expectSamePoints(read.asLeft, kept.asLeft);
}

// Runs each test against the database that RecordsBackendTest supplies through location(). The
// helpers go through the program's own interface and add the records' problem text to a failure,
// while count and Tamper work on the same database with plain SQL. A helper that fails marks the
// test as failed and hands back an empty value instead of stopping it.
class CalibrationRecordsTest : public RecordsBackendTest {
protected:
    // Returns the id the records gave the standard, which startOf needs to name it. EXPECT is used
    // because a gtest ASSERT may stand only in a function that returns void; value_or then avoids
    // reading an optional that is empty.
    QString addStandard(const ReferenceStandard &s) {
        QString problem;
        const std::optional<QString> id = records().addStandard(s, problem);
        EXPECT_TRUE(id) << problem.toStdString();
        return id.value_or(QString());
    }

    // For starts that must succeed. Tests that expect a refusal call startCalibration themselves,
    // so that they can look at its problem text.
    QString start(const CalibrationStart &s) {
        QString problem;
        const std::optional<QString> id = records().startCalibration(s, problem);
        EXPECT_TRUE(id) << problem.toStdString();
        return id.value_or(QString());
    }

    // A closed calibration of the whole outcome, its points kept one by one as they were taken.
    QString closedCalibration(const QString &standardId, const CalibrationOutcome &outcome) {
        // The order matters: points can be kept only between start and close. The standard must
        // already be in these records, and snapshotWith(2) becomes the state after the calibration
        // that a test can compare with.
        const QString id = start(startOf({standardId}));
        QString problem;
        for (const CalibrationProgress &progress : progressSteps(outcome.progress)) {
            EXPECT_TRUE(records().keepProgress(id, progress, problem)) << problem.toStdString();
        }
        EXPECT_TRUE(records().closeCalibration(id, outcome, snapshotWith(2), problem)) << problem.toStdString();
        return id;
    }

    // Reads the calibration from the records anew at each call, so a test can compare what is
    // stored before and after an attempt to change it. A failed read gives a default record, and
    // the test is marked as failed.
    CalibrationRecord read(const QString &id) {
        QString problem;
        std::optional<CalibrationRecord> record = records().calibration(id, problem);
        EXPECT_TRUE(record) << problem.toStdString();
        return record.value_or(CalibrationRecord{});
    }

    // Created at the first call and kept for the rest of the test. The tests that start from an
    // older schema rely on this: they lay out the old tables first and touch the records only
    // afterwards, so that the records meet a database already filled.
    CalibrationRecords &records() {
        if (!records_) {
            records_ = std::make_unique<CalibrationRecords>(location());
        }
        return *records_;
    }

    // Counts rows by SQL of its own, so the result does not depend on what the records choose to
    // report; withdrawn points and replaced certificates are counted too. The table name goes into
    // the statement as it is, so pass only a fixed name.
    int count(const char *table) {
        return Tamper(location()).value(QStringLiteral("SELECT COUNT(*) FROM ") + table).toInt();
    }

private:
    std::unique_ptr<CalibrationRecords> records_;
};

// A database of the first schema, with an event, is brought forward: the event stays, the calibrations' tables
// come, and a calibration of the gauge joins the gauge already known.
TEST_P(CalibrationRecordsTest, AVersionOneDatabaseKeepsItsEventsAndGainsCalibrations) {
    {
        // The block ends this connection before the records are first used, so that the old
        // database is complete and let go when they bring it forward.
        Tamper first(location());
        // The version table is made by hand and says 1, and only the statements of step 1 follow.
        // Whatever came after that step has to be added by the records themselves.
        QStringList statements{QStringLiteral("CREATE TABLE schema_version (version INTEGER NOT NULL)"),
                               QStringLiteral("INSERT INTO schema_version (version) VALUES (1)")};
        statements += migrationStep(
            1, location().kind == RecordsLocation::Kind::SQLite ? RecordsDialect::SQLite : RecordsDialect::PostgreSQL);
        // The event refers to its snapshot by this hash, which is also the snapshot's key. It is
        // computed from the same two texts that the snapshot row holds; if one of them is changed,
        // the other has to follow.
        const QString hash = snapshotContentHash(QStringLiteral("Index2=1 1 2 3 4"), QString());
        statements << QStringLiteral(
                          "INSERT INTO gauges VALUES ('gauge-1', 4711, 2, 7, 1, '08.12',"
                          " '2024-03-01T09:00:00.000Z', '2024-03-01T09:00:00.000Z')")
                   << QStringLiteral("INSERT INTO snapshots VALUES ('%1', 'Index2=1 1 2 3 4', '')").arg(hash)
                   << QStringLiteral(
                          "INSERT INTO events VALUES ('00000000-0000-4000-8000-000000000001', 'gauge-1', 2,"
                          " '7 1 8 12', 4711, 'units-read', '', '2024-03-01T09:00:00.000Z', 'ada',"
                          " 'lab-pc', 'window', 0, '', '', NULL, '%1')")
                          .arg(hash);
        // run gives back the database's error text, which is empty when the statement went
        // through. The ASSERT stops at the first failure, since later rows build on the tables and
        // rows before them.
        for (const QString &statement : statements) {
            ASSERT_EQ(first.run(statement), QString()) << statement.toStdString();
        }
    }

    // The first use of the records, and so the point where the old database is brought forward.
    // The gauge id gauge-1 shows that the calibration found the row inserted by hand and did not
    // add a second gauge.
    const QString id = start(startOf({addStandard(standard("R-17", "2099-12-31"))}));
    EXPECT_EQ(read(id).gaugeId, QStringLiteral("gauge-1"));

    Tamper tamper(location());
    // The highest version is the current one and there is still a single row, so the upgrade
    // replaces the 1 and does not add a row for each step.
    EXPECT_EQ(tamper.value(QStringLiteral("SELECT MAX(version) FROM schema_version")).toInt(),
              RecordsDatabase::kSchemaVersion);
    EXPECT_EQ(tamper.value(QStringLiteral("SELECT COUNT(*) FROM schema_version")).toInt(), 1);
    QString problem;
    const std::vector<GaugeHistory> history = GaugeRecords(location(), spoolPath()).history(kSerial, problem);
    ASSERT_EQ(history.size(), 1U) << problem.toStdString();
    ASSERT_EQ(history[0].events.size(), 1U);
    EXPECT_EQ(history[0].events[0].id, QStringLiteral("00000000-0000-4000-8000-000000000001"));
    ASSERT_TRUE(history[0].events[0].event.after);
    // The text Index2=1 1 2 3 4 comes back as entry 2 with the five bytes 1, 1, 2, 3 and 4, so a
    // snapshot stored before the upgrade can still be parsed.
    EXPECT_EQ(history[0].events[0].event.after->memory.indexes.at(2), (std::array<std::uint8_t, 5>{1, 1, 2, 3, 4}));
    // The events must still be guarded after the upgrade: the database itself refuses the
    // deletion, as the statement does not pass through the program.
    EXPECT_TRUE(tamper.run(QStringLiteral("DELETE FROM events")).contains(QLatin1String("never changed or deleted")));
}

// A database of the third schema, with a standard, is brought forward: the standard stays another kind of
// instrument (no device type), and a calibration now keeps the instrument it read its reference from, from its start.
TEST_P(CalibrationRecordsTest, AVersionThreeDatabaseGainsTheReferenceInstrument) {
    {
        // As in the test before, the old database is built in a block of its own, here with steps
        // 1 to 3 run in order, since a later step may alter what an earlier one made.
        Tamper third(location());
        const RecordsDialect dialect =
            location().kind == RecordsLocation::Kind::SQLite ? RecordsDialect::SQLite : RecordsDialect::PostgreSQL;
        QStringList statements{QStringLiteral("CREATE TABLE schema_version (version INTEGER NOT NULL)"),
                               QStringLiteral("INSERT INTO schema_version (version) VALUES (3)")};
        for (int step = 1; step <= 3; ++step) {
            statements += migrationStep(step, dialect);
        }
        // The INSERT names no columns, so its eleven values must match the table as step 3 leaves
        // it. There is no device type among them; the column comes with the upgrade and has to be
        // empty for this row.
        statements << QStringLiteral(
            "INSERT INTO reference_standards VALUES ('standard-1', 'Halden', 'DPR 16', 'R-17', 0, 16, 0.0015, 2,"
            " 'C-R-17', '2099-12-31', '2024-01-10T08:00:00.000Z')");
        for (const QString &statement : statements) {
            ASSERT_EQ(third.run(statement), QString()) << statement.toStdString();
        }
    }

    QString problem;
    const std::vector<ListedStandard> listed = records().standards(day("2024-06-03"), problem);
    ASSERT_EQ(listed.size(), 1U) << problem.toStdString();
    EXPECT_EQ(listed[0].standard.id, QStringLiteral("standard-1"));
    // No device type is different from device type 0: a standard without one counts as another
    // kind of instrument, while 0 would be outside the range of 1 to 12.
    EXPECT_EQ(listed[0].standard.deviceType, std::nullopt);

    // The instrument read has the device type and the serial number of this standard, so the
    // calibration starts without a reason to override. Otherwise the start would be refused and
    // nothing could be read back.
    ReferenceStandard gauge = standard("41288", "2099-12-31");
    gauge.deviceType = 4;
    CalibrationStart s = startOf({addStandard(gauge)});
    s.referenceRead = ReferenceInstrument{4, 41288, std::array<std::uint8_t, 4>{10, 5, 9, 30}};
    const QString id = start(s);
    EXPECT_EQ(read(id).start.referenceRead, s.referenceRead);
    Tamper tamper(location());
    EXPECT_EQ(tamper.value(QStringLiteral("SELECT MAX(version) FROM schema_version")).toInt(),
              RecordsDatabase::kSchemaVersion);
    // Two rules with two messages: the new columns of a calibration fall under what it was started
    // with, and the new column of a standard under the rule that standards never change. Both must
    // cover columns that came only with the upgrade.
    EXPECT_TRUE(tamper.run(QStringLiteral("UPDATE calibrations SET reference_read_serial_number = 1"))
                    .contains(QLatin1String("a calibration keeps what it was started with")));
    EXPECT_TRUE(tamper.run(QStringLiteral("UPDATE reference_standards SET device_type = 5"))
                    .contains(QLatin1String("never changed or deleted")));
    // Read once more, since a message of refusal alone would not show that the row was left as it
    // was.
    EXPECT_EQ(read(id).start.referenceRead, s.referenceRead);
}

// Started, every point kept as the run tells it, closed: read back whole, as a certificate needs it.
TEST_P(CalibrationRecordsTest, ACalibrationReadsBackWholeFromStartToClose) {
    // The two phases are made to differ on purpose. As found fails and as left conforms, so the
    // verdict of true checked further down can come only from the as-left phase.
    const CalibrationOutcome outcome = finishedOutcome();
    ASSERT_FALSE(outcome.asFound->conforms);
    ASSERT_TRUE(outcome.asLeft->conforms);
    const ReferenceStandard used = standard("R-17", "2099-12-31");
    const QString standardId = addStandard(used);
    const QString id = closedCalibration(standardId, outcome);

    const CalibrationRecord record = read(id);
    // Built by the same call that closedCalibration makes, so it serves as the expected value for
    // each field. The serial number is left to its default in both.
    const CalibrationStart expected = startOf({standardId});
    EXPECT_EQ(record.id, id);
    EXPECT_EQ(record.state, CalibrationState::Closed);
    EXPECT_TRUE(record.closed.isValid());
    const CalibrationStart &s = record.start;
    EXPECT_EQ(s.deviceType, expected.deviceType);
    EXPECT_EQ(s.identity, expected.identity);
    EXPECT_EQ(s.serialNumber, expected.serialNumber);
    EXPECT_EQ(s.user, expected.user);
    EXPECT_EQ(s.host, expected.host);
    EXPECT_EQ(s.face, expected.face);
    EXPECT_EQ(s.ambient.temperature, expected.ambient.temperature);
    EXPECT_EQ(s.ambient.humidity, expected.ambient.humidity);
    // A value that was not measured comes back as none and not as 0, which would read as a
    // measured pressure.
    EXPECT_EQ(s.ambient.pressure, std::nullopt);
    EXPECT_EQ(s.started, expected.started);
    EXPECT_EQ(s.corrects, QString());
    EXPECT_TRUE(s.before == expected.before);
    EXPECT_TRUE(record.after == snapshotWith(2));

    // The setup whole, so that a resumed run goes on with the same.
    const CalibrationSetup &a = s.setup;
    const CalibrationSetup &b = expected.setup;
    EXPECT_EQ(a.sequence.version, b.sequence.version);
    EXPECT_EQ(a.sequence.kind, b.sequence.kind);
    EXPECT_EQ(a.channel, b.channel);
    EXPECT_EQ(a.rangeMin, b.rangeMin);
    EXPECT_EQ(a.rangeMax, b.rangeMax);
    EXPECT_EQ(a.stability.resolution, b.stability.resolution);
    EXPECT_EQ(a.stability.noiseAllowance, b.stability.noiseAllowance);
    EXPECT_EQ(a.stability.windowMs, b.stability.windowMs);
    EXPECT_EQ(a.stability.minimumSamples, b.stability.minimumSamples);
    EXPECT_EQ(a.evaluation.resolution, b.evaluation.resolution);
    EXPECT_EQ(a.evaluation.span, b.evaluation.span);
    EXPECT_EQ(a.evaluation.reference.expanded, b.evaluation.reference.expanded);
    EXPECT_EQ(a.evaluation.reference.k, b.evaluation.reference.k);
    EXPECT_EQ(a.evaluation.permissibleError.bar, b.evaluation.permissibleError.bar);
    EXPECT_EQ(a.evaluation.permissibleError.percentOfSpan, b.evaluation.permissibleError.percentOfSpan);
    EXPECT_EQ(a.evaluation.permissibleError.percentOfReading, b.evaluation.permissibleError.percentOfReading);
    EXPECT_EQ(a.evaluation.rule, b.evaluation.rule);
    EXPECT_EQ(a.adjust, b.adjust);
    EXPECT_EQ(a.settleWithinMs, b.settleWithinMs);

    ASSERT_EQ(record.standards.size(), 1U);
    const UsedStandard &u = record.standards[0];
    // addStandard takes the sample by const reference, so the sample does not learn the id it was
    // given. The id is therefore compared with the one returned, and the other fields with the
    // sample.
    EXPECT_EQ(u.standard.id, standardId);
    EXPECT_EQ(referenceStandardName(u.standard), referenceStandardName(used));
    EXPECT_EQ(u.standard.rangeMin, used.rangeMin);
    EXPECT_EQ(u.standard.rangeMax, used.rangeMax);
    EXPECT_EQ(u.standard.expandedUncertainty, used.expandedUncertainty);
    EXPECT_EQ(u.standard.k, used.k);
    EXPECT_EQ(u.standard.certificateNumber, used.certificateNumber);
    EXPECT_EQ(u.standard.dueDate, used.dueDate);
    EXPECT_EQ(u.standard.created, used.created);
    EXPECT_EQ(u.role, QStringLiteral("reference"));
    EXPECT_FALSE(u.overridden);

    expectSameProgress(record.progress, outcome.progress);
    // The stored evaluation is the JSON of both phases, as found before as left. The order counts,
    // because QJsonArray compares element by element.
    EXPECT_EQ(record.evaluation, (QJsonArray{phaseJson(CalibrationPhase::AsFound, *outcome.asFound),
                                             phaseJson(CalibrationPhase::AsLeft, *outcome.asLeft)}));
    EXPECT_EQ(record.conforms, std::optional<bool>(true));  // as left
    // The 2 stands for the zero and full-scale points of the adjust, which are rows like the
    // others. The factors before and after are no points and add no row. Telling the growing
    // progress step by step must not add a point twice.
    EXPECT_EQ(count("calibration_points"),
              static_cast<int>(outcome.progress.asFound.size() + 2 + outcome.progress.asLeft.size()));

    // The gauge is known to the records as any gauge worked on.
    QString problem;
    const auto gauges = GaugeRecords(location(), spoolPath()).gauges(QString(), problem);
    ASSERT_EQ(gauges.size(), 1U) << problem.toStdString();
    EXPECT_EQ(gauges[0].id, record.gaugeId);
    // Once closed, the calibration is no longer offered for resuming.
    EXPECT_TRUE(records().openCalibrations(kDeviceType, kSerial, problem).empty()) << problem.toStdString();
}

// The program ends in the middle: every point kept so far is there, the calibration stays open and is found again
// to resume (its points added once however often they are told) or to abandon (its points stay).
TEST_P(CalibrationRecordsTest, AnInterruptedCalibrationKeepsItsPointsToResumeOrAbandon) {
    const CalibrationOutcome outcome = finishedOutcome();
    const std::vector<CalibrationProgress> steps = progressSteps(outcome.progress);
    // The entries of progressSteps run as found first, then the factors before, then the zero.
    // With 3 as-found points, indexes 0 to 2 are those points, 3 is the factors before and 4 = 3 +
    // 1 is the zero. The ASSERT below checks this, so a change in progressSteps does not quietly
    // move the interruption.
    const std::size_t interruptedAt = outcome.progress.asFound.size() + 1;  // the adjust's zero taken
    const CalibrationProgress &interrupted = steps[interruptedAt];
    ASSERT_TRUE(interrupted.adjust && interrupted.adjust->zero && !interrupted.adjust->fullScale);
    const QString standardId = addStandard(standard("R-17", "2099-12-31"));
    QString id;
    {
        // A second set of records on the same database, gone at the end of the block without
        // closing or abandoning. What follows goes through records(), which took no part in this
        // calibration and has to find all of it in the database.
        CalibrationRecords program(location());
        QString problem;
        const std::optional<QString> started = program.startCalibration(startOf({standardId}), problem);
        ASSERT_TRUE(started) << problem.toStdString();
        id = *started;
        for (std::size_t i = 0; i <= interruptedAt; ++i) {
            ASSERT_TRUE(program.keepProgress(id, steps[i], problem)) << problem.toStdString();
        }
    }

    QString problem;
    std::vector<CalibrationRecord> open = records().openCalibrations(kDeviceType, kSerial, problem);
    ASSERT_EQ(open.size(), 1U) << problem.toStdString();
    EXPECT_EQ(open[0].id, id);
    EXPECT_EQ(open[0].state, CalibrationState::Open);
    EXPECT_FALSE(open[0].closed.isValid());
    expectSameProgress(open[0].progress, interrupted);
    // The gauge with another serial number has nothing open, so a calibration is not offered for
    // the wrong gauge.
    EXPECT_TRUE(records().openCalibrations(kDeviceType, 815, problem).empty());

    // Resumed: the run tells its whole progress again with each new point.
    ASSERT_TRUE(records().keepProgress(id, outcome.progress, problem)) << problem.toStdString();
    // Told the same progress a second time, the records must add nothing. The comparison below
    // would see a repeated point, as expectSamePoints checks the number of points first.
    ASSERT_TRUE(records().keepProgress(id, outcome.progress, problem)) << problem.toStdString();
    open = records().openCalibrations(kDeviceType, kSerial, problem);
    ASSERT_EQ(open.size(), 1U);
    expectSameProgress(open[0].progress, outcome.progress);

    // Abandoning ends the calibration with a time but no verdict: it leaves the open ones, closed
    // holds a valid time, conforms stays empty, and the points already taken can still be read.
    ASSERT_TRUE(records().abandonCalibration(id, problem)) << problem.toStdString();
    EXPECT_TRUE(records().openCalibrations(kDeviceType, kSerial, problem).empty());
    const CalibrationRecord abandoned = read(id);
    EXPECT_EQ(abandoned.state, CalibrationState::Abandoned);
    EXPECT_TRUE(abandoned.closed.isValid());
    EXPECT_EQ(abandoned.conforms, std::nullopt);
    expectSameProgress(abandoned.progress, outcome.progress);
}

// A point withdrawn (taken back, or taken under factors the gauge no longer held) stays in the records, marked with
// its reason and never changed; the point taken in its place is recorded beside it, and only that one is read back
// as the calibration's.
TEST_P(CalibrationRecordsTest, AWithdrawnPointStaysMarkedAndTheOneTakenAgainCounts) {
    const CalibrationOutcome outcome = finishedOutcome();
    const QString id = start(startOf({addStandard(standard("R-17", "2099-12-31"))}));
    CalibrationProgress progress;
    progress.asFound = {outcome.progress.asFound[0], outcome.progress.asFound[1]};
    QString problem;
    ASSERT_TRUE(records().keepProgress(id, progress, problem)) << problem.toStdString();

    // Taken back and taken again, twice over, the second time with the very same values.
    for (const double reference : {1.5, 1.5}) {
        // The point goes into withdrawn before its reference is overwritten, as the push takes a
        // copy of the last point. Round one withdraws the original reading and puts 1.5 in its
        // place; round two withdraws that 1.5 and puts another 1.5 there, so the records cannot
        // tell the two apart by their values.
        progress.withdrawn.push_back({RunStage::AsFound, progress.asFound.back(), QStringLiteral("taken back")});
        progress.asFound.back().reference = reference;
        ASSERT_TRUE(records().keepProgress(id, progress, problem)) << problem.toStdString();
        ASSERT_TRUE(records().keepProgress(id, progress, problem)) << problem.toStdString();  // told again: no more
    }
    // Two points at first and one more in each of the two rounds make 4 rows, and each round
    // withdraws one. That leaves 2 that count, the same number as in progress.asFound.
    EXPECT_EQ(count("calibration_points"), 4);
    EXPECT_EQ(count("calibration_withdrawals"), 2);
    const CalibrationRecord record = read(id);
    expectSamePoints(record.progress.asFound, progress.asFound);
    ASSERT_EQ(record.progress.withdrawn.size(), 2U);
    EXPECT_EQ(record.progress.withdrawn[0].reason, QStringLiteral("taken back"));
    // The withdrawn points come back in the order they were withdrawn, first the one with the
    // original reference, then the one with 1.5.
    EXPECT_EQ(record.progress.withdrawn[0].point.reference, outcome.progress.asFound[1].reference);
    EXPECT_EQ(record.progress.withdrawn[1].point.reference, 1.5);
    EXPECT_EQ(record.progress.asFound.back().reference, 1.5);

    Tamper tamper(location());
    EXPECT_TRUE(tamper.run(QStringLiteral("DELETE FROM calibration_withdrawals"))
                    .contains(QLatin1String("never changed or deleted")));
    ASSERT_TRUE(records().abandonCalibration(id, problem)) << problem.toStdString();
    // Of the 4 points 2 are withdrawn, so the query finds one of the 2 that still count. A point
    // already withdrawn could be refused for that reason alone and would prove nothing about the
    // calibration's state.
    const QString pointId = tamper
                                .value(QStringLiteral("SELECT id FROM calibration_points WHERE id NOT IN"
                                                      " (SELECT point_id FROM calibration_withdrawals) LIMIT 1"))
                                .toString();
    ASSERT_FALSE(pointId.isEmpty());
    const QString insert = QStringLiteral(
        "INSERT INTO calibration_withdrawals (point_id, calibration_id, reason, withdrawn)"
        " VALUES ('%1', '%2', 'late', 'now')");
    // Refused because the calibration has been abandoned by now. Only the fact of a refusal is
    // checked here, not its wording.
    EXPECT_FALSE(tamper.run(insert.arg(pointId, id)).isEmpty());
    // Nor through another calibration that is open.
    const QString open = start(startOf({}));
    // The other calibration is open and may have withdrawals, so the state does not stand in the
    // way. It is refused because the point belongs to a different calibration.
    EXPECT_TRUE(tamper.run(insert.arg(pointId, open)).contains(QLatin1String("withdraws only its own points")));
    EXPECT_TRUE(read(id).progress.withdrawn.size() == 2U);
}

// A point withdrawn before the records took it (they were busy) is recorded with its withdrawal, so that the one
// taken again in its place, with the very same values, counts and is never withdrawn later.
TEST_P(CalibrationRecordsTest, APointWithdrawnBeforeItWasRecordedIsRecordedWithdrawn) {
    const CalibrationOutcome outcome = finishedOutcome();
    const QString id = start(startOf({addStandard(standard("R-17", "2099-12-31"))}));
    CalibrationProgress progress;
    progress.asFound = {outcome.progress.asFound[0]};
    QString problem;
    ASSERT_TRUE(records().keepProgress(id, progress, problem)) << problem.toStdString();
    // The second point, not recorded, taken back and taken again alike.
    progress.withdrawn.push_back({RunStage::AsFound, outcome.progress.asFound[1], QStringLiteral("taken back")});
    // The withdrawn point and the one in its place hold the same values, and the records have seen
    // neither. They must store both and mark just one, although comparing values would make them
    // look like a single point.
    progress.asFound.push_back(outcome.progress.asFound[1]);
    // The second round repeats the first. A wrong match would show here, with the good point
    // withdrawn or a further row added.
    for (int told = 0; told < 2; ++told) {
        ASSERT_TRUE(records().keepProgress(id, progress, problem)) << problem.toStdString();
    }
    // The rows are the first point, the second as withdrawn and the second as taken again: 3
    // points with 1 withdrawal, of which 2 count.
    EXPECT_EQ(count("calibration_points"), 3);
    EXPECT_EQ(count("calibration_withdrawals"), 1);
    const CalibrationRecord record = read(id);
    expectSamePoints(record.progress.asFound, progress.asFound);
    ASSERT_EQ(record.progress.withdrawn.size(), 1U);
    EXPECT_EQ(record.progress.withdrawn[0].point.reference, outcome.progress.asFound[1].reference);
}

// Neither the program nor anyone with SQL changes a closed calibration, its points or its standards.
TEST_P(CalibrationRecordsTest, AClosedCalibrationNeverChanges) {
    const CalibrationOutcome outcome = finishedOutcome();
    const QString standardId = addStandard(standard("R-17", "2099-12-31"));
    const QString id = closedCalibration(standardId, outcome);

    QString problem;
    // First the program's own ways to change it: more points, a second close and abandoning. Each
    // must be refused, even with the very progress already stored, which would add nothing.
    EXPECT_FALSE(records().keepProgress(id, outcome.progress, problem));
    EXPECT_EQ(problem, QStringLiteral("The calibration %1 is closed: it never changes.").arg(id));
    EXPECT_FALSE(records().closeCalibration(id, outcome, std::nullopt, problem));
    EXPECT_FALSE(records().abandonCalibration(id, problem));

    // Parts of the messages with which the database refuses. Checking the wording, and not only
    // that there was an error, makes sure that the intended rule stopped the statement and not a
    // mistake in the SQL.
    const char *kNeverChanged = "never changed or deleted";
    const char *kClosed = "a calibration closed or abandoned is never changed";
    const char *kGainsNothing = "a calibration that is not open gains nothing";
    struct Case {
        QString statement;
        const char *refused;
    };
    // The UPDATE and DELETE statements have no WHERE and reach all rows of their table. The
    // calibration was closed with points and a standard, so each of these tables has a row to
    // protect; on an empty table such a statement could pass without showing anything.
    std::vector<Case> cases{
        {QStringLiteral("UPDATE calibrations SET conforms = 0"), kClosed},
        {QStringLiteral("UPDATE calibrations SET state = 'open', closed = NULL, evaluation = NULL, conforms = NULL,"
                        " after_hash = NULL"),
         kClosed},
        {QStringLiteral("DELETE FROM calibrations"), "calibrations are never deleted"},
        {QStringLiteral("UPDATE calibration_points SET reference = 0"), kNeverChanged},
        {QStringLiteral("DELETE FROM calibration_points"), kNeverChanged},
        {QStringLiteral("INSERT INTO calibration_points VALUES ('point-x', '%1', 'as_left', 99, 98, 'M1', 0, 0, 1, 0,"
                        " 0, 0, '2024-06-03T12:00:00.000Z', 0, NULL)")
             .arg(id),
         kGainsNothing},
        {QStringLiteral("UPDATE calibration_standards SET overridden = 1"), kNeverChanged},
        {QStringLiteral("DELETE FROM calibration_standards"), kNeverChanged},
        {QStringLiteral("INSERT INTO calibration_standards VALUES ('%1', '%2', 'second', 0, NULL, NULL)")
             .arg(id, standardId),
         kGainsNothing},
        {QStringLiteral("UPDATE reference_standards SET due_date = '2199-12-31'"), kNeverChanged},
        {QStringLiteral("DELETE FROM reference_standards"), kNeverChanged},
    };
    // TRUNCATE exists in PostgreSQL but not in SQLite, and it does not fire row triggers for
    // DELETE, so it needs a guard of its own. CASCADE is there so that a foreign key does not
    // refuse the statement first with another message.
    if (location().kind == RecordsLocation::Kind::PostgreSQL) {
        for (const char *table :
             {"calibrations", "calibration_points", "calibration_standards", "reference_standards"}) {
            cases.push_back({QStringLiteral("TRUNCATE %1 CASCADE").arg(QLatin1String(table)), kNeverChanged});
        }
    }
    // Taken before the attempts, to compare with afterwards. The loop uses EXPECT, so all
    // statements are tried even when one of them gets through.
    const CalibrationRecord before = read(id);
    Tamper tamper(location());
    for (const Case &c : cases) {
        const QString refused = tamper.run(c.statement);
        EXPECT_TRUE(refused.contains(QLatin1String(c.refused)))
            << c.statement.toStdString() << ": " << refused.toStdString();
    }
    const CalibrationRecord after = read(id);
    expectSameProgress(after.progress, before.progress);
    EXPECT_EQ(after.evaluation, before.evaluation);
    EXPECT_EQ(after.conforms, before.conforms);
    ASSERT_EQ(after.standards.size(), 1U);
    EXPECT_EQ(after.standards[0].standard.dueDate, before.standards[0].standard.dueDate);
}

// While open, what a calibration started with stays, and it closes only with its evaluation.
TEST_P(CalibrationRecordsTest, AnOpenCalibrationKeepsWhatItStartedWith) {
    // Started with an instrument read on the reference port, so that the reference_read columns
    // hold values. Setting them to NULL or to another serial number is then a real change that has
    // to be refused.
    ReferenceStandard gauge = standard("41288", "2099-12-31");
    gauge.deviceType = 4;
    CalibrationStart started = startOf({addStandard(gauge)});
    started.referenceRead = ReferenceInstrument{4, 41288, std::array<std::uint8_t, 4>{10, 5, 9, 30}};
    const QString id = start(started);
    const char *kStarted = "a calibration keeps what it was started with";
    // Two kinds of rule are tried. Values from the start are fixed, and this includes filling in a
    // value that was none; the state and its results are tied together, so neither can be set
    // without the others.
    const struct {
        const char *statement;
        const char *refused;
    } cases[] = {
        {"UPDATE calibrations SET user_name = 'mallory'", kStarted},
        {"UPDATE calibrations SET started = '2024-01-01T00:00:00.000Z'", kStarted},
        {"UPDATE calibrations SET range_max = 20", kStarted},
        {"UPDATE calibrations SET ambient_pressure = 1.013", kStarted},  // from none
        {"UPDATE calibrations SET before_hash = NULL", kStarted},
        {"UPDATE calibrations SET reference_read_serial_number = 41289", kStarted},
        {"UPDATE calibrations SET reference_read_device_type = NULL, reference_read_serial_number = NULL", kStarted},
        {"UPDATE calibrations SET reference_read_identity = '10 5 9 31'", kStarted},
        {"UPDATE calibrations SET state = 'closed'", "check constraint"},  // no time, no evaluation
        {"UPDATE calibrations SET evaluation = '[]'", "check constraint"},
        {"DELETE FROM calibrations", "calibrations are never deleted"},
    };
    Tamper tamper(location());
    for (const auto &c : cases) {
        const QString refused = tamper.run(QLatin1String(c.statement));
        // The case is ignored because SQLite writes CHECK constraint in capitals and PostgreSQL in
        // small letters.
        EXPECT_TRUE(refused.contains(QLatin1String(c.refused), Qt::CaseInsensitive))
            << c.statement << ": " << refused.toStdString();
    }
    // After all the refused statements the calibration is still open and holds its first values,
    // among them the pressure that was never given.
    const CalibrationRecord record = read(id);
    EXPECT_EQ(record.state, CalibrationState::Open);
    EXPECT_EQ(record.start.user, QStringLiteral("ada"));
    EXPECT_EQ(record.start.ambient.pressure, std::nullopt);
    EXPECT_EQ(record.start.referenceRead, started.referenceRead);

    QString problem;
    // The same rule on the program's side: an outcome without an as-found evaluation is turned
    // down with a sentence for the user, and the calibration stays open, so it can still be
    // finished.
    EXPECT_FALSE(records().closeCalibration(id, CalibrationOutcome{}, std::nullopt, problem));
    EXPECT_EQ(problem,
              QStringLiteral("The calibration %1 closes with its as-found evaluation, which it has not.").arg(id));
    EXPECT_EQ(read(id).state, CalibrationState::Open);
}

// A correction is a new calibration naming a closed one of the same gauge; the corrected one lists it.
TEST_P(CalibrationRecordsTest, ACorrectionNamesTheCalibrationItCorrects) {
    const QString standardId = addStandard(standard("R-17", "2099-12-31"));
    const QString corrected = closedCalibration(standardId, finishedOutcome());

    // Nothing but corrects is set on the new start; the gauge and the standard are the same as
    // those of the calibration it corrects.
    CalibrationStart correction = startOf({standardId});
    correction.corrects = corrected;
    const QString id = start(correction);
    EXPECT_EQ(read(id).start.corrects, corrected);
    // The corrected calibration was closed before the correction began, and yet it lists the
    // correction. The correction is still open at this time, so it is listed from its start.
    EXPECT_EQ(read(corrected).correctedBy, QStringList{id});

    // Three ways to be wrong: the calibration named is still open, it is closed but belongs to a
    // gauge with another serial number, or it does not exist. The first two share a message, the
    // last has its own.
    const struct {
        QString corrects;
        std::int32_t serial;
        QString says;
    } refused[] = {
        {id, kSerial, QStringLiteral("The calibration %1 is no closed calibration of this gauge").arg(id)},  // open
        {corrected, 815, QStringLiteral("The calibration %1 is no closed calibration of this gauge").arg(corrected)},
        {QStringLiteral("no-such-id"), kSerial,
         QStringLiteral("No calibration no-such-id is recorded in %1.").arg(location().name)},
    };
    for (const auto &r : refused) {
        CalibrationStart wrong = startOf({standardId}, r.serial);
        wrong.corrects = r.corrects;
        QString problem;
        EXPECT_FALSE(records().startCalibration(wrong, problem));
        // Only the beginning of the message is compared, so the text may go on after it.
        EXPECT_TRUE(problem.startsWith(r.says)) << problem.toStdString();
    }
    // The corrected calibration and its one correction. The three refused starts have left no row
    // behind.
    EXPECT_EQ(count("calibrations"), 2);
}

// A standard past its due date or short of the calibration's range serves only with a reason, and the reason
// is recorded; a standard that may serve records no override.
TEST_P(CalibrationRecordsTest, AStandardRefusedServesOnlyWithTheOverrideRecorded) {
    // Covers 0 to 6 bar while the sample calibration goes to 10 bar, so it fails by its range and
    // not by its due date.
    ReferenceStandard shortRange = standard("R-20", "2099-12-31");
    shortRange.rangeMax = 6.0;
    // The rows pair each kind of refusal with no reason and with a real one. A reason of blanks
    // counts as none. A reason given for a standard that may serve anyway is dropped, so a
    // recorded override means that there was something to override.
    const struct {
        ReferenceStandard standard;
        QString reason;
        bool started;
        bool overridden;
        const char *says;
    } cases[] = {
        {standard("R-17", "2099-12-31"), {}, true, false, ""},
        {standard("R-17", "2099-12-31"), QStringLiteral("not needed"), true, false, ""},
        {standard("R-18", "2024-06-02"), {}, false, false, "was due for calibration on 2024-06-02."},
        {standard("R-18", "2024-06-02"), QStringLiteral("   "), false, false, "was due for calibration on 2024-06-02."},
        {standard("R-19", "2024-06-02"), QStringLiteral("Recalibrated, certificate in the post"), true, true, ""},
        {shortRange, {}, false, false, "covers 0 to 6 bar, not the calibration's 0 to 10 bar."},
        {shortRange, QStringLiteral("Only up to 6 bar is read"), true, true, ""},
    };
    // Follows how many calibrations should exist. Of the seven cases four start, and the count
    // after each case shows that a refused start leaves nothing in the table.
    int calibrations = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.reason.toStdString() + " " + c.standard.serialNumber.toStdString());
        CalibrationStart s = startOf({addStandard(c.standard)});
        s.standards[0].overrideReason = c.reason;
        QString problem;
        const std::optional<QString> id = records().startCalibration(s, problem);
        ASSERT_EQ(id.has_value(), c.started) << problem.toStdString();
        calibrations += c.started ? 1 : 0;
        EXPECT_EQ(count("calibrations"), calibrations);
        if (!id) {
            // The beginning of the message names the standard, so only its end is compared: the
            // cause, then the sentence that offers the override.
            EXPECT_TRUE(problem.endsWith(QLatin1String(c.says) + QStringLiteral(" It serves only with a reason to "
                                                                                "override.")))
                << problem.toStdString();
            continue;
        }
        const CalibrationRecord record = read(*id);
        ASSERT_EQ(record.standards.size(), 1U);
        EXPECT_EQ(record.standards[0].overridden, c.overridden);
        // The reason is stored only together with an override; the case with the reason "not
        // needed" must read back without one.
        EXPECT_EQ(record.standards[0].overrideReason, c.overridden ? c.reason : QString());
    }
    QString problem;
    // An id that is not recorded is an error of its own and not a refusal that a reason could
    // lift, so its message offers no override.
    CalibrationStart unknown = startOf({QStringLiteral("no-such-standard")});
    EXPECT_FALSE(records().startCalibration(unknown, problem));
    EXPECT_EQ(problem,
              QStringLiteral("No reference standard no-such-standard is recorded in %1.").arg(location().name));
}

// The instrument read on the reference port is recorded with the calibration, none when the reference is typed; an
// instrument that is not the standard's serves only with a reason, recorded as the standard's override.
TEST_P(CalibrationRecordsTest, TheReferenceReadIsRecordedAndAnotherInstrumentServesOnlyWithAReason) {
    ReferenceStandard gauge = standard("41288", "2099-12-31");
    gauge.deviceType = 4;
    const QString gaugeId = addStandard(gauge);
    const QString pistonId = addStandard(standard("R-17", "2099-12-31"));
    // This one matches the gauge by device type 4 and serial number 41288. The other differs by
    // one in the serial number and carries no identity bytes, which are optional.
    const ReferenceInstrument itself{4, 41288, std::array<std::uint8_t, 4>{10, 5, 9, 30}};
    const ReferenceInstrument another{4, 41289, std::nullopt};
    // An instrument read must belong to at least one of the standards. With the piston and the
    // gauge together the gauge accounts for it, and the piston is not refused; with the piston
    // alone nothing does. With no instrument read, either standard serves.
    const struct {
        std::vector<QString> standards;
        std::optional<ReferenceInstrument> read;
        QString reason;
        bool started;
        bool overridden;
        QString says;
    } cases[] = {
        {{gaugeId}, itself, {}, true, false, {}},
        {{gaugeId}, std::nullopt, {}, true, false, {}},  // typed from its display
        {{pistonId}, std::nullopt, {}, true, false, {}},
        {{pistonId, gaugeId}, itself, {}, true, false, {}},  // the instrument read is one of the standards
        {{gaugeId},
         another,
         {},
         false,
         false,
         QStringLiteral("The instrument read on the reference port is device type 4, serial number 41289, not the "
                        "reference standard Halden DPR 16, serial number 41288 of device type 4.")},
        {{pistonId},
         itself,
         {},
         false,
         false,
         QStringLiteral("The reference standard Halden DPR 16, serial number R-17 has no device type and is not read "
                        "from a port, but device type 4, serial number 41288 was read on the reference port.")},
        {{gaugeId}, another, QStringLiteral("The works gauge stood in for it"), true, true, {}},
    };
    int calibrations = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.says.toStdString() + " " + c.reason.toStdString());
        CalibrationStart s = startOf(c.standards);
        s.referenceRead = c.read;
        // The same reason goes to each standard of the case, as the checks below expect the same
        // override state for all of them.
        for (StandardUse &use : s.standards) {
            use.overrideReason = c.reason;
        }
        QString problem;
        const std::optional<QString> id = records().startCalibration(s, problem);
        ASSERT_EQ(id.has_value(), c.started) << problem.toStdString();
        calibrations += c.started ? 1 : 0;
        EXPECT_EQ(count("calibrations"), calibrations);
        if (!id) {
            // Here the whole message is compared. A further refusal, such as one for the due date,
            // would make it longer and fail the case, so the mismatch must be the only cause.
            EXPECT_EQ(problem, c.says + QStringLiteral(" It serves only with a reason to override."));
            continue;
        }
        const CalibrationRecord record = read(*id);
        // What is recorded is the instrument actually read, even when it was overridden: the last
        // case keeps serial number 41289 beside the standard with 41288, and the override explains
        // the difference.
        EXPECT_EQ(record.start.referenceRead, c.read);
        ASSERT_EQ(record.standards.size(), c.standards.size());
        for (const UsedStandard &used : record.standards) {
            EXPECT_EQ(used.overridden, c.overridden);
            EXPECT_EQ(used.overrideReason, c.overridden ? c.reason : QString());
        }
    }
}

// A reference gauge of this family is recorded with its device type and the gauge's own serial number, a whole
// number; another instrument without a device type.
TEST_P(CalibrationRecordsTest, AStandardOfThisFamilyNamesItsDeviceTypeAndTheGaugesSerial) {
    // The limits are tried from both sides. Device types 1 and 12 pass, 0 and 13 do not. The
    // serial number must be a whole number from 0 to 2147483647, the largest signed 32-bit value,
    // so one more is refused, as are a minus sign and a space inside. Without a device type, a
    // text such as R-17 is fine.
    const struct {
        const char *serial;
        std::optional<int> deviceType;
        bool recorded;
    } cases[] = {
        {"41288", 4, true},       {"R-17", std::nullopt, true}, {"0", 12, true},  {"R-17", 4, false},
        {"41288", 13, false},     {"41288", 0, false},          {"-5", 4, false}, {"4 1288", 4, false},
        {"2147483648", 4, false}, {"2147483647", 1, true},
    };
    // Counts the standards that should be in the table, 4 of the 10 at the end, so a refused one
    // that was stored all the same is noticed.
    int recorded = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.serial);
        ReferenceStandard s = standard(c.serial, "2099-12-31");
        s.deviceType = c.deviceType;
        QString problem;
        const std::optional<QString> id = records().addStandard(s, problem);
        ASSERT_EQ(id.has_value(), c.recorded) << problem.toStdString();
        recorded += c.recorded ? 1 : 0;
        EXPECT_EQ(count("reference_standards"), recorded);
        if (!id) {
            EXPECT_TRUE(
                problem.startsWith(QStringLiteral("A reference standard with a device type is a gauge of this "
                                                  "family: device type 1 to 12 and the gauge's serial number")))
                << problem.toStdString();
            continue;
        }
        const std::vector<ListedStandard> listed = records().standards(day("2024-06-03"), problem);
        // The list also holds the standards of earlier cases, so the new one is looked up by its
        // id. The ASSERT must come before found is used, since the end iterator cannot be
        // dereferenced.
        const auto found =
            std::find_if(listed.begin(), listed.end(), [&](const ListedStandard &l) { return l.standard.id == *id; });
        ASSERT_NE(found, listed.end()) << problem.toStdString();
        EXPECT_EQ(found->standard.deviceType, c.deviceType);
    }
}

// The list to choose from: each standard by its newest certificate, past due or not on the day asked about.
TEST_P(CalibrationRecordsTest, StandardsListTheNewestCertificateOfEach) {
    addStandard(standard("R-17", "2024-05-31", "2023-05-20T08:00:00Z"));
    // The same instrument with a later certificate: recorded as a new row with an id of its own,
    // while the earlier certificate stays as it is.
    const QString renewed = addStandard(standard("R-17", "2025-05-31", "2024-05-20T08:00:00Z"));
    const QString other = addStandard(standard("R-09", "2024-05-31", "2023-05-21T08:00:00Z"));

    QString problem;
    const std::vector<ListedStandard> listed = records().standards(day("2024-06-01"), problem);
    // Three rows give two entries, as the two of R-17 count as one instrument. R-09 comes first
    // although it was added last, so the list does not follow the order of entry.
    ASSERT_EQ(listed.size(), 2U) << problem.toStdString();
    EXPECT_EQ(listed[0].standard.id, other);
    // Due on 2024-05-31 and asked about on 2024-06-01, the day after, R-09 is past due. The older
    // R-17 certificate has the same due date but is hidden by the renewed one.
    EXPECT_TRUE(listed[0].pastDue);
    EXPECT_EQ(listed[1].standard.id, renewed);
    EXPECT_FALSE(listed[1].pastDue);
    EXPECT_EQ(listed[1].standard.certificateNumber, QStringLiteral("C-R-17-2025-05-31"));

    ReferenceStandard wrong = standard("R-30", "2099-12-31");
    // A coverage factor of zero is refused. The count below still gives the 3 rows added before,
    // so all certificates are kept although only the newest of each is listed.
    wrong.k = 0.0;
    EXPECT_FALSE(records().addStandard(wrong, problem));
    EXPECT_EQ(count("reference_standards"), 3);
}

// A standard of the lab's records copied into records of their own (the simulated gauge's): as it is there, once,
// and a calibration started there names it.
TEST_P(CalibrationRecordsTest, AStandardCopiedFromOtherRecordsServesTheirCalibrations) {
    // Declared before the lab's records, so it is destroyed after them: the folder is removed only
    // when they have let go of the database file.
    QTemporaryDir labFolder;
    QString problem;
    const std::optional<RecordsLocation> labLocation =
        parseRecordsLocation(labFolder.filePath(QStringLiteral("lab.sqlite")), problem);
    ASSERT_TRUE(labLocation) << problem.toStdString();
    CalibrationRecords lab(*labLocation);
    ASSERT_TRUE(lab.available(problem)) << problem.toStdString();
    ASSERT_TRUE(lab.addStandard(standard("R-17", "2099-12-31"), problem)) << problem.toStdString();
    // Read back from the lab's records, so that the copy carries the id and the creation time
    // stored there. original refers into this vector, which must therefore stay unchanged to the
    // end of the test.
    const std::vector<ListedStandard> labStandards = lab.standards(day("2024-06-01"), problem);
    ASSERT_EQ(labStandards.size(), 1U) << problem.toStdString();
    const ReferenceStandard &original = labStandards[0].standard;

    // Shows that the two databases are separate: the lab's id means nothing here yet, so the start
    // that works later owes it to the copy.
    ASSERT_FALSE(records().startCalibration(startOf({original.id}), problem)) << "not here before it is copied";
    // The second copy must succeed as well and change nothing, so a caller may copy before each
    // use without first checking whether the standard is there.
    for (int copy = 0; copy < 2; ++copy) {
        EXPECT_TRUE(records().keepStandardCopy(original, problem)) << copy << ": " << problem.toStdString();
    }
    EXPECT_EQ(count("reference_standards"), 1);
    const CalibrationRecord record = read(start(startOf({original.id})));
    ASSERT_EQ(record.standards.size(), 1U);
    const ReferenceStandard &used = record.standards[0].standard;
    // The id stays that of the lab, so the same standard can be recognised in both places, and
    // created keeps the lab's time instead of the time of copying.
    EXPECT_EQ(used.id, original.id);
    EXPECT_EQ(used.certificateNumber, original.certificateNumber);
    EXPECT_EQ(used.dueDate, original.dueDate);
    EXPECT_EQ(used.created, original.created);
    EXPECT_EQ(used.expandedUncertainty, original.expandedUncertainty);
}

// The TEST_P tests above run only through this instantiation, which supplies the databases as
// their parameter. The tests below are plain TESTs on functions that need no database.
INSTANTIATE_RECORDS_BACKENDS(CalibrationRecordsTest);

TEST(CalibrationStandardCheck, RefusesAStandardPastItsDueDateOrShortOfTheRange) {
    const ReferenceStandard s = standard("R-17", "2024-06-30");  // 0 to 16 bar
    // Both limits belong to what is allowed: a standard serves on its due date itself, and for a
    // range equal to its own. The range can fall short at either end. When both rules fail, both
    // sentences are given, the due date before the range.
    const struct {
        const char *on;
        double rangeMin, rangeMax;
        QStringList refusals;
    } cases[] = {
        {"2024-06-30", 0.0, 16.0, {}},  // serves on its due date, over its whole range
        {"2024-07-01",
         0.0,
         10.0,
         {"The reference standard Halden DPR 16, serial number R-17 was due for calibration on 2024-06-30."}},
        {"2024-06-01",
         0.0,
         25.0,
         {"The reference standard Halden DPR 16, serial number R-17 covers 0 to 16 bar, not the calibration's 0 to 25 "
          "bar."}},
        {"2024-06-01",
         -1.0,
         10.0,
         {"The reference standard Halden DPR 16, serial number R-17 covers 0 to 16 bar, not the calibration's -1 to 10 "
          "bar."}},
        {"2025-01-01",
         0.0,
         25.0,
         {"The reference standard Halden DPR 16, serial number R-17 was due for calibration on 2024-06-30.",
          "The reference standard Halden DPR 16, serial number R-17 covers 0 to 16 bar, not the calibration's 0 to 25 "
          "bar."}},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(standardRefusals(s, day(c.on), c.rangeMin, c.rangeMax), c.refusals) << c.on << ' ' << c.rangeMax;
    }
}

// The instrument read on the reference port is the standard's when its device type and serial number are; else one
// sentence names both, and it is refused with the standard's other refusals.
TEST(CalibrationStandardCheck, SaysWhenTheInstrumentReadIsNotTheStandards) {
    // The leading zero is deliberate. Serial numbers are compared as numbers, so 041288 matches
    // 41288, while the message shows the text as it was entered. Reading 1288 does not match,
    // although 041288 ends with these digits.
    ReferenceStandard gauge = standard("041288", "2024-06-30");
    gauge.deviceType = 4;
    const ReferenceStandard piston = standard("R-17", "2024-06-30");
    // The table points to the two standards instead of copying them, so they must outlive it. An
    // empty text in says stands for an instrument that matches.
    const struct {
        const ReferenceStandard *standard;
        ReferenceInstrument read;
        QString says;
    } cases[] = {
        {&gauge, {4, 41288, std::nullopt}, {}},
        {&gauge, {4, 41288, std::array<std::uint8_t, 4>{10, 5, 9, 30}}, {}},
        {&gauge,
         {5, 41288, std::nullopt},
         QStringLiteral("The instrument read on the reference port is device type 5, serial number 41288, not the "
                        "reference standard Halden DPR 16, serial number 041288 of device type 4.")},
        {&gauge,
         {4, 1288, std::nullopt},
         QStringLiteral("The instrument read on the reference port is device type 4, serial number 1288, not the "
                        "reference standard Halden DPR 16, serial number 041288 of device type 4.")},
        {&piston,
         {4, 41288, std::nullopt},
         QStringLiteral("The reference standard Halden DPR 16, serial number R-17 has no device type and is not read "
                        "from a port, but device type 4, serial number 41288 was read on the reference port.")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.says.toStdString());
        EXPECT_EQ(referenceInstrumentMismatch(*c.standard, c.read), c.says);
        // Asked for the day after the due date, so each case has at least that refusal, and with a
        // range of 0 to 10 bar that the standards cover. A mismatch has to come after the due date
        // in the list, as a second entry and not in its place.
        const QStringList refusals = standardRefusals(*c.standard, day("2024-07-01"), 0.0, 10.0, c.read);
        const QStringList expected =
            QStringList{QStringLiteral("The reference standard %1 was due for calibration on 2024-06-30.")
                            .arg(referenceStandardName(*c.standard))} +
            (c.says.isEmpty() ? QStringList{} : QStringList{c.says});
        EXPECT_EQ(refusals, expected);
    }
}

// A calibration goes on only with the reference it began with: the same gauge on the reference port (its identity
// bytes aside), or typed and filed values both times.
TEST(CalibrationStandardCheck, AResumeReadsTheReferenceItBeganWith) {
    // Has no identity bytes, while the matching case below reads the same gauge with them. The
    // calibration may go on, since device type and serial number decide.
    const ReferenceInstrument began{4, 41288, std::nullopt};
    // The cases cover each pairing of an instrument and none at the beginning and now. A change in
    // either direction is refused with its own sentence, as one calibration would otherwise mix
    // values read from a gauge with typed ones.
    const struct {
        std::optional<ReferenceInstrument> began;
        std::optional<ReferenceInstrument> now;
        QString says;
    } cases[] = {
        {std::nullopt, std::nullopt, {}},
        {began, ReferenceInstrument{4, 41288, std::array<std::uint8_t, 4>{10, 5, 9, 30}}, {}},
        {began, ReferenceInstrument{4, 41289, std::nullopt},
         QStringLiteral("The instrument read on the reference port is device type 4, serial number 41289, not device "
                        "type 4, serial number 41288 that the calibration began with.")},
        {began, std::nullopt,
         QStringLiteral("The calibration began reading the reference values from device type 4, serial number 41288, "
                        "not typed or from a file.")},
        {std::nullopt, began,
         QStringLiteral("The calibration began with reference values typed or from a file, not with device type 4, "
                        "serial number 41288 read on the reference port.")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.says.toStdString());
        EXPECT_EQ(resumedReferenceMismatch(c.began, c.now), c.says);
    }
}

}  // namespace

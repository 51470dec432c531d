// The results a certificate states come from the calibration's recorded points: an evaluation stored otherwise (by
// anyone who can write the records) is named and refused at approval and at issue, on SQLite and PostgreSQL.
#include "certificate/calibration_results.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QUuid>
#include <cmath>
#include <functional>

#include "calibration/calibration_json.h"
#include "certificate/certificate_approval.h"
#include "certificate/certificate_issue.h"
#include "records/records_database.h"
#include "tests/support/calibration_samples.h"
#include "tests/support/records_backends.h"

namespace {

using namespace calibration_samples;

// A closed calibration with the adjust as the records give it back: its points, and the evaluation and verdict the
// run stored when it closed.
CalibrationRecord honestRecord() {
    const CalibrationOutcome outcome = finishedOutcome();
    CalibrationRecord record;
    record.id = QStringLiteral("calibration-1");
    record.state = CalibrationState::Closed;
    record.closed = utc("2024-06-03T12:00:00Z");
    record.start = startOf({QStringLiteral("standard-1")});
    record.progress = outcome.progress;
    // As-found goes in at index 0 and as-left at index 1. The phase numbers that the tests below
    // pass to pointValue, withPointValue and withPhaseValue rely on this order.
    record.evaluation = {phaseJson(CalibrationPhase::AsFound, *outcome.asFound),
                         phaseJson(CalibrationPhase::AsLeft, *outcome.asLeft)};
    // The verdict of the whole calibration is that of its last phase, here as-left. It is
    // therefore true although the as-found phase, 50 mbar high, does not conform.
    record.conforms = outcome.asLeft->conforms;
    return record;
}

// Phase and point count from 0 and must exist in the evaluation, while the messages count points
// from 1: phase 1, point 2 here is "as-left point 3" there.
QJsonValue pointValue(const QJsonArray &evaluation, int phase, int point, const QString &key) {
    return evaluation[phase].toObject()[QStringLiteral("points")].toArray()[point].toObject()[key];
}

// The evaluation with one value of a point set (removed when undefined).
QJsonArray withPointValue(const QJsonArray &evaluation, int phase, int point, const QString &key,
                          const QJsonValue &value) {
    // Qt's JSON containers are values, so this copy leaves the caller's evaluation as it was. The
    // table-driven test below depends on that: its cases start from the same honest evaluation.
    QJsonArray phases = evaluation;
    QJsonObject changed = phases[phase].toObject();
    QJsonArray points = changed[QStringLiteral("points")].toArray();
    QJsonObject p = points[point].toObject();
    if (value.isUndefined()) {
        p.remove(key);
    } else {
        p[key] = value;
    }
    // toObject and toArray gave copies, so the change has to be written back from the inside out:
    // point into points, points into phase, phase into evaluation. Without any one of these
    // assignments the change would be lost.
    points[point] = p;
    changed[QStringLiteral("points")] = points;
    phases[phase] = changed;
    return phases;
}

// Sets a value of the phase itself, such as its verdict or decision rule, and leaves its points
// alone. To make a phase and a point tell the same story, combine it with withPointValue.
QJsonArray withPhaseValue(const QJsonArray &evaluation, int phase, const QString &key, const QJsonValue &value) {
    QJsonArray phases = evaluation;
    QJsonObject changed = phases[phase].toObject();
    changed[key] = value;
    phases[phase] = changed;
    return phases;
}

// Gives the shortest text that reads back as the same double, as the expected messages write
// numbers: 0.0123 becomes "0.0123", not a row of seventeen digits.
QString numberText(const QJsonValue &value) {
    return QString::number(value.toDouble(), 'g', QLocale::FloatingPointShortest);
}

TEST(CalibrationResults, AnHonestRecordGivesTheEvaluationTheRunStored) {
    const CalibrationOutcome outcome = finishedOutcome();
    CalibrationRecord record = honestRecord();
    // A point taken back stays in the records, withdrawn: it counts for nothing.
    TakenPoint takenBack = record.progress.asFound.front();
    // Half a bar is far more than any rounding. If the withdrawn reading were counted, the
    // as-found deviation would move and the comparisons below would fail.
    takenBack.indication.mean += 0.5;
    record.progress.withdrawn.push_back({RunStage::AsFound, takenBack, QStringLiteral("taken back by the operator")});
    QString problem;
    const std::optional<CalibrationResults> results = resultsFromPoints(record, problem);
    ASSERT_TRUE(results) << problem.toStdString();
    // Comparing the JSON covers each value that phaseJson writes, which is also the form the
    // records keep, so a value added there is checked here without a change to the test.
    EXPECT_EQ(phaseJson(CalibrationPhase::AsFound, results->asFound),
              phaseJson(CalibrationPhase::AsFound, *outcome.asFound));
    ASSERT_TRUE(results->asLeft);
    EXPECT_EQ(phaseJson(CalibrationPhase::AsLeft, *results->asLeft),
              phaseJson(CalibrationPhase::AsLeft, *outcome.asLeft));
    // With an as-left phase present, last() has to give that phase and not the as-found one, whose
    // verdict is the opposite.
    EXPECT_EQ(results->last().conforms, outcome.asLeft->conforms);

    // Another build may round the last place otherwise: a unit there is no difference.
    const QString deviation = QStringLiteral("deviation");
    const double stored = pointValue(record.evaluation, 1, 2, deviation).toDouble();
    // nextafter gives the neighbouring double, the smallest change there can be. The next test
    // changes a deviation by one part in 1e9 and expects a refusal, so the tolerance has to lie
    // between the two.
    record.evaluation = withPointValue(record.evaluation, 1, 2, deviation, std::nextafter(stored, 1.0));
    EXPECT_TRUE(resultsFromPoints(record, problem)) << problem.toStdString();
}

// Each change to what was stored, or to the points, is named with the value stored and the one computed.
TEST(CalibrationResults, WhatDoesNotFollowFromThePointsIsNamed) {
    // The honest record stays const for the whole test. The lambdas read their starting values
    // from its evaluation through e and write to the copy they are handed.
    const CalibrationRecord honest = honestRecord();
    const QJsonArray &e = honest.evaluation;
    const auto text = [](const char *key) { return QString::fromLatin1(key); };
    // The expected text is looked for inside the message, not compared with all of it, so a case
    // may give a part of the text or several differences joined by semicolons.
    const struct {
        const char *name;
        std::function<void(CalibrationRecord &)> change;
        QString says;
    } cases[] = {
        {"a deviation",
         [&](CalibrationRecord &r) { r.evaluation = withPointValue(e, 1, 2, text("deviation"), 0.0123); },
         QStringLiteral("as-left point 3 deviation stored 0.0123, computed %1")
             .arg(numberText(pointValue(e, 1, 2, text("deviation"))))},
        {"a deviation a millionth off",
         [&](CalibrationRecord &r) {
             // The factor changes the deviation by one part in 1e9, far above a unit in the last
             // place. Being proportional, it needs a deviation other than zero, which the as-found
             // points give because they are 50 mbar high.
             const double stored = pointValue(e, 0, 0, text("deviation")).toDouble();
             r.evaluation = withPointValue(e, 0, 0, text("deviation"), stored * (1.0 + 1e-9));
         },
         QStringLiteral("as-found point 1 deviation stored ")},
        {"an uncertainty in the budget",
         [&](CalibrationRecord &r) {
             // The budget is an object inside the point, so it is read, changed in one entry and
             // put back whole. The message then names the entry by its path, u.reference.
             QJsonObject u = pointValue(e, 1, 1, text("u")).toObject();
             u[text("reference")] = 0.0001;
             r.evaluation = withPointValue(e, 1, 1, text("u"), u);
         },
         QStringLiteral("as-left point 2 u.reference stored %1, computed %2")
             .arg(numberText(0.0001), numberText(pointValue(e, 1, 1, text("u")).toObject()[text("reference")]))},
        {"the phase said to conform",
         [&](CalibrationRecord &r) {
             // The phase and its first point are both changed, so the message has to carry two
             // differences, the phase's before the point's.
             r.evaluation = withPointValue(withPhaseValue(e, 0, text("conforms"), true), 0, 0, text("conforms"), true);
         },
         QStringLiteral("as-found conforms stored true, computed false; as-found point 1 conforms stored true, "
                        "computed false")},
        {"the calibration said not to conform", [](CalibrationRecord &r) { r.conforms = false; },
         QStringLiteral("conforms of the calibration stored false, computed true")},
        {"another decision rule",
         [&](CalibrationRecord &r) {
             // A text value stands in quotes in the message, unlike the numbers and the booleans
             // of the other cases.
             r.evaluation = withPhaseValue(e, 0, text("decision_rule"), text("guard_band_u"));
         },
         QStringLiteral("as-found decision_rule stored \"guard_band_u\", computed \"simple_acceptance\"")},
        {"a floor not stated",
         [&](CalibrationRecord &r) {
             // Undefined makes withPointValue remove the key. A missing value is a difference too
             // and is reported as "stored nothing", not passed over.
             r.evaluation = withPointValue(e, 0, 0, text("floor_applied"), QJsonValue::Undefined);
         },
         QStringLiteral("as-found point 1 floor_applied stored nothing, computed %1")
             .arg(pointValue(e, 0, 0, text("floor_applied")).toBool() ? text("true") : text("false"))},
        {"no as-left phase stored", [](CalibrationRecord &r) { r.evaluation.removeAt(1); },
         QStringLiteral("as-left evaluation stored nothing, computed 5 points")},
        {"an as-left phase without its points",
         [](CalibrationRecord &r) {
             // The stored evaluation keeps its as-left phase while the points and the adjust
             // behind it go. The as-found phase is then the last one computed, and as it does not
             // conform, the calibration's stored verdict is contradicted as well.
             r.progress.asLeft.clear();
             r.progress.adjust.reset();
         },
         QStringLiteral("as-left evaluation stored 5 points, computed nothing (no as-left points recorded); "
                        "conforms of the calibration stored true, computed false")},
        {"a phase twice", [&](CalibrationRecord &r) { r.evaluation.append(e[0]); },
         QStringLiteral("a phase \"as_found\" stored that no points give")},
        {"a reading changed after it was taken",
         [](CalibrationRecord &r) { r.progress.asFound[1].indication.mean += 0.01; },
         QStringLiteral("as-found point 2 deviation stored ")},
        {"every as-found point",
         [&](CalibrationRecord &r) {
             for (int point = 0; point < 5; ++point) {
                 // Builds on r.evaluation and not on e, so that each pass keeps the changes of the
                 // passes before it. Together they give more differences than the message lists:
                 // it names the first ones and counts the rest, here four.
                 r.evaluation = withPointValue(r.evaluation, 0, point, text("mean"), 1.0);
                 r.evaluation = withPointValue(r.evaluation, 0, point, text("deviation"), 0.0);
             }
         },
         QStringLiteral("; and 4 more.")},
    };
    const QString prefix =
        QStringLiteral("The recorded evaluation of calibration calibration-1 does not follow from its points: ");
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh copy for each case keeps one change from showing up in the message of the next.
        CalibrationRecord record = honest;
        c.change(record);
        QString problem;
        EXPECT_FALSE(resultsFromPoints(record, problem));
        EXPECT_TRUE(problem.startsWith(prefix)) << problem.toStdString();
        EXPECT_TRUE(problem.contains(c.says)) << problem.toStdString();
        EXPECT_TRUE(problem.endsWith(QLatin1Char('.'))) << problem.toStdString();
    }
}

// Points that cannot be evaluated, and a calibration not closed, give no results at all.
TEST(CalibrationResults, NoResultsWithoutAClosedCalibrationAndAllItsPoints) {
    // The %1 stays open for the number of readings missing: 1 when the last point is taken away,
    // and the whole phase when the progress is emptied.
    const QString cannot = QStringLiteral(
        "The as-found points of calibration calibration-1 cannot be evaluated: The phase lacks %1 of its "
        "readings.");
    const struct {
        const char *name;
        std::function<void(CalibrationRecord &)> change;
        QString says;
    } cases[] = {
        {"open", [](CalibrationRecord &r) { r.state = CalibrationState::Open; },
         QStringLiteral("The calibration calibration-1 is not closed: a certificate is issued only for a closed "
                        "calibration.")},
        {"a point missing", [](CalibrationRecord &r) { r.progress.asFound.pop_back(); }, cannot.arg(1)},
        {"no points", [](CalibrationRecord &r) { r.progress = {}; }, cannot.arg(phasePoints(0.0).size())},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        CalibrationRecord record = honestRecord();
        c.change(record);
        QString problem;
        // The messages are compared whole here, since there is one cause and no list of
        // differences. With all progress gone, it is still the as-found phase that is named.
        EXPECT_FALSE(resultsFromPoints(record, problem));
        EXPECT_EQ(problem, c.says);
    }
}

// Runs against real records on each backend. Both record classes open the same location, while
// closeBySql and count reach the same tables over Tamper connections of their own.
class CalibrationResultsRecordsTest : public RecordsBackendTest {
protected:
    void SetUp() override {
        RecordsBackendTest::SetUp();
        // A skip in the base SetUp ends that function but not this one. Without the check, the
        // records would be opened although the test has been skipped.
        if (IsSkipped()) {
            return;
        }
        calibrations_ = std::make_unique<CalibrationRecords>(location());
        certificates_ = std::make_unique<CertificateRecords>(location());
        QString problem;
        const std::optional<QString> standardId = calibrations_->addStandard(standard("R-17", "2099-12-31"), problem);
        ASSERT_TRUE(standardId) << problem.toStdString();
        standardId_ = *standardId;
        lab_.name = QStringLiteral("Pressure Lab");
        lab_.address = QStringLiteral("Main Street 1\n12345 Town");
        lab_.countryCode = QStringLiteral("NO");
    }

    // A calibration by "ada" whose points are all recorded as the run records them, still open.
    QString openWithPoints() {
        // Failures are noted with EXPECT because gtest's ASSERT macros cannot be used in a
        // function that returns a value. If the start fails, the caller gets an empty id.
        QString problem;
        const std::optional<QString> id = calibrations_->startCalibration(startOf({standardId_}), problem);
        EXPECT_TRUE(id) << problem.toStdString();
        EXPECT_TRUE(calibrations_->keepProgress(id.value_or(QString()), finishedOutcome().progress, problem))
            << problem.toStdString();
        return id.value_or(QString());
    }

    bool onPostgreSQL() const { return location().kind == RecordsLocation::Kind::PostgreSQL; }

    // Closes the open calibration with `evaluation` past the program: on PostgreSQL as the benches' role with the
    // grants the README gives it, on SQLite through a connection of its own.
    void closeBySql(const QString &id, const QJsonArray &evaluation) {
        Tamper bench(location());
        if (onPostgreSQL()) {
            // PostgreSQL roles belong to the whole server and not to one database, so a random
            // name keeps runs apart. Id128 gives 32 hex digits without braces or hyphens, so the
            // name needs no quoting and its 46 characters stay below PostgreSQL's limit of 63.
            const QString role = QStringLiteral("presvik_bench_") + QUuid::createUuid().toString(QUuid::Id128);
            // The order matters: the role has to exist before it is granted anything, and SET ROLE
            // comes last because from then on this connection has no more than the role's rights.
            // The UPDATE below sets state, closed, evaluation and conforms, all of them among the
            // columns granted.
            for (const QString &grant :
                 {QStringLiteral("CREATE ROLE %1 NOLOGIN"), QStringLiteral("GRANT USAGE ON SCHEMA public TO %1"),
                  QStringLiteral("GRANT SELECT ON schema_version TO %1"),
                  QStringLiteral("GRANT SELECT, INSERT ON events, snapshots TO %1"),
                  QStringLiteral("GRANT SELECT, INSERT ON reference_standards, calibration_standards, "
                                 "calibration_points, calibration_withdrawals TO %1"),
                  QStringLiteral("GRANT SELECT, INSERT, UPDATE (state, closed, adjust, evaluation, conforms, "
                                 "after_hash) ON calibrations TO %1"),
                  QStringLiteral("GRANT SELECT, INSERT ON certificates, certificate_approvals, "
                                 "calibration_intervals TO %1"),
                  QStringLiteral("SET ROLE %1")}) {
                ASSERT_EQ(bench.run(grant.arg(role)), QString());
            }
        }
        // The JSON goes into the statement between single quotes, so it must not contain one
        // itself. JSON puts its own strings in double quotes, which do no harm there.
        const QString json = QString::fromUtf8(QJsonDocument(evaluation).toJson(QJsonDocument::Compact));
        ASSERT_EQ(bench.run(QStringLiteral("UPDATE calibrations SET state = 'closed', closed = '%1', evaluation = "
                                           "'%2', conforms = 1 WHERE id = '%3'")
                                .arg(recordsTimeText(QDateTime::currentDateTimeUtc()), json, id)),
                  QString());
    }

    // Opens a new connection for each count, so it sees what has been committed and not what the
    // record classes may hold. The table name is joined into the statement, so pass a literal.
    int count(const char *table) {
        return Tamper(location()).value(QStringLiteral("SELECT COUNT(*) FROM ") + table).toInt();
    }

    std::unique_ptr<CalibrationRecords> calibrations_;
    std::unique_ptr<CertificateRecords> certificates_;
    QString standardId_;
    LabDetails lab_;
};

// Found 50 mbar high, the calibration is closed saying it conforms as found: through the program's own close (what
// a client with the records' password can do) or by SQL. Neither is approved nor issued; an honest one is.
TEST_P(CalibrationResultsRecordsTest, AnInventedEvaluationIsRefusedAtApprovalAndAtIssue) {
    // The verdicts of the phase and of all its points are changed together, so the evaluation
    // agrees with itself. What gives it away is evaluating the recorded points again.
    CalibrationOutcome invented = finishedOutcome();
    invented.asFound->conforms = true;
    for (EvaluatedPoint &point : invented.asFound->points) {
        point.conforms = true;
    }
    const QString byClose = openWithPoints();
    QString problem;
    // Closing accepts the invented outcome. The comparison with the points is made later, at
    // approval and at issue, which is what the loop below checks.
    ASSERT_TRUE(calibrations_->closeCalibration(byClose, invented, std::nullopt, problem)) << problem.toStdString();
    const QString bySql = openWithPoints();
    closeBySql(bySql, {phaseJson(CalibrationPhase::AsFound, *invented.asFound),
                       phaseJson(CalibrationPhase::AsLeft, *invented.asLeft)});

    for (const QString &id : {byClose, bySql}) {
        SCOPED_TRACE(id.toStdString());
        // This is the beginning of the message; differences of further points may follow, hence
        // startsWith in the checks below.
        const QString refusal =
            QStringLiteral(
                "The recorded evaluation of calibration %1 does not follow from its points: as-found "
                "conforms stored true, computed false; as-found point 1 conforms stored true, computed "
                "false")
                .arg(id);
        EXPECT_FALSE(calibrationToApprove(*calibrations_, *certificates_, id, QStringLiteral("bea"), problem));
        EXPECT_TRUE(problem.startsWith(refusal)) << problem.toStdString();
        EXPECT_FALSE(approveCertificate(*calibrations_, *certificates_, id, QStringLiteral("bea"),
                                        QStringLiteral("bench-2"), problem));
        EXPECT_TRUE(problem.startsWith(refusal)) << problem.toStdString();
        // Issue has to make the comparison itself and not rely on approval having done so. The
        // text checked shows that it refuses for the evaluation and not for the approval that is
        // lacking.
        EXPECT_FALSE(issueCertificate(*calibrations_, *certificates_, lab_,
                                      {id, QStringLiteral("Fjord Water AS"), {}, {}, {}, {}, {}}, QStringLiteral("cem"),
                                      QStringLiteral("bench-1"), problem));
        EXPECT_TRUE(problem.startsWith(refusal)) << problem.toStdString();
    }
    // The refused attempts must leave no rows behind. This also makes the count of 1 at the end
    // stand for the honest certificate alone.
    EXPECT_EQ(count("certificate_approvals"), 0);
    EXPECT_EQ(count("certificates"), 0);

    const QString honest = openWithPoints();
    ASSERT_TRUE(calibrations_->closeCalibration(honest, finishedOutcome(), std::nullopt, problem))
        << problem.toStdString();
    ASSERT_TRUE(approveCertificate(*calibrations_, *certificates_, honest, QStringLiteral("bea"),
                                   QStringLiteral("bench-2"), problem))
        << problem.toStdString();
    // Set just before the honest calibration is issued, so that the issue depends on the approval
    // recorded above and names its approver.
    lab_.approvalRequired = true;
    const std::optional<IssuedCertificate> issued = issueCertificate(
        *calibrations_, *certificates_, lab_, {honest, QStringLiteral("Fjord Water AS"), {}, {}, {}, {}, {}},
        QStringLiteral("cem"), QStringLiteral("bench-1"), problem);
    ASSERT_TRUE(issued) << problem.toStdString();
    EXPECT_EQ(issued->approvedBy, QStringLiteral("bea"));
    EXPECT_TRUE(issued->pdf.startsWith("%PDF-"));
    EXPECT_EQ(count("certificates"), 1);
}

// Runs the fixture's TEST_P on the records backends; a parameterised test that is not instantiated
// does not run.
INSTANTIATE_RECORDS_BACKENDS(CalibrationResultsRecordsTest);

}  // namespace

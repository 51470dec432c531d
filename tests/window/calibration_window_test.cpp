// Calibration > Calibrate...: the program's simulated gauge calibrated against its simulated reference on the
// simulated bench, on the virtual clock.
#include <gtest/gtest.h>

#include <QLabel>
#include <QRegularExpression>
#include <QTimer>
#include <QtCharts/QChartView>
#include <algorithm>
#include <functional>
#include <memory>

#include "buslink/device_data_map.h"
#include "calibration/pressure_text.h"
#include "gauge/number_format.h"
#include "records/calibration_records.h"
#include "records/records_location.h"
#include "sim/built_in_bench.h"
#include "sim/built_in_lines.h"
#include "sim/fault_rule.h"
#include "sim/gauge_errors.h"
#include "tests/support/calibration_samples.h"
#include "tests/support/form_fixture.h"
#include "tests/support/scripted_host.h"
#include "window/calibration_window.h"
#include "window/standards_window.h"

namespace {

constexpr int kGaugePort = 99;
constexpr int kReferencePort = 98;

// The window of the program with its simulated gauge (type 4, 0 to 16 bar, the errors of a gauge needing
// adjustment) on COM99 and the simulated reference on COM98, on a bench that runs on the virtual clock; the gauge
// is read.
class CalibrationWindowTest : public FormFixture {
protected:
    CalibrationWindowTest()
        : simulated(
              4, [this] { return clock.nowMs(); }, BenchMode::Moving),
          simulatedBus(
              clock, [this](int port) { return devicePathOf(catalog, port); }, builtInLineFactory(&simulated, &clock)) {
        catalog.entries = {{QStringLiteral("Simulated gauge"), QStringLiteral("COM99"), kSimulatedGaugePath},
                           {QStringLiteral("Simulated reference"), QStringLiteral("COM98"), kSimulatedReferencePath}};
        FormEnvironment environment{&host, &simulatedBus, &catalog, settingsFile, backupFolder, recordsDatabase};
        environment.simulatedBench = &simulated;
        window = std::make_unique<TForm1>(environment);
        window->ComboBoxComPort->setCurrentIndex(kGaugePort - 1);
    }
    ~CalibrationWindowTest() override {
        window.reset();
        simulatedBus.CloseComPort();
    }

    CalibrationWindow &openCalibration(SequenceKind sequence) {
        window->ReadButtonClick();
        window->CalibrationCalibrate->trigger();
        CalibrationWindow *dialog = window->Calibration;
        EXPECT_NE(dialog, nullptr);
        dialog->SequenceBox->setCurrentIndex(dialog->SequenceBox->findData(static_cast<int>(sequence)));
        return *dialog;
    }

    static QStringList column(const QTableWidget *table, int column) {
        QStringList cells;
        for (int row = 0; row < table->rowCount(); ++row) {
            cells << table->item(row, column)->text();
        }
        return cells;
    }

    std::optional<CalibrationRecord> recorded(const QString &text) {
        static const QRegularExpression kId(QStringLiteral("calibration ([0-9a-f-]{36})"));
        const QRegularExpressionMatch id = kId.match(text);
        EXPECT_TRUE(id.hasMatch()) << text.toStdString();
        QString problem;
        const std::optional<RecordsLocation> location = parseRecordsLocation(simulatedRecordsPath(), problem);
        EXPECT_TRUE(location) << problem.toStdString();
        CalibrationRecords records(*location);
        std::optional<CalibrationRecord> record = records.calibration(id.captured(1), problem);
        EXPECT_TRUE(record) << problem.toStdString();
        return record;
    }

    // Does `action` once, as the n-th point is taken.
    static void atPoint(CalibrationWindow &dialog, int n, const std::function<void()> &action) {
        auto connection = std::make_shared<QMetaObject::Connection>();
        *connection = QObject::connect(dialog.PointsTable->model(), &QAbstractItemModel::rowsInserted, [=, &dialog] {
            if (dialog.PointsTable->rowCount() == n) {
                QObject::disconnect(*connection);
                action();
            }
        });
    }

    // A quick check with the adjust, cancelled after its second point; the id of the calibration left open.
    QString cancelAfterTwoPoints() {
        CalibrationWindow &dialog = openCalibration(SequenceKind::Quick);
        QMetaObject::Connection cancel;
        cancel = QObject::connect(dialog.PointsTable->model(), &QAbstractItemModel::rowsInserted, [&] {
            if (dialog.PointsTable->rowCount() == 2) {
                QObject::disconnect(cancel);
                dialog.CancelButton->click();
            }
        });
        dialog.StartButton->click();
        EXPECT_EQ(dialog.VerdictLabel->text(), QStringLiteral("Stopped after 2 points."));
        const std::optional<CalibrationRecord> record = recorded(dialog.RecordLabel->text());
        dialog.CloseButton->click();
        return record ? record->id : QString();
    }

    // The row of the open calibration offered, selected; -1 when it is not offered. Other tests of the process may
    // have left calibrations of the simulated gauge open too.
    static int selectOpen(CalibrationWindow &dialog, const QString &id) {
        for (int row = 0; row < dialog.OpenCalibrationsTable->rowCount(); ++row) {
            if (dialog.OpenCalibrationsTable->item(row, 0)->data(Qt::UserRole).toString() == id) {
                dialog.OpenCalibrationsTable->selectRow(row);
                return row;
            }
        }
        return -1;
    }

    BuiltInBench simulated;
    BusLink simulatedBus;
    std::unique_ptr<TForm1> window;
};

TEST_F(CalibrationWindowTest, MenuItemAsksForAReadFirst) {
    auto *menu = window->findChild<QMenu *>(QStringLiteral("CalibrationMenu"));
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(menu->actions().contains(window->findChild<QAction *>(QStringLiteral("CalibrationCalibrate"))));
    window->CalibrationCalibrate->trigger();
    EXPECT_EQ(window->Calibration, nullptr);
    ASSERT_EQ(host.messages.size(), 1);
    EXPECT_TRUE(host.messages[0].startsWith(QStringLiteral("Read the gauge first"))) << host.messages[0].toStdString();
}

// The quick check with the adjust: the bench sets every pressure, the gauge is found off by its simulated errors
// and not conforming, adjusted, and left conforming; the results page shows both phases and the diagram, and the
// calibration is closed in the simulated gauge's records with every point.
TEST_F(CalibrationWindowTest, QuickCheckFindsAdjustsAndLeavesTheGaugeConformingAndRecordsIt) {
    CalibrationWindow &dialog = openCalibration(SequenceKind::Quick);
    EXPECT_EQ(dialog.ReferenceBox->currentData().toInt(), kReferencePort);
    EXPECT_TRUE(dialog.AdjustBox->isChecked());
    EXPECT_TRUE(dialog.DurationLabel->text().contains(QStringLiteral("quick check takes at least")))
        << dialog.DurationLabel->text().toStdString();
    dialog.StartButton->click();
    ASSERT_TRUE(host.messages.isEmpty()) << host.messages.join('\n').toStdString();

    EXPECT_EQ(dialog.VerdictLabel->text(),
              QStringLiteral("As left the gauge conforms (decision rule: simple acceptance)"));
    // Each phase reads the three points and the zero again at the end; the adjust reads zero and full scale.
    EXPECT_EQ(dialog.PointsTable->rowCount(), 4 + 2 + 4);
    ASSERT_EQ(dialog.AsFoundTable->rowCount(), 3);
    EXPECT_EQ(column(dialog.AsFoundTable, 7), QStringList({"no", "no", "no"}));
    EXPECT_EQ(column(dialog.AsLeftTable, 7), QStringList({"yes", "yes", "yes"}));
    // As found, the deviations are the simulated errors within the computed U.
    for (int row = 0; row < 3; ++row) {
        const double reference = dialog.AsFoundTable->item(row, 2)->text().toDouble();
        const double deviation = dialog.AsFoundTable->item(row, 3)->text().toDouble();
        const double expanded = dialog.AsFoundTable->item(row, 4)->text().toDouble();
        EXPECT_NEAR(deviation, gaugeNeedingAdjust().zero + gaugeNeedingAdjust().gain * reference, expanded) << row;
    }
    EXPECT_TRUE(dialog.AdjustLabel->text().startsWith(QStringLiteral("Adjust: zero 0 -> ")))
        << dialog.AdjustLabel->text().toStdString();
    auto *diagram = qobject_cast<QChartView *>(dialog.Diagram);
    ASSERT_NE(diagram, nullptr);
    EXPECT_EQ(diagram->objectName(), QStringLiteral("ErrorDiagram"));

    const std::optional<CalibrationRecord> record = recorded(dialog.RecordLabel->text());
    ASSERT_TRUE(record);
    EXPECT_EQ(record->state, CalibrationState::Closed);
    EXPECT_EQ(record->conforms, std::optional<bool>(true));
    EXPECT_EQ(record->start.face, QStringLiteral("window"));
    EXPECT_EQ(record->progress.asFound.size(), 4U);
    EXPECT_EQ(record->progress.asLeft.size(), 4U);
    // What the gauge held before and after, as the changes record it.
    ASSERT_TRUE(record->start.before);
    ASSERT_TRUE(record->after);
    EXPECT_FALSE(record->start.before->memory.empty());
    EXPECT_FALSE(record->start.before->tarnText.isEmpty());
    EXPECT_EQ(record->after->memory, record->start.before->memory) << "the adjust changes no configuration";
}

// Cancel after the second point: the run stops there, and the calibration stays open in the records with both
// points.
TEST_F(CalibrationWindowTest, CancelMidRunKeepsThePointsInTheOpenCalibration) {
    CalibrationWindow &dialog = openCalibration(SequenceKind::C);
    QObject::connect(dialog.PointsTable->model(), &QAbstractItemModel::rowsInserted, [&dialog] {
        if (dialog.PointsTable->rowCount() == 2) {
            dialog.CancelButton->click();
        }
    });
    dialog.StartButton->click();

    EXPECT_EQ(dialog.VerdictLabel->text(), QStringLiteral("Stopped after 2 points."));
    EXPECT_EQ(dialog.AsFoundTable->rowCount(), 0);
    EXPECT_TRUE(dialog.RecordLabel->text().startsWith(QStringLiteral("The 2 points taken are kept in the open ")))
        << dialog.RecordLabel->text().toStdString();
    const std::optional<CalibrationRecord> record = recorded(dialog.RecordLabel->text());
    ASSERT_TRUE(record);
    EXPECT_EQ(record->state, CalibrationState::Open);
    EXPECT_EQ(record->progress.asFound.size(), 2U);
    EXPECT_FALSE(window->commandRunning());
}

// A calibration cancelled midway is offered when the dialog opens again for the gauge; Resume goes on from its
// points as it began and closes the same calibration with all of them.
TEST_F(CalibrationWindowTest, CancelledCalibrationIsOfferedAndResumedToTheEnd) {
    const QString id = cancelAfterTwoPoints();
    ASSERT_FALSE(id.isEmpty());

    CalibrationWindow &dialog = openCalibration(SequenceKind::C);  // not what the resumed one began with
    ASSERT_TRUE(dialog.OpenCalibrationsBox->isVisibleTo(&dialog));
    const int row = selectOpen(dialog, id);
    ASSERT_GE(row, 0);
    EXPECT_EQ(dialog.OpenCalibrationsTable->item(row, 1)->text(), QStringLiteral("quick check, adjusted"));
    EXPECT_EQ(dialog.OpenCalibrationsTable->item(row, 2)->text(), QStringLiteral("2 of 10"));
    dialog.ResumeButton->click();
    ASSERT_TRUE(host.messages.isEmpty()) << host.messages.join('\n').toStdString();

    EXPECT_EQ(dialog.VerdictLabel->text(),
              QStringLiteral("As left the gauge conforms (decision rule: simple acceptance)"));
    EXPECT_EQ(dialog.PointsTable->rowCount(), 4 + 2 + 4);
    EXPECT_EQ(dialog.RecordLabel->text(), QStringLiteral("Recorded as the calibration %1.").arg(id));
    const std::optional<CalibrationRecord> record = recorded(dialog.RecordLabel->text());
    ASSERT_TRUE(record);
    EXPECT_EQ(record->state, CalibrationState::Closed);
    EXPECT_EQ(record->start.setup.sequence.kind, SequenceKind::Quick);
    EXPECT_EQ(record->progress.asFound.size(), 4U);
    EXPECT_EQ(record->progress.asLeft.size(), 4U);
    EXPECT_TRUE(record->after);

    window->CalibrationCalibrate->trigger();
    EXPECT_EQ(selectOpen(dialog, id), -1) << "a closed calibration is not offered";
}

// Abandon gives the open calibration up: it is no longer offered, and the records keep it abandoned with its points.
TEST_F(CalibrationWindowTest, AbandonedCalibrationIsNoLongerOffered) {
    const QString id = cancelAfterTwoPoints();
    ASSERT_FALSE(id.isEmpty());

    CalibrationWindow &dialog = openCalibration(SequenceKind::Quick);
    const int offered = dialog.OpenCalibrationsTable->rowCount();
    ASSERT_GE(selectOpen(dialog, id), 0);
    host.questions.clear();
    host.answers = {false};  // asked first: No leaves it open
    dialog.AbandonButton->click();
    ASSERT_EQ(host.questions.size(), 1);
    EXPECT_TRUE(host.questions[0].startsWith(QStringLiteral("Abandon the calibration started ")))
        << host.questions[0].toStdString();
    EXPECT_TRUE(host.questions[0].contains(QStringLiteral("(2 of 10 points taken)")))
        << host.questions[0].toStdString();
    EXPECT_EQ(dialog.OpenCalibrationsTable->rowCount(), offered);
    EXPECT_EQ(recorded(QStringLiteral("calibration ") + id)->state, CalibrationState::Open);
    dialog.AbandonButton->click();
    EXPECT_EQ(host.questions.size(), 2);
    ASSERT_TRUE(host.messages.isEmpty()) << host.messages.join('\n').toStdString();
    EXPECT_EQ(dialog.OpenCalibrationsTable->rowCount(), offered - 1);
    EXPECT_EQ(selectOpen(dialog, id), -1);

    const std::optional<CalibrationRecord> record = recorded(QStringLiteral("calibration ") + id);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->state, CalibrationState::Abandoned);
    EXPECT_EQ(record->progress.asFound.size(), 2U);
    window->CalibrationCalibrate->trigger();
    EXPECT_EQ(selectOpen(dialog, id), -1);
}

// Cancel asks first: No goes on with the run, Yes stops it after the point taken, its points kept to resume.
TEST_F(CalibrationWindowTest, CancelAsksFirst) {
    for (const bool yes : {false, true}) {
        SCOPED_TRACE(yes);
        host.questions.clear();
        CalibrationWindow &dialog = openCalibration(SequenceKind::Quick);
        dialog.AdjustBox->setChecked(false);
        host.answers = {yes};
        atPoint(dialog, 2, [&dialog] { dialog.CancelButton->click(); });
        dialog.StartButton->click();

        ASSERT_EQ(host.questions.size(), 1);
        EXPECT_EQ(host.questions[0],
                  QStringLiteral("Stop the calibration? The 2 points taken stay in the open calibration: Resume goes "
                                 "on from them."));
        EXPECT_EQ(dialog.PointsTable->rowCount(), yes ? 2 : 4);
        EXPECT_EQ(dialog.VerdictLabel->text().startsWith(QStringLiteral("Stopped after 2 points.")), yes)
            << dialog.VerdictLabel->text().toStdString();
        dialog.CloseButton->click();
    }
}

// The counter names what the run asks for, the pre-loads apart from the points, and the time left goes down while
// a pressure is held, not only from point to point.
TEST_F(CalibrationWindowTest, CounterNamesWhatIsAskedForAndTheTimeLeftRunsDown) {
    CalibrationWindow &dialog = openCalibration(SequenceKind::C);
    dialog.AdjustBox->setChecked(false);
    QStringList stages;
    std::vector<int> secondsLeft;
    static const QRegularExpression kLeft(QStringLiteral("^At least (\\d+):(\\d\\d) min left, (\\d+) of 10 points"));
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        const QString stage = dialog.StageLabel->text();
        if (stage.isEmpty() || stage.startsWith(QStringLiteral("Stopping"))) {
            return;  // not running yet, or no longer
        }
        if (stages.isEmpty() || stages.last() != stage) {
            stages << stage;
        }
        const QRegularExpressionMatch left = kLeft.match(dialog.RemainingLabel->text());
        ASSERT_TRUE(left.hasMatch()) << dialog.RemainingLabel->text().toStdString();
        secondsLeft.push_back(left.captured(1).toInt() * 60 + left.captured(2).toInt());
    });
    watch.start(0);
    atPoint(dialog, 3, [&dialog] { dialog.CancelButton->click(); });
    dialog.StartButton->click();
    watch.stop();

    EXPECT_EQ(stages.join(QChar('|')).toStdString(),
              "As found: pre-load at 16.000 bar, before point 1 of 10|"
              "As found: pre-load at 0.000 bar, before point 1 of 10|"
              "As found: point 1 of 10|As found: point 2 of 10|As found: point 3 of 10");
    ASSERT_FALSE(secondsLeft.empty());
    EXPECT_TRUE(std::is_sorted(secondsLeft.rbegin(), secondsLeft.rend())) << "the time left never grows";
    std::vector<int> distinct = secondsLeft;
    distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
    EXPECT_GT(distinct.size(), 2 * static_cast<std::size_t>(stages.size()));
    EXPECT_GT(secondsLeft.front(), secondsLeft.back());
}

// The conditions of the day are asked for each calibration: recorded as entered, and empty again at the next.
TEST_F(CalibrationWindowTest, AmbientConditionsAreAskedForEachCalibration) {
    CalibrationWindow &dialog = openCalibration(SequenceKind::Quick);
    dialog.AdjustBox->setChecked(false);
    dialog.TemperatureEdit->setText(QStringLiteral("21.5"));
    dialog.HumidityEdit->setText(QStringLiteral("40"));
    dialog.AmbientPressureEdit->setText(QStringLiteral("1.013"));
    dialog.StartButton->click();
    const std::optional<CalibrationRecord> record = recorded(dialog.RecordLabel->text());
    ASSERT_TRUE(record);
    EXPECT_EQ(record->start.ambient.temperature, std::optional<double>(21.5));
    EXPECT_EQ(record->start.ambient.humidity, std::optional<double>(40.0));
    EXPECT_EQ(record->start.ambient.pressure, std::optional<double>(1.013));
    dialog.CloseButton->click();

    window->CalibrationCalibrate->trigger();
    for (const QLineEdit *edit : {dialog.TemperatureEdit, dialog.HumidityEdit, dialog.AmbientPressureEdit}) {
        EXPECT_TRUE(edit->text().isEmpty()) << edit->objectName().toStdString() << ": " << edit->text().toStdString();
    }
}

// A standard added while the simulated gauge is selected is the lab's: in the records of real gauges, and none in
// the simulated gauge's. A calibration of the simulated gauge uses it all the same, and its records name it.
TEST_F(CalibrationWindowTest, StandardsAreTheLabsWhateverPortIsSelected) {
    window->CalibrationStandards->trigger();
    StandardsWindow &standards = *window->Standards;
    standards.MakerEdit->setText(QStringLiteral("Bench"));
    standards.ModelEdit->setText(QStringLiteral("Dead weight"));
    standards.SerialEdit->setText(QStringLiteral("DW-LAB"));
    standards.RangeMaxBox->setValue(20.0);
    standards.UncertaintyBox->setValue(0.0005);
    standards.CertificateEdit->setText(QStringLiteral("C-LAB"));
    standards.DueDateEdit->setDate(QDate::currentDate().addYears(1));
    standards.AddButton->click();

    QString problem;
    const auto standardIn = [&](const QString &database) -> std::optional<ReferenceStandard> {
        const std::optional<RecordsLocation> location = parseRecordsLocation(database, problem);
        EXPECT_TRUE(location) << problem.toStdString();
        CalibrationRecords records(*location);
        EXPECT_TRUE(records.available(problem)) << problem.toStdString();
        for (const ListedStandard &listed : records.standards(QDate::currentDate(), problem)) {
            if (listed.standard.serialNumber == QStringLiteral("DW-LAB")) {
                return listed.standard;
            }
        }
        return std::nullopt;
    };
    const std::optional<ReferenceStandard> lab = standardIn(recordsDatabase);
    ASSERT_TRUE(lab) << standards.MessageLabel->text().toStdString();
    const std::optional<ReferenceStandard> simulatedBefore = standardIn(simulatedRecordsPath());
    EXPECT_FALSE(simulatedBefore && simulatedBefore->id == lab->id);

    CalibrationWindow &dialog = openCalibration(SequenceKind::Quick);
    dialog.AdjustBox->setChecked(false);
    dialog.StandardBox->setCurrentIndex(dialog.StandardBox->findData(lab->id));
    ASSERT_GE(dialog.StandardBox->currentIndex(), 1);
    dialog.StartButton->click();
    ASSERT_TRUE(host.messages.isEmpty()) << host.messages.join('\n').toStdString();
    const std::optional<CalibrationRecord> record = recorded(dialog.RecordLabel->text());
    ASSERT_TRUE(record);
    EXPECT_EQ(record->state, CalibrationState::Closed);
    ASSERT_EQ(record->standards.size(), 1U);
    EXPECT_EQ(record->standards[0].standard.id, lab->id);
    EXPECT_EQ(record->standards[0].standard.certificateNumber, QStringLiteral("C-LAB"));
}

// A gauge that stops answering ends the run with what happened and what to do, in the connection check's words;
// the points taken stay in the open calibration, to resume.
TEST_F(CalibrationWindowTest, AGaugeThatStopsAnsweringSaysWhatToDoAndKeepsThePoints) {
    CalibrationWindow &dialog = openCalibration(SequenceKind::Quick);
    dialog.AdjustBox->setChecked(false);
    atPoint(dialog, 2, [this] { simulated.gauge().addFault(FaultRule{}); });
    dialog.StartButton->click();

    const QString verdict = dialog.VerdictLabel->text();
    EXPECT_TRUE(
        verdict.startsWith(QStringLiteral("Ended after 2 points: the gauge did not answer (Communication-Error.")))
        << verdict.toStdString();
    const QString advice = QStringLiteral("switch the gauge on or wake it, and check its bus address");
    EXPECT_TRUE(verdict.contains(advice, Qt::CaseInsensitive)) << verdict.toStdString();
    EXPECT_TRUE(verdict.contains(QStringLiteral("Help > Check connection"))) << verdict.toStdString();
    window->CheckConnection->trigger();
    ASSERT_FALSE(host.messages.isEmpty());
    EXPECT_TRUE(host.messages.last().contains(advice)) << host.messages.last().toStdString();

    EXPECT_TRUE(dialog.RecordLabel->text().contains(QStringLiteral("Resume goes on from them")))
        << dialog.RecordLabel->text().toStdString();
    const std::optional<CalibrationRecord> record = recorded(dialog.RecordLabel->text());
    ASSERT_TRUE(record);
    EXPECT_EQ(record->state, CalibrationState::Open);
    EXPECT_EQ(record->progress.asFound.size(), 2U);
}

// A run killed during the adjust leaves the gauge at factory settings: Resume offers it the factors it held before
// the calibration (No: nothing goes on), and Abandon gives them back and says so. Each writes back only then, read
// back, and the resumed calibration makes its adjust again.
TEST_F(CalibrationWindowTest, AGaugeLeftAtFactorySettingsIsOfferedItsFactoriesBack) {
    SimulatedGauge &gauge = simulated.gauge();
    const auto killedInTheAdjust = [&] {
        gauge.model().setCoefficient(Coefficient::AdjustZero, 0.01F);
        gauge.model().setCoefficient(Coefficient::AdjustGain, 1.001F);
        CalibrationWindow &dialog = openCalibration(SequenceKind::Quick);
        atPoint(dialog, 5, [&dialog] { dialog.CancelButton->click(); });  // the adjust's zero, at factory settings
        dialog.StartButton->click();
        const std::optional<CalibrationRecord> record = recorded(dialog.RecordLabel->text());
        dialog.CloseButton->click();
        gauge.model().setCoefficient(Coefficient::AdjustZero, 0.0F);
        gauge.model().setCoefficient(Coefficient::AdjustGain, 1.0F);
        return record ? record->id : QString();
    };
    const auto holdsBefore = [&] {
        return gauge.model().coefficient(Coefficient::AdjustZero) == 0.01F &&
               gauge.model().coefficient(Coefficient::AdjustGain) == 1.001F;
    };

    const QString resumed = killedInTheAdjust();
    ASSERT_FALSE(resumed.isEmpty());
    CalibrationWindow &dialog = openCalibration(SequenceKind::Quick);
    ASSERT_GE(selectOpen(dialog, resumed), 0);
    host.questions.clear();
    host.answers = {false};
    dialog.ResumeButton->click();
    ASSERT_EQ(host.questions.size(), 1);
    EXPECT_TRUE(host.questions[0].startsWith(QStringLiteral("The gauge holds zero 0")) &&
                host.questions[0].contains(QStringLiteral("neither the factors it held before the calibration")))
        << host.questions[0].toStdString();
    EXPECT_EQ(gauge.model().coefficient(Coefficient::AdjustGain), 1.0F) << "declined: nothing is written";
    EXPECT_EQ(recorded(QStringLiteral("calibration ") + resumed)->progress.asFound.size(), 4U);

    host.answers = {true};
    dialog.ResumeButton->click();
    ASSERT_TRUE(host.messages.isEmpty()) << host.messages.join('\n').toStdString();
    EXPECT_TRUE(dialog.RecordLabel->text().startsWith(QStringLiteral("Before it went on the gauge got back ")))
        << dialog.RecordLabel->text().toStdString();
    std::optional<CalibrationRecord> record = recorded(dialog.RecordLabel->text());
    ASSERT_TRUE(record);
    EXPECT_EQ(record->state, CalibrationState::Closed);
    ASSERT_TRUE(record->progress.adjust && record->progress.adjust->after);
    EXPECT_EQ(gauge.model().coefficient(Coefficient::AdjustGain), record->progress.adjust->after->gain);
    dialog.CloseButton->click();

    const QString abandoned = killedInTheAdjust();
    ASSERT_FALSE(abandoned.isEmpty());
    openCalibration(SequenceKind::Quick);
    ASSERT_GE(selectOpen(dialog, abandoned), 0);
    host.answers = {true};
    dialog.AbandonButton->click();
    ASSERT_EQ(host.messages.size(), 1);
    EXPECT_TRUE(
        host.messages[0].contains(QStringLiteral("again, the factors it held before the calibration (written "
                                                 "back and read back).")))
        << host.messages[0].toStdString();
    EXPECT_TRUE(holdsBefore());
    EXPECT_EQ(recorded(QStringLiteral("calibration ") + abandoned)->state, CalibrationState::Abandoned);
}

// A gauge off the bench (COM3, showing fixed values), the operator setting each pressure and typing the reference
// standard's value, recorded in the records given.
// The setup page warns while the sequence chosen cannot judge the gauge (0 to 16 bar) against its permissible
// error under the decision rule, and says nothing once it can.
TEST_F(CalibrationWindowTest, TheSetupWarnsWhileTheSequenceCannotJudgeThePermissibleError) {
    CalibrationWindow &dialog = openCalibration(SequenceKind::C);
    QLabel *warning = dialog.findChild<QLabel *>(QStringLiteral("SequenceWarningLabel"));
    ASSERT_EQ(warning, dialog.SequenceWarningLabel);
    const auto rule = [&](DecisionRule r) {
        dialog.RuleBox->setCurrentIndex(dialog.RuleBox->findData(static_cast<int>(r)));
    };
    struct Step {
        const char *name;
        std::function<void()> change;
        const char *said;  // a part of the warning; nullptr: none shown
    };
    const Step steps[] = {
        {"C, 0.1 %, simple acceptance", [] {}, "under simple acceptance a deviation within the limit says little"},
        {"the guard band", [&] { rule(DecisionRule::GuardBandU); }, "under the guard band U no point can conform"},
        {"1 % of span", [&] { dialog.PermissibleErrorBox->setValue(1.0); }, nullptr},
        {"0.1 % again", [&] { dialog.PermissibleErrorBox->setValue(0.1); }, "no point can conform"},
        {"sequence B",
         [&] { dialog.SequenceBox->setCurrentIndex(dialog.SequenceBox->findData(static_cast<int>(SequenceKind::B))); },
         nullptr},
        {"chosen from the permissible error", [&] { dialog.SequenceBox->setCurrentIndex(0); }, nullptr},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.name);
        step.change();
        EXPECT_EQ(warning->isVisibleTo(&dialog), step.said != nullptr) << warning->text().toStdString();
        if (step.said != nullptr) {
            EXPECT_TRUE(warning->text().contains(QLatin1String(step.said))) << warning->text().toStdString();
        }
    }
}

// The results mark U and the error span where they are the least the sequence may state, and say what the mark
// means; a point above the floor is shown as it is.
TEST(CalibrationWindowResults, MarkWhatIsStatedAtTheSequencesFloor) {
    ScriptedHost host;
    CalibrationWindow dialog(host, nullptr);
    dialog.beginRun(calibration_samples::setupC(), false, false);
    CalibrationOutcome outcome = calibration_samples::finishedOutcome();
    ASSERT_TRUE(outcome.asFound && outcome.asLeft);
    outcome.asLeft->points[0].floorApplied = false;
    dialog.finishRun(outcome, QString());

    const EvaluatedPoint &found = outcome.asFound->points[0];
    ASSERT_TRUE(found.floorApplied);
    EXPECT_EQ(dialog.AsFoundTable->item(0, 4)->text(), barText(found.expanded) + QStringLiteral("*"));
    EXPECT_EQ(dialog.AsFoundTable->item(0, 5)->text(), barText(found.errorSpan) + QStringLiteral("*"));
    EXPECT_EQ(dialog.AsLeftTable->item(0, 4)->text(), barText(outcome.asLeft->points[0].expanded));
    EXPECT_TRUE(dialog.FloorNoteLabel->isVisibleTo(&dialog));
    EXPECT_EQ(dialog.FloorNoteLabel->text(),
              QStringLiteral("* U and error span: the least sequence C may state (DKD-R 6-1)"));

    for (std::optional<PhaseEvaluation> *phase : {&outcome.asFound, &outcome.asLeft}) {
        for (EvaluatedPoint &p : (*phase)->points) {
            p.floorApplied = false;
        }
    }
    dialog.finishRun(outcome, QString());
    EXPECT_FALSE(dialog.FloorNoteLabel->isVisibleTo(&dialog));
    EXPECT_FALSE(dialog.AsFoundTable->item(0, 4)->text().endsWith(QLatin1Char('*')));
}

class OperatorCalibrationTest : public FormFixture {
protected:
    QString addStandard() {
        QString problem;
        const std::optional<RecordsLocation> location = parseRecordsLocation(recordsDatabase, problem);
        EXPECT_TRUE(location) << problem.toStdString();
        CalibrationRecords records(*location);
        ReferenceStandard standard;
        standard.maker = QStringLiteral("Bench");
        standard.model = QStringLiteral("Dead weight");
        standard.serialNumber = QStringLiteral("DW-1");
        standard.rangeMax = 20.0;
        standard.expandedUncertainty = 0.0005;
        standard.certificateNumber = QStringLiteral("C-1");
        standard.dueDate = QDate(2099, 12, 31);
        const std::optional<QString> id = records.addStandard(standard, problem);
        EXPECT_TRUE(id) << problem.toStdString();
        return id.value_or(QString());
    }

    // The setup page of a quick check without the adjust, against the standard.
    CalibrationWindow &openQuickCheck(const QString &standardId) {
        selectPort(3);
        read();
        form().CalibrationCalibrate->trigger();
        CalibrationWindow &dialog = *form().Calibration;
        dialog.SequenceBox->setCurrentIndex(dialog.SequenceBox->findData(static_cast<int>(SequenceKind::Quick)));
        dialog.AdjustBox->setChecked(false);
        dialog.StandardBox->setCurrentIndex(dialog.StandardBox->findData(standardId));
        return dialog;
    }

    // Starts the calibration and does what each prompt says, typing the value the gauge shows as the reference's
    // (plus what `typo` gives for the prompt, 0 for none); what was asked, each as "counter / prompt". `instead`
    // may act on a prompt in the operator's place (true when it did).
    QStringList operate(CalibrationWindow &dialog, const std::function<double(const QString &)> &typo = {},
                        const std::function<bool()> &instead = {}) {
        QStringList asked;
        QTimer operatorHand;
        QObject::connect(&operatorHand, &QTimer::timeout, [&] {
            if (!dialog.ConfirmButton->isEnabled()) {
                return;
            }
            asked << dialog.StageLabel->text() + QStringLiteral(" / ") + dialog.PromptLabel->text() +
                         QStringLiteral(" / ") + dialog.RemainingLabel->text();
            if (instead && instead()) {
                return;
            }
            // Setting the pressure: the gauge off the bench then shows it.
            if (dialog.PromptLabel->text().startsWith(QStringLiteral("Set "))) {
                gauge.setMeasurementSource(nullptr);
                gauge.model().channels[Channel::P1] = {dialog.PromptLabel->text().section(QChar(' '), 1, 1).toFloat(),
                                                       0};
            }
            if (dialog.ReferenceEdit->isEnabled()) {
                const QString shown = dialog.LiveLabel->text().section(QChar(' '), 0, 0);
                const double off = typo ? typo(dialog.PromptLabel->text()) : 0.0;
                dialog.ReferenceEdit->setText(off == 0.0 ? shown : formatFixed(*parseLocaleReal(shown) + off, 4));
            }
            dialog.ConfirmButton->click();
        });
        operatorHand.start(0);
        dialog.StartButton->click();
        operatorHand.stop();
        return asked;
    }

    std::optional<CalibrationRecord> recorded(const QString &recordText) {
        QString problem;
        const std::optional<RecordsLocation> location = parseRecordsLocation(recordsDatabase, problem);
        EXPECT_TRUE(location) << problem.toStdString();
        CalibrationRecords records(*location);
        std::optional<CalibrationRecord> record =
            records.calibration(recordText.section(QChar(' '), -1).chopped(1), problem);
        EXPECT_TRUE(record) << recordText.toStdString() << ": " << problem.toStdString();
        return record;
    }
};

// The operator is asked to set each pressure and confirm it, the counter naming the point asked for, and types the
// reference standard's value once the reading is stable; the standard goes into the record.
TEST_F(OperatorCalibrationTest, OperatorSetsEachPressureAndTypesTheReference) {
    const QString standardId = addStandard();
    CalibrationWindow &dialog = openQuickCheck(standardId);
    EXPECT_EQ(dialog.ReferenceBox->currentData().toInt(), 0);  // typed: no reference gauge here
    QStringList asked = operate(dialog);

    // The time left as each pressure is asked for: less and less, with a point less to take each time.
    std::vector<int> secondsLeft;
    QStringList pointsLeft;
    for (QString &a : asked) {
        const QString left = a.section(QStringLiteral(" / "), 2);
        a = a.section(QStringLiteral(" / "), 0, 1);
        if (a.contains(QStringLiteral("/ Set "))) {
            static const QRegularExpression kLeft(QStringLiteral("^At least (\\d+):(\\d\\d) min left, (\\d+ of 4)"));
            const QRegularExpressionMatch match = kLeft.match(left);
            ASSERT_TRUE(match.hasMatch()) << left.toStdString();
            secondsLeft.push_back(match.captured(1).toInt() * 60 + match.captured(2).toInt());
            pointsLeft << match.captured(3);
        }
    }
    EXPECT_EQ(asked.join(QChar('|')).toStdString(),
              "As found: point 1 of 4 / Set 0.000 bar|As found: point 1 of 4 / Type the reference's value at 0.000 bar|"
              "As found: point 2 of 4 / Set 8.000 bar|As found: point 2 of 4 / Type the reference's value at 8.000 bar|"
              "As found: point 3 of 4 / Set 16.000 bar|As found: point 3 of 4 / Type the reference's value at 16.000 "
              "bar|As found: point 4 of 4 / Set 0.000 bar|As found: point 4 of 4 / Type the reference's value at "
              "0.000 bar");
    EXPECT_EQ(pointsLeft, QStringList({"4 of 4", "3 of 4", "2 of 4", "1 of 4"}));
    EXPECT_TRUE(std::is_sorted(secondsLeft.rbegin(), secondsLeft.rend()));
    EXPECT_GT(secondsLeft.front(), secondsLeft.back());

    EXPECT_EQ(dialog.VerdictLabel->text(),
              QStringLiteral("As found the gauge conforms (decision rule: simple acceptance)"));
    EXPECT_EQ(dialog.AsLeftTable->rowCount(), 0);
    const QString recordText = dialog.RecordLabel->text();
    ASSERT_TRUE(recordText.startsWith(QStringLiteral("Recorded as the calibration "))) << recordText.toStdString();
    const std::optional<CalibrationRecord> record = recorded(recordText);
    ASSERT_TRUE(record);
    ASSERT_EQ(record->standards.size(), 1U);
    EXPECT_EQ(record->standards[0].standard.certificateNumber, QStringLiteral("C-1"));
}

// The resolution is the gauge's display step as it tells it (coefficient 92, read as the calibration starts), never
// one typed on the page; a gauge that does not tell it is not calibrated.
// A reference value mistyped at 8 bar (plausible, so kept) is taken back at the next prompt: the table shows the
// point as taken again, the records keep the mistyped one withdrawn. Take back serves only while a pressure is
// being set after a point of the phase, never while a value is being typed.
TEST_F(OperatorCalibrationTest, TakeBackWithdrawsAMistypedPointAndAsksItAgain) {
    CalibrationWindow &dialog = openQuickCheck(addStandard());
    int typedAt8 = 0;
    const auto typo = [&](const QString &prompt) {
        return prompt.contains(QStringLiteral("8.000 bar")) && typedAt8++ == 0 ? 0.05 : 0.0;
    };
    QStringList offered;  // where Take back served
    bool takenBack = false;
    const auto instead = [&] {
        if (dialog.TakeBackButton->isEnabled()) {
            offered << dialog.PromptLabel->text();
        }
        if (!takenBack && typedAt8 == 1 && dialog.PromptLabel->text() == QStringLiteral("Set 16.000 bar")) {
            takenBack = true;
            dialog.TakeBackButton->click();
            return true;
        }
        return false;
    };
    operate(dialog, typo, instead);

    ASSERT_TRUE(takenBack);
    EXPECT_EQ(offered,
              QStringList({"Set 8.000 bar", "Set 16.000 bar", "Set 8.000 bar", "Set 16.000 bar", "Set 0.000 bar"}));
    EXPECT_EQ(typedAt8, 2);
    const std::optional<CalibrationRecord> record = recorded(dialog.RecordLabel->text());
    ASSERT_TRUE(record);
    ASSERT_EQ(record->progress.asFound.size(), 4U);
    ASSERT_EQ(record->progress.withdrawn.size(), 1U);
    const TakenPoint &again = record->progress.asFound[1];
    EXPECT_NEAR(record->progress.withdrawn[0].point.reference - again.reference, 0.05, 1e-9);
    EXPECT_EQ(record->progress.withdrawn[0].reason, QStringLiteral("taken back by the operator"));
    ASSERT_EQ(dialog.PointsTable->rowCount(), 4);
    EXPECT_EQ(dialog.PointsTable->item(1, 4)->text(), barText(again.reference));
}

TEST_F(OperatorCalibrationTest, ResolutionIsReadFromTheGaugeAsTheCalibrationStarts) {
    const QString standardId = addStandard();
    const struct {
        const char *name;
        float coefficient;
        bool silent;
    } cases[] = {
        {"a step of 0.01 bar", 0.01F, false}, {"a step of 0.5 mbar", 0.0005F, false}, {"no answer", 0.01F, true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        host.messages.clear();
        gauge.clearFaults();
        gauge.model().setCoefficient(Coefficient::Resolution, c.coefficient);
        CalibrationWindow &dialog = openQuickCheck(standardId);
        EXPECT_TRUE(dialog.ResolutionLabel->text().contains(QStringLiteral("coefficient 92")))
            << dialog.ResolutionLabel->text().toStdString();
        if (c.silent) {
            gauge.addFault(*FaultRule::parse("silence function=30 item=92"));
            dialog.StartButton->click();
            ASSERT_EQ(host.messages.size(), 1);
            EXPECT_TRUE(host.messages[0].startsWith(
                QStringLiteral("The gauge's display step (coefficient 92) could not be read: Communication-Error.")))
                << host.messages[0].toStdString();
            EXPECT_TRUE(host.messages[0].endsWith(QStringLiteral("Nothing was calibrated.")))
                << host.messages[0].toStdString();
            continue;
        }
        operate(dialog);
        ASSERT_TRUE(host.messages.isEmpty()) << host.messages.join('\n').toStdString();
        const std::optional<CalibrationRecord> record = recorded(dialog.RecordLabel->text());
        ASSERT_TRUE(record);
        EXPECT_DOUBLE_EQ(record->start.setup.evaluation.resolution, static_cast<double>(c.coefficient));
        EXPECT_DOUBLE_EQ(record->start.setup.stability.resolution, static_cast<double>(c.coefficient));
        EXPECT_TRUE(dialog.SetupLabel->text().contains(
            QStringLiteral("resolution %1 bar").arg(QString::number(static_cast<double>(c.coefficient), 'g', 6))))
            << dialog.SetupLabel->text().toStdString();
        dialog.CloseButton->click();
    }
}

}  // namespace

#pragma once

#include <QDialog>
#include <QString>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "calibration/calibration_run.h"
#include "calibration/calibration_sequence.h"
#include "calibration/permissible_error.h"
#include "calibration/run_outline.h"
#include "records/calibration_records.h"

class Host;

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QTableWidget;
class QVBoxLayout;

// What the setup page says the calibration is to be.
struct CalibrationChoices {
    int referencePort = 0;  // the port of a reference gauge; 0: the operator types the reference's values
    SequenceKind sequence = SequenceKind::C;
    double permissibleErrorPercentOfSpan = 0.1;
    bool adjust = false;
    DecisionRule rule = DecisionRule::SimpleAcceptance;
    AmbientConditions ambient;  // today's, as the operator entered them
    QString standardId;         // empty: none (the simulated reference)
    QString overrideReason;
};

// The gauge the calibration is offered for, and what the setup page chooses from.
struct CalibrationOffer {
    QString gaugeText;  // "DPI 4 (type 4), serial number 123 on COM99"
    double rangeMin = 0.0;
    double rangeMax = 0.0;
    // The step of the shown value, bar, when it is known without asking the gauge; nullopt: the gauge is asked for
    // it (coefficient 92) as the calibration starts.
    std::optional<double> resolution;
    std::vector<std::pair<int, QString>> referencePorts;  // the ports a reference gauge can be on, with their text
    int defaultReferencePort = 0;                         // 0: typed
    std::vector<ListedStandard> standards;                // the lab's, whatever records the calibration goes into
    std::vector<CalibrationRecord> openCalibrations;      // of this gauge: to resume or abandon
    bool benchSetsPressure = false;                       // the simulated bench sets the pressure itself
};

// Calibration > Calibrate...: a guided dialog of three pages. Setup: the gauge, the reference, the sequence,
// the permissible error, adjust or not, the decision rule, the ambient conditions and the reference standard.
// Run: one point at a time, the pressure to set, the live reading and its stability, the reference and the
// deviation of the points taken. Results: as found and as left, the verdict, the adjust, the error diagram.
//
// The dialog runs nothing itself: Start asks the main window, which runs the calibration and tells the dialog
// what to show. While the operator must act (set a pressure, type a reference value) the dialog waits in an
// event loop of its own, as a modal dialog does. Cancel during a run and Abandon ask the operator first.
class CalibrationWindow : public QDialog {
    Q_OBJECT

public:
    CalibrationWindow(Host &host, QWidget *parent);

    // Back to the setup page, for this gauge.
    void offer(const CalibrationOffer &offer);
    // nullopt with the reason when the setup page holds something that cannot be used.
    std::optional<CalibrationChoices> choices(QString &error) const;

    // The run page, for a calibration of this setup; `recorded`: its points are kept in an open calibration as they
    // are taken. Cancel is offered until finishRun.
    void beginRun(const CalibrationSetup &setup, bool benchSetsPressure, bool recorded);
    // The run asks for the next pressure: the counter names the point it is for (or the pre-load), and the time
    // left counts from it.
    void showRequest(double bar);
    // The operator sets the pressure, seeing the live reading that `poll` shows (called four times a second);
    // false when they cancel.
    bool askPressureSet(double bar, const std::function<void()> &poll);
    // The reference standard's value at the point, typed by the operator; nullopt when they cancel. A refusal (of
    // the value typed before) is shown with the value left in the field.
    std::optional<double> askReference(const PointRequest &point, const StableReading &indication,
                                       const QString &refusal = QString());
    void showLive(const LiveSample &sample);
    void showLiveValue(std::optional<float> value);
    void showProgress(const CalibrationProgress &progress);
    // The open calibration is no longer offered: abandoned.
    void dropOpenCalibration(const QString &calibrationId);
    bool stopRequested() const { return stopRequested_; }
    // Once per click of Take back: the run withdraws the last point of the phase under way and takes it again.
    bool takeBackRequested() { return std::exchange(takeBackRequested_, false); }
    // Whether the open calibration offered began its adjust (the gauge may hold other factors than before it).
    bool adjustBegun(const QString &calibrationId) const;
    // The results page: what was evaluated, the verdict or why the run ended, and what the records say.
    // `closedCalibrationId` names the calibration closed and recorded, whose certificate can be issued; empty when
    // none was.
    void finishRun(const CalibrationOutcome &outcome, const QString &recordText,
                   const QString &closedCalibrationId = QString());

    // Setup page.
    QLabel *GaugeLabel = nullptr;
    // The gauge's open calibrations, shown only when it has some: Resume goes on with the one selected as it
    // began, Abandon gives it up.
    QGroupBox *OpenCalibrationsBox = nullptr;
    QTableWidget *OpenCalibrationsTable = nullptr;  // item data of the first column: the calibration's id
    QPushButton *ResumeButton = nullptr;
    QPushButton *AbandonButton = nullptr;
    QComboBox *ReferenceBox = nullptr;  // item data: the port, 0 for typed
    QDoubleSpinBox *PermissibleErrorBox = nullptr;
    QComboBox *SequenceBox = nullptr;   // item data: -1 for the choice from the permissible error, else the kind
    QLabel *ResolutionLabel = nullptr;  // the step of the shown value, or that it is read from the gauge
    QCheckBox *AdjustBox = nullptr;
    QComboBox *RuleBox = nullptr;
    QLineEdit *TemperatureEdit = nullptr;
    QLineEdit *HumidityEdit = nullptr;
    QLineEdit *AmbientPressureEdit = nullptr;
    QComboBox *StandardBox = nullptr;  // item data: the standard's id, empty for none
    QLineEdit *OverrideEdit = nullptr;
    QLabel *DurationLabel = nullptr;
    // Why the sequence chosen cannot judge the gauge against its permissible error; hidden when it can.
    QLabel *SequenceWarningLabel = nullptr;
    QPushButton *StartButton = nullptr;
    // Run page.
    QLabel *SetupLabel = nullptr;  // the sequence, its points and the resolution
    QLabel *StageLabel = nullptr;  // the point asked for: "As found: point 2 of 4"
    QLabel *RemainingLabel = nullptr;
    QLabel *PromptLabel = nullptr;
    QLabel *LiveLabel = nullptr;
    QProgressBar *StabilityBar = nullptr;
    QLabel *ReferenceLabel = nullptr;
    QLabel *DeviationLabel = nullptr;
    QTableWidget *PointsTable = nullptr;
    QLineEdit *ReferenceEdit = nullptr;
    QPushButton *ConfirmButton = nullptr;
    QPushButton *CancelButton = nullptr;
    QPushButton *TakeBackButton = nullptr;
    // Results page.
    QLabel *VerdictLabel = nullptr;
    QTableWidget *AsFoundTable = nullptr;
    QTableWidget *AsLeftTable = nullptr;
    // Says what a U and an error span marked * are; hidden when none is.
    QLabel *FloorNoteLabel = nullptr;
    QLabel *AdjustLabel = nullptr;
    QLabel *RecordLabel = nullptr;
    QWidget *Diagram = nullptr;  // the error diagram, or a label that says why there is none
    // Enabled once the calibration is closed and recorded.
    QPushButton *IssueCertificateButton = nullptr;
    QPushButton *CloseButton = nullptr;

signals:
    void startRequested();
    void resumeRequested(const QString &calibrationId);
    void abandonRequested(const QString &calibrationId);
    void issueCertificateRequested(const QString &calibrationId);

protected:
    void closeEvent(QCloseEvent *event) override;
    void reject() override;

private:
    QWidget *buildSetupPage();
    QWidget *buildRunPage();
    QWidget *buildResultsPage();
    void showSequenceChoice();
    void showStage();
    void showRemaining(std::int64_t elapsedMs);
    void showOpenCalibrations();
    QString selectedOpenCalibration() const;
    // Waits in an event loop until Confirm or Cancel; true for Confirm.
    bool waitForConfirm();

    Host &host_;
    QStackedWidget *pages_ = nullptr;
    QVBoxLayout *diagramPlace_ = nullptr;
    CalibrationOffer offer_;
    QString closedCalibrationId_;  // of the results shown
    std::optional<CalibrationSetup> setup_;
    int totalPoints_ = 0;
    // What the run still asks for from the points taken, and how many of those requests it has made.
    std::vector<OutlinedRequest> ahead_;
    std::size_t asked_ = 0;
    int taken_ = 0;
    std::optional<std::int64_t> requestStartMs_;  // the first live sample of the request under way
    bool recorded_ = false;
    bool running_ = false;
    bool stopRequested_ = false;
    bool takeBackRequested_ = false;
    std::size_t withdrawnShown_ = 0;    // the points withdrawn when the table was last made
    std::function<void(bool)> answer_;  // ends the wait for the operator: confirmed or not
};

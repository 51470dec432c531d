/*
 * Takes the operator through a gauge calibration on three pages of one dialog: the setup, the run
 * and the results. The window measures nothing itself. It reports button clicks as signals, and
 * the code driving the run calls offer(), choices(), beginRun(), the show and ask methods and at
 * last finishRun(). The two ask methods block in a nested event loop until a button answers
 * through the shared callback answer_, so clicks and timer events are still handled while a
 * question is open. The outline ahead_ with the counters asked_ and taken_ is what the stage and
 * remaining-time texts are worked out from, and beginRun() has to set them up before the other run
 * methods are of use.
 */
#include "window/calibration_window.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QEventLoop>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "calibration/calibration_plan.h"
#include "calibration/pressure_text.h"
#include "calibration/sequence_choice.h"
#include "calibration/sequence_floor.h"
#include "gauge/connection_check.h"
#include "gauge/number_format.h"
#include "window/chart_module.h"
#include "window/error_diagram.h"
#include "window/host.h"

namespace {

constexpr int kStabilityBarPercent = 200;  // the bar is full at twice the spread that counts as stable

// AsLeft leaves the switch by break, so the function ends in a return for a value outside the enum
// too. With no default label, a compiler that checks enum switches can point out a stage added
// later; until it gets its own case, such a stage would read "As left".
QString stageText(RunStage stage) {
    switch (stage) {
        case RunStage::AsFound:
            return QStringLiteral("As found");
        case RunStage::Adjust:
            return QStringLiteral("Adjust");
        case RunStage::AsLeft:
            break;
    }
    return QStringLiteral("As left");
}

QString ruleText(DecisionRule rule) {
    return rule == DecisionRule::GuardBandU ? QStringLiteral("guard band U") : QStringLiteral("simple acceptance");
}

QString sequenceText(SequenceKind kind) {
    return kind == SequenceKind::Quick ? QStringLiteral("quick check")
                                       : QStringLiteral("sequence ") + sequenceKindName(kind);
}

// Every point a calibration of the setup takes: the readings as found, and with the adjust its zero and full scale
// and the readings as left.
int pointsOf(const CalibrationSetup &setup) {
    return pointCount(requestsAhead(setup));
}

// "12:30 min", rounded up to the second.
QString minutesText(std::int64_t ms) {
    // Adding 999 before the integer division rounds up: 61001 ms gives 62000 / 1000 = 62 s, shown
    // as "1:02 min", while 61000 ms stays at 61 s. The seconds are padded to two digits with a
    // zero.
    const std::int64_t seconds = (ms + 999) / 1000;
    return QStringLiteral("%1:%2 min").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

// "the gauge did not answer (Communication-Error.  N° 73  Code -4). Switch the gauge on or wake it, ..."
QString failedExchangeText(const GaugeError &error) {
    const ExchangeFailureAdvice advice = exchangeFailureAdvice(error.code);
    QString todo = advice.todo;
    todo[0] = todo[0].toUpper();
    // The texts go in through one arg() call, which replaces the markers in a single pass. With
    // chained calls, a percent sign and digit inside the error's message could be taken for a
    // marker.
    return QStringLiteral("%1 (%2). %3; Help > Check connection tells more.").arg(advice.what, error.message, todo);
}

// The table is made without a parent and belongs to nobody until it is added to a page's layout,
// so a caller must place it. The object name is set from Latin-1 text.
QTableWidget *makeTable(const char *name, const QStringList &headers) {
    auto *table = new QTableWidget(0, static_cast<int>(headers.size()));
    table->setObjectName(QString::fromLatin1(name));
    table->setHorizontalHeaderLabels(headers);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->verticalHeader()->setVisible(false);
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    return table;
}

// Cells go into the columns by position, so their order has to match the headers given to
// makeTable(). The table takes ownership of the items passed to setItem().
void appendRow(QTableWidget *table, const QStringList &cells) {
    const int row = table->rowCount();
    table->insertRow(row);
    for (int column = 0; column < cells.size(); ++column) {
        auto *item = new QTableWidgetItem(cells[column]);
        item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        table->setItem(row, column, item);
    }
}

// An optional number of the ambient conditions: empty is none.
bool readOptional(const QLineEdit *edit, const QString &what, std::optional<double> &value, QString &error) {
    if (edit->text().trimmed().isEmpty()) {
        value.reset();
        return true;
    }
    value = parseLocaleReal(edit->text());
    if (!value) {
        error = QStringLiteral("The %1 '%2' is not a number.").arg(what, edit->text());
        return false;
    }
    return true;
}

// The rows of the phase's points, U and the error span marked * where they are the sequence's floor; whether one
// is.
bool showEvaluation(QTableWidget *table, const std::optional<PhaseEvaluation> &evaluation) {
    // Cleared before the test, so that a phase without an evaluation shows an empty table and not
    // the rows of an earlier run.
    table->setRowCount(0);
    if (!evaluation) {
        return false;
    }
    bool floored = false;
    for (const EvaluatedPoint &p : evaluation->points) {
        const QString mark = p.floorApplied ? QStringLiteral("*") : QString();
        appendRow(table, {formatFixed(p.nominal, 3), barText(p.mean), barText(p.referenceMean),
                          signedBarText(p.deviation), barText(p.expanded) + mark, barText(p.errorSpan) + mark,
                          barText(p.permissibleError), p.conforms ? QStringLiteral("yes") : QStringLiteral("no")});
        // One floored point is enough for the result, which finishRun() uses to decide whether the
        // footnote explaining the * is shown.
        floored = floored || p.floorApplied;
    }
    return floored;
}

// Passes on the deviation, U and limit as evaluated, without rounding, so the chart is drawn from
// the numbers themselves and not from the formatted table cells.
ErrorDiagramPhase diagramPhase(const QString &name, const PhaseEvaluation &evaluation) {
    ErrorDiagramPhase phase{name, {}};
    for (const EvaluatedPoint &p : evaluation.points) {
        phase.points.push_back({p.nominal, p.deviation, p.expanded, p.permissibleError});
    }
    return phase;
}

}  // namespace

CalibrationWindow::CalibrationWindow(Host &host, QWidget *parent) : QDialog(parent), host_(host) {
    setObjectName(QStringLiteral("CalibrationWindow"));
    setWindowTitle(QStringLiteral("Calibrate"));
    // The main window waits while a calibration runs: it takes no input meanwhile.
    setWindowModality(Qt::WindowModal);
    pages_ = new QStackedWidget(this);
    // The order of these three calls fixes the page numbers: 0 is the setup, 1 the run and 2 the
    // results. offer(), beginRun() and finishRun() switch pages by these numbers, so a page put in
    // between means changing them too.
    pages_->addWidget(buildSetupPage());
    pages_->addWidget(buildRunPage());
    pages_->addWidget(buildResultsPage());
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(pages_);
    resize(640, 560);
}

// Builds the widgets with the values they hold before the first offer. Texts that depend on the
// gauge stay empty here and are filled in by offer() and showSequenceChoice().
QWidget *CalibrationWindow::buildSetupPage() {
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("SetupPage"));
    auto *form = new QFormLayout(page);
    GaugeLabel = new QLabel;
    GaugeLabel->setObjectName(QStringLiteral("GaugeLabel"));
    form->addRow(QStringLiteral("Gauge:"), GaugeLabel);
    OpenCalibrationsBox = new QGroupBox(QStringLiteral("Open calibrations of this gauge"));
    OpenCalibrationsBox->setObjectName(QStringLiteral("OpenCalibrationsBox"));
    OpenCalibrationsTable = makeTable("OpenCalibrationsTable", {QStringLiteral("Started"), QStringLiteral("Sequence"),
                                                                QStringLiteral("Points taken")});
    OpenCalibrationsTable->setSelectionBehavior(QAbstractItemView::SelectRows);
    OpenCalibrationsTable->setSelectionMode(QAbstractItemView::SingleSelection);
    ResumeButton = new QPushButton(QStringLiteral("Resume"));
    ResumeButton->setObjectName(QStringLiteral("ResumeButton"));
    ResumeButton->setToolTip(QStringLiteral("Goes on from the points taken, as the calibration began"));
    AbandonButton = new QPushButton(QStringLiteral("Abandon"));
    AbandonButton->setObjectName(QStringLiteral("AbandonButton"));
    AbandonButton->setToolTip(QStringLiteral("Gives the calibration up; its points stay in the records"));
    auto *openButtons = new QHBoxLayout;
    openButtons->addStretch();
    openButtons->addWidget(ResumeButton);
    openButtons->addWidget(AbandonButton);
    auto *openLayout = new QVBoxLayout(OpenCalibrationsBox);
    openLayout->addWidget(OpenCalibrationsTable);
    openLayout->addLayout(openButtons);
    form->addRow(OpenCalibrationsBox);
    ReferenceBox = new QComboBox;
    ReferenceBox->setObjectName(QStringLiteral("ReferenceBox"));
    form->addRow(QStringLiteral("Reference:"), ReferenceBox);
    StandardBox = new QComboBox;
    StandardBox->setObjectName(QStringLiteral("StandardBox"));
    form->addRow(QStringLiteral("Reference standard:"), StandardBox);
    OverrideEdit = new QLineEdit;
    OverrideEdit->setObjectName(QStringLiteral("OverrideEdit"));
    OverrideEdit->setPlaceholderText(QStringLiteral("why a standard past its due date or range may serve"));
    form->addRow(QStringLiteral("Override reason:"), OverrideEdit);
    PermissibleErrorBox = new QDoubleSpinBox;
    PermissibleErrorBox->setObjectName(QStringLiteral("PermissibleErrorBox"));
    PermissibleErrorBox->setDecimals(3);
    PermissibleErrorBox->setRange(0.001, 100.0);
    PermissibleErrorBox->setSingleStep(0.05);
    PermissibleErrorBox->setSuffix(QStringLiteral(" % of span"));
    PermissibleErrorBox->setValue(0.1);
    form->addRow(QStringLiteral("Permissible error:"), PermissibleErrorBox);
    SequenceBox = new QComboBox;
    SequenceBox->setObjectName(QStringLiteral("SequenceBox"));
    // The data -1 marks the entry that derives the sequence from the permissible error; the
    // entries below carry the enum value instead. It has to stay at index 0, because
    // showSequenceChoice() rewrites the text of that item and offer() selects it by that number.
    SequenceBox->addItem(QString(), -1);
    for (const SequenceKind kind : {SequenceKind::A, SequenceKind::B, SequenceKind::C, SequenceKind::Quick}) {
        SequenceBox->addItem(sequenceText(kind), static_cast<int>(kind));
    }
    form->addRow(QStringLiteral("Sequence:"), SequenceBox);
    ResolutionLabel = new QLabel;
    ResolutionLabel->setObjectName(QStringLiteral("ResolutionLabel"));
    form->addRow(QStringLiteral("Resolution:"), ResolutionLabel);
    AdjustBox = new QCheckBox(QStringLiteral("Adjust the gauge after the as-found series, then calibrate it as left"));
    AdjustBox->setObjectName(QStringLiteral("AdjustBox"));
    AdjustBox->setChecked(true);
    form->addRow(QString(), AdjustBox);
    RuleBox = new QComboBox;
    RuleBox->setObjectName(QStringLiteral("RuleBox"));
    RuleBox->addItem(QStringLiteral("Simple acceptance: |deviation| within the limit"),
                     static_cast<int>(DecisionRule::SimpleAcceptance));
    RuleBox->addItem(QStringLiteral("Guard band U: |deviation| + U within the limit"),
                     static_cast<int>(DecisionRule::GuardBandU));
    form->addRow(QStringLiteral("Decision rule:"), RuleBox);
    TemperatureEdit = new QLineEdit;
    TemperatureEdit->setObjectName(QStringLiteral("TemperatureEdit"));
    TemperatureEdit->setPlaceholderText(QStringLiteral("\u00B0C now, optional"));
    HumidityEdit = new QLineEdit;
    HumidityEdit->setObjectName(QStringLiteral("HumidityEdit"));
    HumidityEdit->setPlaceholderText(QStringLiteral("% rh now, optional"));
    AmbientPressureEdit = new QLineEdit;
    AmbientPressureEdit->setObjectName(QStringLiteral("AmbientPressureEdit"));
    AmbientPressureEdit->setPlaceholderText(QStringLiteral("bar abs. now, optional"));
    auto *ambient = new QHBoxLayout;
    ambient->addWidget(TemperatureEdit);
    ambient->addWidget(HumidityEdit);
    ambient->addWidget(AmbientPressureEdit);
    // Empty at every offer: a calibration records the conditions of its own day, never those of the last one.
    form->addRow(QStringLiteral("Ambient conditions today:"), ambient);
    DurationLabel = new QLabel;
    DurationLabel->setObjectName(QStringLiteral("DurationLabel"));
    DurationLabel->setWordWrap(true);
    form->addRow(DurationLabel);
    SequenceWarningLabel = new QLabel;
    SequenceWarningLabel->setObjectName(QStringLiteral("SequenceWarningLabel"));
    SequenceWarningLabel->setWordWrap(true);
    SequenceWarningLabel->setStyleSheet(QStringLiteral("color: #a04000"));
    form->addRow(SequenceWarningLabel);
    StartButton = new QPushButton(QStringLiteral("Start"));
    StartButton->setObjectName(QStringLiteral("StartButton"));
    StartButton->setDefault(true);
    form->addRow(QString(), StartButton);

    // Connected after the page is complete. Filling a combo box, setting the spin box and checking
    // the box above also emit these signals, and showSequenceChoice() uses labels that would not
    // exist yet at that point.
    connect(PermissibleErrorBox, &QDoubleSpinBox::valueChanged, this, [this] { showSequenceChoice(); });
    connect(SequenceBox, &QComboBox::currentIndexChanged, this, [this] { showSequenceChoice(); });
    connect(AdjustBox, &QCheckBox::toggled, this, [this] { showSequenceChoice(); });
    connect(RuleBox, &QComboBox::currentIndexChanged, this, [this] { showSequenceChoice(); });
    connect(StartButton, &QPushButton::clicked, this, [this] { emit startRequested(); });
    connect(ResumeButton, &QPushButton::clicked, this, [this] {
        if (const QString id = selectedOpenCalibration(); !id.isEmpty()) {
            emit resumeRequested(id);
        }
    });
    connect(AbandonButton, &QPushButton::clicked, this, [this] {
        const QString id = selectedOpenCalibration();
        const int row = OpenCalibrationsTable->currentRow();
        // The order of the test matters: without a selected calibration the row may be -1, and the
        // table items are read only once the id is known not to be empty. A "no" to the question
        // leaves everything as it was.
        if (id.isEmpty() ||
            !host_.askQuestion(
                QStringLiteral("Abandon the calibration started %1 (%2 points taken)? It can no longer "
                               "be resumed; its points stay in the records.%3")
                    .arg(OpenCalibrationsTable->item(row, 0)->text(), OpenCalibrationsTable->item(row, 2)->text(),
                         adjustBegun(id)
                             ? QStringLiteral(" Its adjust began: the gauge gets back the adjust factors it "
                                              "held before the calibration.")
                             : QString()))) {
            return;
        }
        emit abandonRequested(id);
    });
    return page;
}

// Looks the id up in the window's copy of the open calibrations. The answer is true once the
// record holds the factors from before the adjust, which decides whether the question warns that
// they go back to the gauge. An unknown id gives false.
bool CalibrationWindow::adjustBegun(const QString &calibrationId) const {
    for (const CalibrationRecord &open : offer_.openCalibrations) {
        if (open.id == calibrationId) {
            return open.progress.adjust && open.progress.adjust->before;
        }
    }
    return false;
}

// Builds the page with Take back and the confirm button disabled. They are enabled from the run's
// state: the confirm button while waitForConfirm() waits, Take back by showProgress() when a point
// may be withdrawn.
QWidget *CalibrationWindow::buildRunPage() {
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("RunPage"));
    auto *layout = new QVBoxLayout(page);
    SetupLabel = new QLabel;
    SetupLabel->setObjectName(QStringLiteral("SetupLabel"));
    StageLabel = new QLabel;
    StageLabel->setObjectName(QStringLiteral("StageLabel"));
    RemainingLabel = new QLabel;
    RemainingLabel->setObjectName(QStringLiteral("RemainingLabel"));
    PromptLabel = new QLabel;
    PromptLabel->setObjectName(QStringLiteral("PromptLabel"));
    QFont large = PromptLabel->font();
    large.setPointSizeF(large.pointSizeF() * 1.6);
    large.setBold(true);
    PromptLabel->setFont(large);
    auto *readings = new QFormLayout;
    LiveLabel = new QLabel;
    LiveLabel->setObjectName(QStringLiteral("LiveLabel"));
    LiveLabel->setFont(large);
    readings->addRow(QStringLiteral("Reading:"), LiveLabel);
    StabilityBar = new QProgressBar;
    StabilityBar->setObjectName(QStringLiteral("StabilityBar"));
    StabilityBar->setRange(0, kStabilityBarPercent);
    readings->addRow(QStringLiteral("Spread:"), StabilityBar);
    ReferenceLabel = new QLabel;
    ReferenceLabel->setObjectName(QStringLiteral("ReferenceLabel"));
    readings->addRow(QStringLiteral("Reference:"), ReferenceLabel);
    DeviationLabel = new QLabel;
    DeviationLabel->setObjectName(QStringLiteral("DeviationLabel"));
    readings->addRow(QStringLiteral("Deviation:"), DeviationLabel);
    ReferenceEdit = new QLineEdit;
    ReferenceEdit->setObjectName(QStringLiteral("ReferenceEdit"));
    // Enabled only while askReference() waits. The Take back handler below also reads this state
    // to tell the question for a typed value from the one for a set pressure.
    ReferenceEdit->setEnabled(false);
    readings->addRow(QStringLiteral("Reference value typed:"), ReferenceEdit);
    PointsTable =
        makeTable("PointsTable", {QStringLiteral("Stage"), QStringLiteral("Series"), QStringLiteral("Nominal"),
                                  QStringLiteral("Mean"), QStringLiteral("Reference"), QStringLiteral("Deviation")});
    ConfirmButton = new QPushButton(QStringLiteral("Pressure is set"));
    ConfirmButton->setObjectName(QStringLiteral("ConfirmButton"));
    ConfirmButton->setEnabled(false);
    CancelButton = new QPushButton(QStringLiteral("Cancel"));
    CancelButton->setObjectName(QStringLiteral("CancelButton"));
    TakeBackButton = new QPushButton(QStringLiteral("Take back"));
    TakeBackButton->setObjectName(QStringLiteral("TakeBackButton"));
    TakeBackButton->setToolTip(QStringLiteral("Withdraws the last point kept, to take it again"));
    TakeBackButton->setEnabled(false);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(TakeBackButton);
    buttons->addStretch();
    buttons->addWidget(ConfirmButton);
    buttons->addWidget(CancelButton);
    layout->addWidget(SetupLabel);
    layout->addWidget(StageLabel);
    layout->addWidget(RemainingLabel);
    layout->addWidget(PromptLabel);
    layout->addLayout(readings);
    layout->addWidget(PointsTable, 1);
    layout->addLayout(buttons);

    connect(ConfirmButton, &QPushButton::clicked, this, [this] {
        ConfirmButton->setEnabled(false);  // one answer to each question
        if (answer_) {
            // answer_ is emptied before the callback is called, so a question is answered once at
            // most. The callback refers to locals of waitForConfirm() and must not be left behind
            // for a later click, when those no longer exist.
            std::exchange(answer_, {})(true);
        }
    });
    // The last point is withdrawn before the next one is taken: a pressure being set is confirmed at once, so that
    // the run takes the withdrawn point again.
    connect(TakeBackButton, &QPushButton::clicked, this, [this] {
        // Only a request at this point: showProgress() clears it at the next point, and the
        // withdrawal is not done here. The table follows when showProgress() is given a changed
        // list of withdrawn points.
        takeBackRequested_ = true;
        TakeBackButton->setEnabled(false);
        // With ReferenceEdit enabled the open question is for a typed value, and answering true
        // there would take whatever text stands in the field as the reference.
        if (answer_ && !ReferenceEdit->isEnabled()) {
            ConfirmButton->setEnabled(false);
            std::exchange(answer_, {})(true);
        }
    });
    connect(CancelButton, &QPushButton::clicked, this, [this] {
        // The row count serves as the number of points taken, since showProgress() keeps one row
        // for each point that counts and removes withdrawn ones. Whether they can be resumed
        // depends on recorded_, set at beginRun().
        const QString kept = recorded_ ? QStringLiteral(
                                             "The %1 points taken stay in the open calibration: Resume "
                                             "goes on from them.")
                                             .arg(PointsTable->rowCount())
                                       : QStringLiteral("No records are kept: its points are lost.");
        if (!host_.askQuestion(QStringLiteral("Stop the calibration? ") + kept)) {
            return;
        }
        // Covers both moments a stop can come. If a question is open, answering it with false ends
        // the wait; if none is open, the flag makes the next waitForConfirm() return false at
        // once. The button is disabled so that the stop is not asked for twice.
        stopRequested_ = true;
        CancelButton->setEnabled(false);
        // showStage() leaves this text alone while stopRequested_ is set, so a later request does
        // not overwrite it.
        StageLabel->setText(QStringLiteral("Stopping after the exchange under way ..."));
        if (answer_) {
            std::exchange(answer_, {})(false);
        }
    });
    return page;
}

// The verdict and the record text can be long and wrap, and the record text can be selected with
// the mouse to copy it. The floor note starts hidden, as it has meaning only beside a value marked
// *.
QWidget *CalibrationWindow::buildResultsPage() {
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("ResultsPage"));
    auto *layout = new QVBoxLayout(page);
    VerdictLabel = new QLabel;
    VerdictLabel->setObjectName(QStringLiteral("VerdictLabel"));
    VerdictLabel->setWordWrap(true);
    QFont bold = VerdictLabel->font();
    bold.setBold(true);
    VerdictLabel->setFont(bold);
    const QStringList headers{QStringLiteral("Nominal"),   QStringLiteral("Mean"),    QStringLiteral("Reference"),
                              QStringLiteral("Deviation"), QStringLiteral("U"),       QStringLiteral("Error span"),
                              QStringLiteral("Limit"),     QStringLiteral("Conforms")};
    AsFoundTable = makeTable("AsFoundTable", headers);
    AsLeftTable = makeTable("AsLeftTable", headers);
    FloorNoteLabel = new QLabel;
    FloorNoteLabel->setObjectName(QStringLiteral("FloorNoteLabel"));
    FloorNoteLabel->hide();
    AdjustLabel = new QLabel;
    AdjustLabel->setObjectName(QStringLiteral("AdjustLabel"));
    RecordLabel = new QLabel;
    RecordLabel->setObjectName(QStringLiteral("RecordLabel"));
    RecordLabel->setWordWrap(true);
    RecordLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    IssueCertificateButton = new QPushButton(QStringLiteral("Issue certificate..."));
    IssueCertificateButton->setObjectName(QStringLiteral("IssueCertificateButton"));
    IssueCertificateButton->setEnabled(false);
    CloseButton = new QPushButton(QStringLiteral("Close"));
    CloseButton->setObjectName(QStringLiteral("CloseButton"));
    layout->addWidget(VerdictLabel);
    layout->addWidget(new QLabel(QStringLiteral("As found (bar):")));
    layout->addWidget(AsFoundTable, 1);
    layout->addWidget(new QLabel(QStringLiteral("As left (bar):")));
    layout->addWidget(AsLeftTable, 1);
    layout->addWidget(FloorNoteLabel);
    layout->addWidget(AdjustLabel);
    // Starts as an empty layout that keeps the diagram's place between the tables and the record
    // text. finishRun() puts a new diagram or an error label into it for each run.
    diagramPlace_ = new QVBoxLayout;
    layout->addLayout(diagramPlace_, 2);
    layout->addWidget(RecordLabel);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(IssueCertificateButton);
    buttons->addWidget(CloseButton);
    layout->addLayout(buttons);
    connect(IssueCertificateButton, &QPushButton::clicked, this, [this] {
        // The id comes from finishRun() and is empty when there is no closed calibration to
        // certify. The button is then disabled as well, so this test is the second guard against
        // emitting an empty id.
        if (!closedCalibrationId_.isEmpty()) {
            emit issueCertificateRequested(closedCalibrationId_);
        }
    });
    connect(CloseButton, &QPushButton::clicked, this, &QDialog::accept);
    return page;
}

// Keeps a copy of the offer, which later calls such as choices() and showSequenceChoice() read, so
// the range and the open calibrations stay those of this offer. The permissible error, adjust box,
// decision rule and override reason are not touched and keep what was last entered.
void CalibrationWindow::offer(const CalibrationOffer &offer) {
    offer_ = offer;
    GaugeLabel->setText(QStringLiteral("%1, %2 to %3 bar")
                            .arg(offer.gaugeText, formatFixed(offer.rangeMin, 3), formatFixed(offer.rangeMax, 3)));
    ReferenceBox->clear();
    // The data 0 stands for a typed reference, the other entries carry their port number, and
    // choices() hands that number on as the reference port.
    ReferenceBox->addItem(QStringLiteral("Typed by the operator"), 0);
    for (const auto &[port, text] : offer.referencePorts) {
        ReferenceBox->addItem(QStringLiteral("Reference gauge on %1").arg(text), port);
    }
    // findData() gives -1 for a port that is not in the list; max() turns that into index 0, so a
    // missing default reference falls back to the typed value.
    ReferenceBox->setCurrentIndex(std::max(0, ReferenceBox->findData(offer.defaultReferencePort)));
    StandardBox->clear();
    // The empty id means that no standard is chosen; the entries below carry the standard's id. A
    // standard past its due date is still listed, with a mark, because the override reason may
    // justify its use.
    StandardBox->addItem(QStringLiteral("None (the simulated reference)"), QString());
    for (const ListedStandard &listed : offer.standards) {
        const ReferenceStandard &s = listed.standard;
        StandardBox->addItem(QStringLiteral("%1, U %2 bar (k = %3), certificate %4, due %5%6")
                                 .arg(referenceStandardName(s), barText(s.expandedUncertainty), QString::number(s.k),
                                      s.certificateNumber, s.dueDate.toString(Qt::ISODate),
                                      listed.pastDue ? QStringLiteral(" (past due)") : QString()),
                             s.id);
    }
    ResolutionLabel->setText(offer.resolution
                                 ? QStringLiteral("%1 bar").arg(QString::number(*offer.resolution, 'g', 6))
                                 : QStringLiteral("read from the gauge (coefficient 92) as the calibration starts"));
    for (QLineEdit *edit : {TemperatureEdit, HumidityEdit, AmbientPressureEdit}) {
        edit->clear();
    }
    SequenceBox->setCurrentIndex(0);
    // Called directly because setCurrentIndex() emits nothing if index 0 was selected already. The
    // range may still have changed with the new gauge, and the sequence, the warning and the
    // duration depend on it.
    showSequenceChoice();
    showOpenCalibrations();
    pages_->setCurrentIndex(0);
}

// Rebuilds the whole table from offer_, so it can be called again after the list changes, as
// dropOpenCalibration() does.
void CalibrationWindow::showOpenCalibrations() {
    OpenCalibrationsTable->setRowCount(0);
    for (const CalibrationRecord &open : offer_.openCalibrations) {
        const CalibrationSetup &setup = open.start.setup;
        appendRow(OpenCalibrationsTable,
                  {open.start.started.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")),
                   sequenceText(setup.sequence.kind) + (setup.adjust ? QStringLiteral(", adjusted") : QString()),
                   QStringLiteral("%1 of %2").arg(pointsTaken(open.progress)).arg(pointsOf(setup))});
        // The id is stored as data of the row's first cell, where selectedOpenCalibration() finds
        // it. The visible text would not do, since two calibrations can show the same start time,
        // sequence and count.
        OpenCalibrationsTable->item(OpenCalibrationsTable->rowCount() - 1, 0)->setData(Qt::UserRole, open.id);
    }
    // Preselects the first calibration, so Resume and Abandon work without a click in the table.
    // On an empty table it selects nothing, and the box is then hidden by the next line.
    OpenCalibrationsTable->selectRow(0);
    OpenCalibrationsBox->setVisible(!offer_.openCalibrations.empty());
}

// Gives an empty string when no row is current; both button handlers test for that before they
// emit.
QString CalibrationWindow::selectedOpenCalibration() const {
    const int row = OpenCalibrationsTable->currentRow();
    const QTableWidgetItem *item = row >= 0 ? OpenCalibrationsTable->item(row, 0) : nullptr;
    return item != nullptr ? item->data(Qt::UserRole).toString() : QString();
}

// Takes the calibration out of the window's own copy and redraws the table; nothing is changed in
// the records here. An id that is not in the list changes nothing but the selection, which returns
// to the first row.
void CalibrationWindow::dropOpenCalibration(const QString &calibrationId) {
    std::erase_if(offer_.openCalibrations, [&](const CalibrationRecord &open) { return open.id == calibrationId; });
    showOpenCalibrations();
}

// Brings the setup page's derived texts in line with its inputs: the name of the automatic
// sequence, the floor warning and the least duration. It runs at each offer and after a change to
// the permissible error, sequence, adjust box or decision rule.
void CalibrationWindow::showSequenceChoice() {
    SequenceRequest request;
    // The value goes into the middle of the three fields, as a percentage of span, with the other
    // two zero. choices() builds its request in the same way; the two have to agree, or the run
    // would start with a different sequence from the one displayed.
    request.permissibleError = PermissibleError{0.0, PermissibleErrorBox->value(), 0.0};
    request.rangeMin = offer_.rangeMin;
    request.rangeMax = offer_.rangeMax;
    QString error;
    const std::optional<SequenceKind> fromError = chooseSequence(request, error);
    SequenceBox->setItemText(0, fromError
                                    ? QStringLiteral("From the permissible error: %1").arg(sequenceText(*fromError))
                                    : QStringLiteral("From the permissible error: none (%1)").arg(error));
    // A sequence picked by hand wins even if none suits the permissible error. Without a pick the
    // result of chooseSequence() counts, and if that is empty too, the reason takes the place of
    // the duration and the method ends.
    const int chosen = SequenceBox->currentData().toInt();
    const std::optional<SequenceKind> kind = chosen >= 0 ? std::optional(static_cast<SequenceKind>(chosen)) : fromError;
    const std::optional<QString> warning =
        kind ? sequenceFloorWarning(*kind, *request.permissibleError, offer_.rangeMin, offer_.rangeMax,
                                    static_cast<DecisionRule>(RuleBox->currentData().toInt()))
             : std::nullopt;
    SequenceWarningLabel->setText(warning.value_or(QString()));
    SequenceWarningLabel->setVisible(warning.has_value());
    if (!kind) {
        DurationLabel->setText(error);
        return;
    }
    CalibrationSetup setup;
    // Only the sequence and the adjust flag are set; the stability settings used for the estimate
    // are the defaults of a new CalibrationSetup.
    setup.sequence = sequenceOf(*kind);
    setup.adjust = AdjustBox->isChecked();
    // Adding 59999 before the division rounds up to whole minutes: 600001 ms gives 660000 / 60000
    // = 11 min, while exactly 600000 ms stays at 10. Since the text says "at least", rounding down
    // would promise too little.
    const std::int64_t minutes = (leastDurationMs(requestsAhead(setup), setup.stability) + 59999) / 60000;
    DurationLabel->setText(
        QStringLiteral(
            "The %1 takes at least %2 min: every point is held %3 s (full scale %4 s) and read once stable%5.")
            .arg(sequenceText(*kind))
            .arg(minutes)
            .arg(sequenceOf(*kind).pointHoldMs / 1000)
            .arg(sequenceOf(*kind).fullScaleHoldMs / 1000)
            .arg(offer_.benchSetsPressure ? QStringLiteral("; the simulated bench sets the pressures itself")
                                          : QStringLiteral(", besides the time to set the pressures")));
}

// Reads the inputs without changing them and returns nothing if the sequence cannot be derived or
// an ambient field does not parse; error then says why. It does not judge whether the standard is
// past due or out of range: the id and the trimmed override reason are passed on as entered.
std::optional<CalibrationChoices> CalibrationWindow::choices(QString &error) const {
    CalibrationChoices c;
    c.referencePort = ReferenceBox->currentData().toInt();
    c.permissibleErrorPercentOfSpan = PermissibleErrorBox->value();
    c.adjust = AdjustBox->isChecked();
    c.rule = static_cast<DecisionRule>(RuleBox->currentData().toInt());
    c.standardId = StandardBox->currentData().toString();
    c.overrideReason = OverrideEdit->text().trimmed();
    const int chosen = SequenceBox->currentData().toInt();
    if (chosen >= 0) {
        c.sequence = static_cast<SequenceKind>(chosen);
    } else {
        SequenceRequest request;
        request.permissibleError = PermissibleError{0.0, c.permissibleErrorPercentOfSpan, 0.0};
        request.rangeMin = offer_.rangeMin;
        request.rangeMax = offer_.rangeMax;
        const std::optional<SequenceKind> kind = chooseSequence(request, error);
        if (!kind) {
            return std::nullopt;
        }
        c.sequence = *kind;
    }
    // The fields are read in turn and the first bad one ends the chain, so error speaks of one
    // field even if several are wrong. Empty fields pass and leave their condition without a
    // value.
    if (!readOptional(TemperatureEdit, QStringLiteral("temperature"), c.ambient.temperature, error) ||
        !readOptional(HumidityEdit, QStringLiteral("humidity"), c.ambient.humidity, error) ||
        !readOptional(AmbientPressureEdit, QStringLiteral("ambient pressure"), c.ambient.pressure, error)) {
        return std::nullopt;
    }
    return c;
}

// Resets what an earlier run left behind before the page is shown. The setup, the outline and the
// counters come first, because showRemaining() below computes from them. With asked_ at 0 no
// request is under way, so the first estimate counts the whole outline.
void CalibrationWindow::beginRun(const CalibrationSetup &setup, bool benchSetsPressure, bool recorded) {
    setup_ = setup;
    totalPoints_ = pointsOf(setup);
    ahead_ = requestsAhead(setup);
    asked_ = 0;
    taken_ = 0;
    requestStartMs_.reset();
    recorded_ = recorded;
    running_ = true;
    stopRequested_ = false;
    SetupLabel->setText(
        QStringLiteral("%1, %2 points, resolution %3 bar%4")
            .arg(sequenceText(setup.sequence.kind))
            .arg(totalPoints_)
            .arg(QString::number(setup.evaluation.resolution, 'g', 6))
            .arg(benchSetsPressure ? QStringLiteral(": the simulated bench sets the pressures") : QString()));
    StageLabel->clear();
    showRemaining(0);
    PromptLabel->clear();
    LiveLabel->clear();
    ReferenceLabel->clear();
    DeviationLabel->clear();
    StabilityBar->setValue(0);
    StabilityBar->setFormat(QString());
    PointsTable->setRowCount(0);
    // Goes together with the emptied table: showProgress() compares this number with the withdrawn
    // points to decide whether the rows must be rebuilt.
    withdrawnShown_ = 0;
    ConfirmButton->setEnabled(false);
    CancelButton->setEnabled(true);
    takeBackRequested_ = false;
    TakeBackButton->setEnabled(false);
    pages_->setCurrentIndex(1);
}

// To be called once for each request, in the order of ahead_: asked_ counts from 1, so the request
// under way is ahead_[asked_ - 1]. It is raised before the texts are updated, since both read it.
// The start time is cleared so that the first live sample of this request sets it anew.
void CalibrationWindow::showRequest(double bar) {
    ++asked_;
    requestStartMs_.reset();
    showStage();
    showRemaining(0);
    PromptLabel->setText(setPressurePrompt(bar));
}

void CalibrationWindow::showStage() {
    if (stopRequested_) {
        return;  // the stop is shown until the run ends
    }
    // Counts the point being worked on: with 3 of 10 points taken it is 4. The limit keeps it at
    // 10 once the last point has been taken.
    const int point = std::min(taken_ + 1, totalPoints_);
    // Guards the index below: before the first request, or if more requests come than were
    // outlined, there is no matching entry, and the text then gives the point's number without
    // stage or pre-load.
    if (asked_ < 1 || asked_ > ahead_.size()) {
        StageLabel->setText(QStringLiteral("Point %1 of %2").arg(point).arg(totalPoints_));
        return;
    }
    const OutlinedRequest &request = ahead_[asked_ - 1];
    StageLabel->setText(
        request.point ? QStringLiteral("%1: point %2 of %3").arg(stageText(request.stage)).arg(point).arg(totalPoints_)
                      : QStringLiteral("%1: pre-load at %2 bar, before point %3 of %4")
                            .arg(stageText(request.stage), formatFixed(request.bar, 3))
                            .arg(point)
                            .arg(totalPoints_));
}

void CalibrationWindow::showRemaining(std::int64_t elapsedMs) {
    if (!setup_) {
        return;
    }
    // The request under way counts with what is left of it; those after it whole.
    const std::size_t current = asked_ > 0 ? asked_ - 1 : 0;
    // Example: the request under way needs at least 60 s, the next one 90 s, and 20 s have passed.
    // That leaves 40 + 90 = 130 s, shown as "2:10 min". A request that has run past its least time
    // counts as 0 and does not shorten those after it.
    std::int64_t left = 0;
    for (std::size_t i = current; i < ahead_.size(); ++i) {
        const std::int64_t least = leastDurationMs(ahead_[i], setup_->stability);
        left += i == current && asked_ > 0 ? std::max<std::int64_t>(0, least - elapsedMs) : least;
    }
    RemainingLabel->setText(QStringLiteral("At least %1 left, %2 of %3 points to take")
                                .arg(minutesText(left))
                                .arg(totalPoints_ - taken_)
                                .arg(totalPoints_));
}

// Blocks until a button answers and returns true for confirmed, false for a stop. The callback
// refers to the local loop and result, so it must be used or dropped before this method returns.
// Clicks, repaints and the timer of askPressureSet() are handled inside loop.exec().
bool CalibrationWindow::waitForConfirm() {
    QEventLoop loop;
    bool confirmed = false;
    answer_ = [&](bool yes) {
        confirmed = yes;
        loop.quit();
    };
    // A stop asked for between two questions found no callback to answer. Without this test the
    // loop would start and wait for a click although the run is to end.
    if (stopRequested_) {
        answer_ = {};
        return false;
    }
    ConfirmButton->setEnabled(true);
    ConfirmButton->setFocus();
    loop.exec();
    ConfirmButton->setEnabled(false);
    return confirmed;
}

// Waits for the operator while poll is called at the sampling interval, the first time after one
// interval has passed. The timer is a local object: its destruction on return ends the connection,
// so the lambda's references to poll and polling are not used after they are gone.
bool CalibrationWindow::askPressureSet(double bar, const std::function<void()> &poll) {
    PromptLabel->setText(setPressurePrompt(bar));
    ConfirmButton->setText(QStringLiteral("Pressure is set"));
    QTimer timer;
    timer.setInterval(kSampleIntervalMs);
    // A poll whose exchange waits in an event loop (a slow port) lets the timer fire again: no second request
    // goes out before the first is answered.
    bool polling = false;
    connect(&timer, &QTimer::timeout, this, [&poll, &polling] {
        if (!polling) {
            polling = true;
            poll();
            polling = false;
        }
    });
    timer.start();
    return waitForConfirm();
}

// Asks until a number is typed or the run is stopped; a stop gives no value. To have a refused
// number corrected, the caller asks again with the reason in refusal.
std::optional<double> CalibrationWindow::askReference(const PointRequest &point, const StableReading &indication,
                                                      const QString &refusal) {
    PromptLabel->setText(QStringLiteral("Type the reference's value at %1 bar").arg(formatFixed(point.nominal, 3)));
    LiveLabel->setText(
        QStringLiteral("%1 bar (stable, mean of %2)").arg(barText(indication.mean)).arg(indication.count));
    ConfirmButton->setText(QStringLiteral("Take"));
    ReferenceEdit->setEnabled(true);
    // The value asked for is kept or corrected here; Take back serves again once it is kept.
    TakeBackButton->setEnabled(false);
    // A value refused stays in the field with the reason, to be corrected.
    if (refusal.isEmpty()) {
        ReferenceEdit->clear();
    } else {
        ReferenceLabel->setText(refusal);
        ReferenceEdit->selectAll();
    }
    ReferenceEdit->setFocus();
    std::optional<double> value;
    // Text that does not parse leaves value empty, so the loop asks again with the text still in
    // the field. The order of the condition matters: once a number is there, no further question
    // is opened.
    while (!value && waitForConfirm()) {
        value = parseLocaleReal(ReferenceEdit->text());
        if (!value) {
            ReferenceLabel->setText(QStringLiteral("'%1' is not a number").arg(ReferenceEdit->text()));
        }
    }
    // Done on both ways out, because from here on an enabled field would make Take back believe
    // that a typed value is still being asked for.
    ReferenceEdit->setEnabled(false);
    return value;
}

void CalibrationWindow::showLiveValue(std::optional<float> value) {
    LiveLabel->setText(value ? QStringLiteral("%1 bar").arg(barText(*value)) : QStringLiteral("overload"));
}

// The first sample after a request fixes its start time, so the elapsed time counts from there and
// not from the moment the request was shown. The remaining time therefore stays put until readings
// arrive.
void CalibrationWindow::showLive(const LiveSample &sample) {
    if (!requestStartMs_) {
        requestStartMs_ = sample.ms;
    }
    showRemaining(sample.ms - *requestStartMs_);
    PromptLabel->setText(setPressurePrompt(sample.nominal));
    showLiveValue(sample.value);
    const double limit = setup_ ? spreadLimit(setup_->stability) : 0.0;
    // The spread as a share of the limit: with a limit of 0.002 bar, a spread of 0.003 bar gives
    // 1.5, thus 150 on a bar that ends at 200, and 0.01 bar would give 500 and is cut to 200.
    // Without a setup or with a limit of 0 the ratio is 0, which avoids dividing by zero.
    const double ratio = limit > 0.0 ? sample.spread / limit : 0.0;
    StabilityBar->setValue(std::min(kStabilityBarPercent, static_cast<int>(std::lround(ratio * 100.0))));
    StabilityBar->setFormat(QStringLiteral("%1 of %2 bar%3")
                                .arg(barText(sample.spread), barText(limit))
                                .arg(sample.spread <= limit ? QStringLiteral(": stable") : QString()));
}

// Brings the page in line with the points taken so far. It is given the full progress and not just
// the newest point, so it also serves after a withdrawal. Before beginRun() has stored a setup it
// does nothing.
void CalibrationWindow::showProgress(const CalibrationProgress &progress) {
    if (!setup_) {
        return;
    }
    // The outline now holds just what is left after this progress, so asked_ starts again at 0 and
    // the next showRequest() matches its first entry. Changing one without the other would give
    // the stage and the remaining time of the wrong request.
    ahead_ = requestsAhead(*setup_, progress);
    asked_ = 0;
    taken_ = static_cast<int>(pointsTaken(progress));
    // A request not taken up before this point is not carried to the next.
    takeBackRequested_ = false;
    requestStartMs_.reset();
    showRemaining(0);
    const std::vector<PlanStep> plan = planOf(setup_->sequence);
    // Only a point of the phase under way can be taken back, and not its last: with it the phase is evaluated. The
    // adjust's points are not taken back (the adjust withdraws and retakes them itself).
    const auto readings = static_cast<std::size_t>(
        std::count_if(plan.begin(), plan.end(), [](const PlanStep &s) { return s.kind != PlanStepKind::PreLoad; }));
    const bool adjustBegun = progress.adjust && (progress.adjust->zero || progress.adjust->fullScale);
    // Picks the phase under way: as left once it has a point, nothing while only the adjust has
    // begun, otherwise as found. With 6 readings in the plan, 1 to 5 points of a phase can be
    // followed by Take back; at 0 there is nothing to withdraw and at 6 the phase is complete.
    const std::size_t phasePoints =
        !progress.asLeft.empty() ? progress.asLeft.size() : (adjustBegun ? 0U : progress.asFound.size());
    TakeBackButton->setEnabled(running_ && phasePoints > 0 && phasePoints < readings);
    const auto seriesName = [&](const TakenPoint &p) {
        // A point whose step lies outside the plan has no series to name, and neither has a plan
        // step with a negative series; both get an empty cell.
        if (p.step < 0 || p.step >= static_cast<int>(plan.size())) {
            return QString();
        }
        const int series = plan[static_cast<std::size_t>(p.step)].series;
        return series >= 0 ? setup_->sequence.series.at(static_cast<std::size_t>(series)).name : QString();
    };
    // Lists the points in the order of the run: as found, zero, full scale, as left. The row
    // number in the table is the index in this list. The pointers refer into progress and are used
    // only within this call.
    std::vector<std::pair<QString, const TakenPoint *>> rows;
    for (const TakenPoint &p : progress.asFound) {
        rows.emplace_back(stageText(RunStage::AsFound), &p);
    }
    if (progress.adjust) {
        for (const std::optional<TakenPoint> *p : {&progress.adjust->zero, &progress.adjust->fullScale}) {
            if (*p) {
                rows.emplace_back(stageText(RunStage::Adjust), &**p);
            }
        }
    }
    for (const TakenPoint &p : progress.asLeft) {
        rows.emplace_back(stageText(RunStage::AsLeft), &p);
    }
    // A point withdrawn leaves the table: it is shown again from the points that count.
    if (progress.withdrawn.size() != withdrawnShown_) {
        withdrawnShown_ = progress.withdrawn.size();
        PointsTable->setRowCount(0);
    }
    // Appends just the points not shown yet: with 4 rows and 5 points, only index 4 is added. Row
    // counts alone would miss a point that was withdrawn and retaken, which is why a change in the
    // withdrawn count empties the table first. The labels end up with the last row added.
    for (int row = PointsTable->rowCount(); row < static_cast<int>(rows.size()); ++row) {
        const auto &[stage, p] = rows[static_cast<std::size_t>(row)];
        // Indication minus reference, so a gauge that reads too high has a positive deviation:
        // 5.003 bar against 5.001 bar gives +0.002 bar.
        const double deviation = p->indication.mean - p->reference;
        appendRow(PointsTable, {stage, seriesName(*p), formatFixed(p->nominal, 3), barText(p->indication.mean),
                                barText(p->reference), signedBarText(deviation)});
        PointsTable->scrollToBottom();
        ReferenceLabel->setText(QStringLiteral("%1 bar").arg(barText(p->reference)));
        DeviationLabel->setText(
            QStringLiteral("%1 bar at %2 bar").arg(signedBarText(deviation), formatFixed(p->nominal, 3)));
    }
}

void CalibrationWindow::finishRun(const CalibrationOutcome &outcome, const QString &recordText,
                                  const QString &closedCalibrationId) {
    // Cleared first, so that closing the window works normally again from here on; while it is
    // set, closeEvent() and reject() turn into a press of Cancel.
    running_ = false;
    TakeBackButton->setEnabled(false);
    answer_ = {};
    closedCalibrationId_ = closedCalibrationId;
    IssueCertificateButton->setEnabled(!closedCalibrationId.isEmpty());
    const bool foundFloored = showEvaluation(AsFoundTable, outcome.asFound);
    const bool leftFloored = showEvaluation(AsLeftTable, outcome.asLeft);
    FloorNoteLabel->setVisible(foundFloored || leftFloored);
    if (setup_) {
        FloorNoteLabel->setText(QStringLiteral("* U and error span: the least %1 may state (DKD-R 6-1)")
                                    .arg(sequenceText(setup_->sequence.kind)));
    }
    const bool adjusted = setup_ && setup_->adjust;
    // The phase the verdict rests on: as left if the setup includes an adjust, otherwise as found.
    // With an adjust, a good as-found result does not stand in for a missing as-left one.
    const std::optional<PhaseEvaluation> &last = adjusted ? outcome.asLeft : outcome.asFound;
    const std::size_t taken = pointsTaken(outcome.progress);
    const QString writtenBack = outcome.restoredBefore == true
                                    ? QStringLiteral(
                                          " The adjust did not finish: the factors the gauge held before "
                                          "it were written back.")
                                    : QString();
    // The order decides the text. A verdict needs both a finished run and an evaluated deciding
    // phase; a stop comes next, then an error with a non-zero code, which gets advice on the
    // connection. Whatever remains shows its plain message, or none if there is no error.
    if (outcome.end == RunEnd::Finished && last) {
        VerdictLabel->setText(
            QStringLiteral("%1 %2 (decision rule: %3)")
                .arg(adjusted ? QStringLiteral("As left the gauge") : QStringLiteral("As found the gauge"),
                     last->conforms ? QStringLiteral("conforms") : QStringLiteral("does not conform"),
                     ruleText(last->rule)));
    } else if (outcome.end == RunEnd::Stopped) {
        VerdictLabel->setText(QStringLiteral("Stopped after %1 points.").arg(taken) + writtenBack);
    } else if (outcome.error && outcome.error->code != 0) {
        // An exchange failed: what it says of the connection, and what to do before Resume.
        VerdictLabel->setText(
            QStringLiteral("Ended after %1 points: %2").arg(taken).arg(failedExchangeText(*outcome.error)) +
            writtenBack);
    } else {
        VerdictLabel->setText(QStringLiteral("Ended after %1 points: %2")
                                  .arg(taken)
                                  .arg(outcome.error ? outcome.error->message : QString()) +
                              writtenBack);
    }
    const std::optional<AdjustRecord> &adjust = outcome.progress.adjust;
    // Needs the factors from before and from after the adjust. If either is missing, as when the
    // adjust did not finish, the line reads "none".
    AdjustLabel->setText(
        adjust && adjust->before && adjust->after
            ? QStringLiteral("Adjust: zero %1 -> %2 bar, gain %3 -> %4")
                  .arg(QString::number(adjust->before->zero, 'g', 7), QString::number(adjust->after->zero, 'g', 7),
                       QString::number(adjust->before->gain, 'g', 7), QString::number(adjust->after->gain, 'g', 7))
            : QStringLiteral("Adjust: none"));
    RecordLabel->setText(recordText);

    if (Diagram != nullptr) {
        diagramPlace_->removeWidget(Diagram);
        delete Diagram;
        // The window may be used for several runs. Without the reset, a run with no evaluated
        // phase would leave the pointer at the deleted diagram, and the next finishRun() would
        // delete it again.
        Diagram = nullptr;
    }
    std::vector<ErrorDiagramPhase> phases;
    if (outcome.asFound) {
        phases.push_back(diagramPhase(QStringLiteral("As found"), *outcome.asFound));
    }
    if (outcome.asLeft) {
        phases.push_back(diagramPhase(QStringLiteral("As left"), *outcome.asLeft));
    }
    // A run that ended before a phase was evaluated has nothing to draw, and its place stays
    // empty.
    if (!phases.empty()) {
        QString error;
        Diagram = makeErrorDiagram(this, phases, error);
        // If the chart cannot be made, a label with the reason takes its place. It is kept in the
        // same member, so the next run removes it in the same way.
        if (Diagram == nullptr) {
            Diagram = new QLabel(QStringLiteral("The error diagram cannot be shown: %1").arg(error), this);
        }
        diagramPlace_->addWidget(Diagram);
    }
    pages_->setCurrentIndex(2);
}

void CalibrationWindow::closeEvent(QCloseEvent *event) {
    // Ignoring the event keeps the window open for the results. Once a stop has been asked for,
    // the Cancel button is disabled and click() does nothing, so closing again does not repeat the
    // question.
    if (running_) {
        // Closed while it runs: the calibration stops as Cancel stops it, and the results page shows what was kept.
        CancelButton->click();
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

// The Escape key reaches a dialog through reject() and not through closeEvent(), so the running
// calibration has to be guarded here as well.
void CalibrationWindow::reject() {
    if (running_) {
        CancelButton->click();
        return;
    }
    QDialog::reject();
}

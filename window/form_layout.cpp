// The window's skeleton: the controls outside the tab pages, the menu, the timer, and the pages wired to the
// handlers.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>

#include "gauge/device_type_table.h"
#include "window/leak_page.h"
#include "window/others_page.h"
#include "window/tform1.h"
#include "window/widget_factory.h"

namespace {

constexpr int kClientWidth = 437;
constexpr int kClientHeight = 558;
constexpr int kPortItems = 99;

struct PictureResource {
    const char *name;
    const char *resource;
};

constexpr PictureResource kDevicePictureResources[] = {
    {"ImageTARN1", ":/device_tarn1.svg"},
    {"ImageTarn3", ":/device_tarn3.svg"},
    {"ImageBrix1", ":/device_brix1.svg"},
    {"ImageBRIX2", ":/device_brix2.svg"},
    {"ImageTarn1_2_Brix_EM", ":/device_tarn1_2_brix_em.svg"},
    {"ImageDrov", ":/device_drov.svg"},
    {"ImageDrovPS", ":/device_drovps.svg"},
    {"ImageSIKT", ":/device_sikt.svg"},
    {"ImageTarnRecord", ":/device_tarn_record.svg"},
    {"ImageTARN5", ":/device_tarn5.svg"},
    {"ImageQuestionmark", ":/device_unknown.svg"},
};

QFont boldFont(QFont font) {
    font.setBold(true);
    return font;
}

}  // namespace

void TForm1::buildWindow() {
    setWindowTitle(QStringLiteral("Presvik          Version 4.08         June 2018"));
    auto *client = new QWidget(this);
    client->setObjectName(QStringLiteral("Form1"));
    setCentralWidget(client);

    Label49 = makeLabel(client, "Label49", QStringLiteral("Com-Port"), 8, 6, 90);
    Label49->setFont(boldFont(Label49->font()));
    ComboBoxComPort = place(new QComboBox(client), "ComboBoxComPort", 8, 26, 110, 24);
    ComboBoxComPort->setMaxVisibleItems(10);
    ComboBoxComPort->setAccessibleDescription(QStringLiteral("Com-Port"));
    for (int n = 1; n <= kPortItems; ++n) {
        ComboBoxComPort->addItem(QString::number(n));
    }
    ComboBoxComPort->setCurrentIndex(0);
    connect(ComboBoxComPort, &QComboBox::activated, this, [this] { ComboBoxComPortChange(); });
    CheckBoxBtCom = place(new QCheckBox(QStringLiteral("bluetooth com"), client), "CheckBoxBtCom", 8, 56, 130, 20);
    CheckBoxBtCom->setVisible(false);

    LabelTyp = makeLabel(client, "LabelTyp", QStringLiteral("........................"), 150, 6, 170);
    LabelTyp->setFont(boldFont(LabelTyp->font()));
    for (const PictureResource &p : kDevicePictureResources) {
        makeHiddenPicture(client, p.name, QString::fromLatin1(p.resource), 150, 26, 270, 74);
    }

    TabSheets = place(new QTabWidget(client), "TabSheets", 4, 104, 429, 366);
    General = new GeneralPage;
    Units = new UnitsPage;
    Adjust = new AdjustPage;
    TabSheetOthers = new OthersPage;
    Leak = new LeakPage;
    General->setObjectName(QStringLiteral("General"));
    Units->setObjectName(QStringLiteral("Units"));
    Adjust->setObjectName(QStringLiteral("Adjust"));
    TabSheetOthers->setObjectName(QStringLiteral("TabSheetOthers"));
    Leak->setObjectName(QStringLiteral("Leak"));
    TabSheets->addTab(General, QStringLiteral("General"));
    TabSheets->addTab(Units, QStringLiteral("Units"));
    TabSheets->addTab(Adjust, QStringLiteral("Digital adjust"));
    TabSheets->addTab(TabSheetOthers, QStringLiteral("Others"));
    TabSheets->addTab(Leak, QStringLiteral("Leak settings"));
    TabSheets->setTabVisible(TabSheets->indexOf(TabSheetOthers), false);
    connect(General->SpeedButtonOnline, &QToolButton::clicked, this, [this] { SpeedButtonOnlineClick(); });
    connect(TabSheets, &QTabWidget::currentChanged, this, [this] { TabSheetsChange(); });

    ReadButton = place(new QPushButton(QStringLiteral("Read"), client), "ReadButton", 8, 480, 100, 44);
    connect(ReadButton, &QPushButton::clicked, this, [this] { ReadButtonClick(); });
    GroupBox9 = place(new QGroupBox(QStringLiteral("Status"), client), "GroupBox9", 118, 474, 150, 54);
    ImageTarn2 = makePicture(GroupBox9, "ImageTarn2", QStringLiteral(":/status_ready.svg"), 8, 18, 30, 30);
    ImageTarn2ok = makeHiddenPicture(GroupBox9, "ImageTarn2ok", QStringLiteral(":/status_busy.svg"), 8, 18, 30, 30);
    ImageTarn2Error =
        makeHiddenPicture(GroupBox9, "ImageTarn2Error", QStringLiteral(":/status_error.svg"), 8, 18, 30, 30);
    LabelReadyBusyError = makeLabel(GroupBox9, "LabelReadyBusyError", QStringLiteral("Ready"), 46, 24, 96, 20);
    LabelReadyBusyError->setFont(boldFont(LabelReadyBusyError->font()));
    ProgressBar = place(new QProgressBar(client), "ProgressBar", 278, 492, 151, 20);
    ProgressBar->setRange(0, 30);
    ProgressBar->setValue(0);
    ProgressBar->setTextVisible(false);

    StatusBar1 = new QStatusBar(this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->setSizeGripEnabled(false);
    StatusBarPanel = new QLabel(StatusBar1);
    StatusBarPanel->setObjectName(QStringLiteral("StatusBarPanel"));
    StatusBar1->addWidget(StatusBarPanel, 1);
    RecordingLabel = new QLabel(StatusBar1);
    RecordingLabel->setObjectName(QStringLiteral("RecordingLabel"));
    StatusBar1->addPermanentWidget(RecordingLabel);
    RecordsInUse = new QLabel(StatusBar1);
    RecordsInUse->setObjectName(QStringLiteral("RecordsInUse"));
    StatusBar1->addPermanentWidget(RecordsInUse);
    CheckConnectionOffer = new QToolButton(StatusBar1);
    CheckConnectionOffer->setObjectName(QStringLiteral("CheckConnectionOffer"));
    CheckConnectionOffer->setText(QStringLiteral("Check connection"));
    CheckConnectionOffer->setToolTip(QStringLiteral("Finds out why the gauge did not answer"));
    CheckConnectionOffer->setAutoRaise(true);
    CheckConnectionOffer->hide();
    StatusBar1->addPermanentWidget(CheckConnectionOffer);
    connect(CheckConnectionOffer, &QToolButton::clicked, this, [this] { CheckConnectionClick(); });
    setStatusBar(StatusBar1);

    FileOpen1 = menuBar()->addMenu(QStringLiteral("Configuration"));
    FileOpen1->setObjectName(QStringLiteral("FileOpen1"));
    Oeffnen = FileOpen1->addAction(QStringLiteral("Open"));
    Oeffnen->setObjectName(QStringLiteral("Oeffnen"));
    Speichernunter = FileOpen1->addAction(QStringLiteral("Save"));
    Speichernunter->setObjectName(QStringLiteral("Speichernunter"));
    Special1 = FileOpen1->addAction(QStringLiteral("Extended"));
    Special1->setObjectName(QStringLiteral("Special1"));
    connect(Oeffnen, &QAction::triggered, this, [this] { OeffnenClick(); });
    connect(Speichernunter, &QAction::triggered, this, [this] { SpeichernunterClick(); });
    connect(Special1, &QAction::triggered, this, [this] { Special1Click(); });
    FileOpen1->addSeparator();
    Backups = FileOpen1->addAction(QStringLiteral("Backups..."));
    Backups->setObjectName(QStringLiteral("Backups"));
    CompareFile = FileOpen1->addAction(QStringLiteral("Compare with file..."));
    CompareFile->setObjectName(QStringLiteral("CompareFile"));
    ShowChanges = FileOpen1->addAction(QStringLiteral("Show changes before writing"));
    ShowChanges->setObjectName(QStringLiteral("ShowChanges"));
    ShowChanges->setCheckable(true);
    GaugeHistory = FileOpen1->addAction(QStringLiteral("Gauge history..."));
    GaugeHistory->setObjectName(QStringLiteral("GaugeHistory"));
    connect(Backups, &QAction::triggered, this, [this] { BackupsClick(); });
    connect(CompareFile, &QAction::triggered, this, [this] { CompareClick(); });
    connect(ShowChanges, &QAction::triggered, this, [this] { ShowChangesClick(); });
    connect(GaugeHistory, &QAction::triggered, this, [this] { GaugeHistoryClick(); });
    ViewMenu = menuBar()->addMenu(QStringLiteral("View"));
    ViewMenu->setObjectName(QStringLiteral("ViewMenu"));
    ViewChart = ViewMenu->addAction(QStringLiteral("Chart"));
    ViewChart->setObjectName(QStringLiteral("ViewChart"));
    ViewTraffic = ViewMenu->addAction(QStringLiteral("Traffic"));
    ViewTraffic->setObjectName(QStringLiteral("ViewTraffic"));
    ViewRecord = ViewMenu->addAction(QStringLiteral("Record..."));
    ViewRecord->setObjectName(QStringLiteral("ViewRecord"));
    connect(ViewChart, &QAction::triggered, this, [this] { ViewChartClick(); });
    connect(ViewTraffic, &QAction::triggered, this, [this] { ViewTrafficClick(); });
    connect(ViewRecord, &QAction::triggered, this, [this] { RecordClick(); });
    if (env_.simulatedBench != nullptr) {
        ViewBench = ViewMenu->addAction(QStringLiteral("Simulated bench..."));
        ViewBench->setObjectName(QStringLiteral("ViewBench"));
        connect(ViewBench, &QAction::triggered, this, [this] { ViewBenchClick(); });
    }
    connect(General->ChartButton, &QToolButton::clicked, this, [this] { ViewChartClick(); });
    CalibrationMenu = menuBar()->addMenu(QStringLiteral("Calibration"));
    CalibrationMenu->setObjectName(QStringLiteral("CalibrationMenu"));
    CalibrationCalibrate = CalibrationMenu->addAction(QStringLiteral("Calibrate..."));
    CalibrationCalibrate->setObjectName(QStringLiteral("CalibrationCalibrate"));
    connect(CalibrationCalibrate, &QAction::triggered, this, [this] { CalibrateClick(); });
    CalibrationStandards = CalibrationMenu->addAction(QStringLiteral("Reference standards..."));
    CalibrationStandards->setObjectName(QStringLiteral("CalibrationStandards"));
    connect(CalibrationStandards, &QAction::triggered, this, [this] { StandardsClick(); });
    CalibrationCertificates = CalibrationMenu->addAction(QStringLiteral("Certificates..."));
    CalibrationCertificates->setObjectName(QStringLiteral("CalibrationCertificates"));
    connect(CalibrationCertificates, &QAction::triggered, this, [this] { CertificatesClick(); });
    CalibrationLabDetails = CalibrationMenu->addAction(QStringLiteral("Lab details..."));
    CalibrationLabDetails->setObjectName(QStringLiteral("CalibrationLabDetails"));
    connect(CalibrationLabDetails, &QAction::triggered, this, [this] { LabDetailsClick(); });
    HelpMenu = menuBar()->addMenu(QStringLiteral("Help"));
    HelpMenu->setObjectName(QStringLiteral("HelpMenu"));
    CheckConnection = HelpMenu->addAction(QStringLiteral("Check connection"));
    CheckConnection->setObjectName(QStringLiteral("CheckConnection"));
    connect(CheckConnection, &QAction::triggered, this, [this] { CheckConnectionClick(); });
    HelpMenu->addSeparator();
    Manual = HelpMenu->addAction(QStringLiteral("Manual"));
    Manual->setObjectName(QStringLiteral("Manual"));
    About = HelpMenu->addAction(QStringLiteral("About Presvik"));
    About->setObjectName(QStringLiteral("About"));
    connect(Manual, &QAction::triggered, this, [this] { ManualClick(); });
    connect(About, &QAction::triggered, this, [this] { AboutClick(); });
    ProgramFolder = QCoreApplication::applicationDirPath();
    SaveDialogTarnKonfig = {QStringLiteral("Tarn Konfiguration speichern ..."),
                            QStringLiteral("Tarn-Konfiguration (*.Tarn)"), QStringLiteral("Tarn"), QString()};
    OpenDialogTarnKonfig = {QString(), QStringLiteral("Tarn-Konfiguration *.Tarn (*.Tarn)"), QStringLiteral("Tarn"),
                            QString()};

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(250);
    Timer1->setTimerType(Qt::PreciseTimer);
    connect(Timer1, &QTimer::timeout, this, [this] { OnTimer1(); });

    client->setFixedSize(kClientWidth, kClientHeight - StatusBar1->sizeHint().height());
    setFixedSize(kClientWidth, kClientHeight + menuBar()->sizeHint().height());
}

void TForm1::wirePages() {
    wireUnitsPage();
    wireAdjustPage();
    wireLeakPage();
    connect(TabSheetOthers->Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    connect(TabSheetOthers->ButtonChangeCodes, &QPushButton::clicked, this, [this] { ButtonChangeCodesClick(); });
}

void TForm1::wireLeakPage() {
    connect(Leak->ButtonWriteLeak, &QPushButton::clicked, this, [this] { ButtonWriteLeakClick(); });
    for (QLineEdit *edit : {Leak->EditLeakh, Leak->EditLeakMin, Leak->EditLeakSec}) {
        installDigitFilter(edit);
    }
    // The rules run after every change of the text, whoever made it.
    connect(Leak->EditLeakh, &QLineEdit::textChanged, this, [this] { EditLeakhChange(); });
    connect(Leak->EditLeakMin, &QLineEdit::textChanged, this, [this] { EditLeakMinChange(); });
    connect(Leak->EditLeakSec, &QLineEdit::textChanged, this, [this] { EditLeakSecChange(); });
}

void TForm1::wireAdjustPage() {
    connect(Adjust->ButtonFactorySetting, &QPushButton::clicked, this, [this] { ButtonFactorySettingClick(); });
    for (QPushButton *button : {Adjust->ButtonReadZero, Adjust->ButtonReadFs}) {
        connect(button, &QPushButton::clicked, this, [this, button] { EditNpIstDblClick(button); });
    }
    connect(Adjust->ButtonGainZero, &QPushButton::clicked, this, [this] { ButtonGainZeroClick(); });
    for (QLineEdit *edit : {Adjust->EditNpIst, Adjust->EditFsIst, Adjust->EditNpSoll, Adjust->EditFsSoll}) {
        installDecimalFilter(edit);
    }
}

void TForm1::wireUnitsPage() {
    connect(Units->WriteButton, &QPushButton::clicked, this, [this] { WriteButtonClick(); });
    installDecimalFilter(Units->EditAusschaltenNach);
    for (QLineEdit *factor : Units->userUnitFactor) {
        installDecimalFilter(factor);
    }
}

// The window's skeleton: the controls outside the tab pages, the menu, the timer and the General page.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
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
        makePicture(client, p.name, QString::fromLatin1(p.resource), 150, 26, 270, 74)->setVisible(false);
    }

    TabSheets = place(new QTabWidget(client), "TabSheets", 4, 104, 429, 366);
    General = new QWidget;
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
    buildGeneralPage(General);
    wireUnitsPage();
    wireAdjustPage();
    wireLeakPage();
    connect(TabSheetOthers->Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    connect(TabSheetOthers->ButtonChangeCodes, &QPushButton::clicked, this, [this] { ButtonChangeCodesClick(); });
    connect(TabSheets, &QTabWidget::currentChanged, this, [this] { TabSheetsChange(); });

    ReadButton = place(new QPushButton(QStringLiteral("Read"), client), "ReadButton", 8, 480, 100, 44);
    connect(ReadButton, &QPushButton::clicked, this, [this] { ReadButtonClick(); });
    GroupBox9 = place(new QGroupBox(QStringLiteral("Status"), client), "GroupBox9", 118, 474, 150, 54);
    ImageTarn2 = makePicture(GroupBox9, "ImageTarn2", QStringLiteral(":/status_ready.svg"), 8, 18, 30, 30);
    ImageTarn2ok = makePicture(GroupBox9, "ImageTarn2ok", QStringLiteral(":/status_busy.svg"), 8, 18, 30, 30);
    ImageTarn2Error = makePicture(GroupBox9, "ImageTarn2Error", QStringLiteral(":/status_error.svg"), 8, 18, 30, 30);
    ImageTarn2ok->setVisible(false);
    ImageTarn2Error->setVisible(false);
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

void TForm1::buildGeneralPage(QWidget *page) {
    Image1 = makePicture(page, "Image1", QStringLiteral(":/banner.svg"), 8, 4, 300, 45);
    LabelComport = makeLabel(page, "LabelComport", QStringLiteral("................"), 8, 50, 405);

    auto *box = place(new QGroupBox(QStringLiteral("Device information"), page), "GroupBox5", 6, 70, 206, 178);
    struct Row {
        const char *label;
        const char *labelName;
        const char *panel;
        QLabel **field;
    };
    const Row info[] = {{"Device", "Label1", "Panel1", &Panel1},  {"Firmware", "Label3", "Panel3", &Panel3},
                        {"State", "Label5", "Panel5", &Panel5},   {"SN'", "Label6", "Panel6", &Panel6},
                        {"P-Range", "Label8", "Panel8", &Panel8}, {"T-Range", "Label9", "Panel10", &Panel10}};
    int y = 22;
    for (const Row &r : info) {
        makeLabel(box, r.labelName, QString::fromLatin1(r.label), 8, y + 1, 62);
        *r.field = makePanel(box, r.panel, QString::fromLatin1(r.label), 70, y, 128);
        y += 25;
    }

    auto *live = place(new QGroupBox(QStringLiteral("Live monitoring values"), page), "GroupBox4", 216, 70, 202, 178);
    struct ValueRow {
        const char *label;
        const char *labelName;
        const char *panel;
        const char *unitName;
        const char *unit;
        QLabel **field;
    };
    const ValueRow values[] = {{"P1", "Label23", "PanelP1", "Label29", " bar", &PanelP1},
                               {"P2", "Label24", "PanelP2", "Label30", " bar", &PanelP2},
                               {"TOB1", "Label25", "PanelTob1", "Label31", " \u00B0C", &PanelTob1},
                               {"TOB2", "Label27", "PanelTob2", "Label2", " \u00B0C", &PanelTob2},
                               {"T", "Label28", "PanelT", "Label4", " \u00B0C", &PanelT}};
    y = 22;
    for (const ValueRow &r : values) {
        makeLabel(live, r.labelName, QString::fromLatin1(r.label), 8, y + 1, 40);
        *r.field = makePanel(live, r.panel, QString::fromLatin1(r.label), 50, y, 100);
        makeLabel(live, r.unitName, QString::fromUtf8(r.unit), 152, y + 1, 44);
        y += 25;
    }
    SpeedButtonOnline = place(new QToolButton(page), "SpeedButtonOnline", 216, 256, 140, 30);
    SpeedButtonOnline->setText(QStringLiteral("Live Monitoring"));
    SpeedButtonOnline->setCheckable(true);
    connect(SpeedButtonOnline, &QToolButton::clicked, this, [this] { SpeedButtonOnlineClick(); });
    RadioButtonCom = place(new QRadioButton(QStringLiteral("Com"), page), "RadioButtonCom", 362, 261, 56, 20);
    RadioButtonCom->setEnabled(false);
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

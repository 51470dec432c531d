#pragma once

#include <QByteArray>
#include <QMainWindow>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "gauge/backup_keeper.h"
#include "gauge/gauge_session.h"
#include "gauge/live_recording.h"
#include "records/calibration_records.h"
#include "records/certificate_records.h"
#include "records/records_location.h"
#include "window/adjust_page.h"
#include "window/form_environment.h"
#include "window/general_page.h"
#include "window/host.h"
#include "window/leak_page.h"
#include "window/others_page.h"
#include "window/units_page.h"

class AboutDialog;
class BackupsWindow;
class CalibrationWindow;
class CertificateApprovalDialog;
class CertificateRequestDialog;
class CertificatesWindow;
struct CertifiableCalibration;
class LabDetailsWindow;
class StandardsWindow;
struct CalibrationChoices;
class EventRecorder;
class GaugeHistoryWindow;
class GaugeRecords;
class IniFile;
class PortWatch;
class SimulatedBenchWindow;
class LiveChart;
class TrafficWindow;
class QAction;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QProgressBar;
class QPushButton;
class QStatusBar;
class QTabWidget;
class QTimer;
class QToolButton;
class QWidget;

// The one window of the program: the port list, the command frame, the menu and the status, composed of one
// page per tab that owns its controls. It keeps the state of the connection and of the last identified gauge
// and runs the commands through a GaugeSession; the pages show what the procedures return.
class TForm1 : public QMainWindow {
    Q_OBJECT

public:
    // The pages hidden at start (all but General) are built at once, or once the first frame is out so that
    // they do not delay it (the program does that; tests and tools build them at once).
    enum class PageBuilding { AtOnce, AfterFirstFrame };
    explicit TForm1(const FormEnvironment &environment, PageBuilding pages = PageBuilding::AtOnce,
                    QWidget *parent = nullptr);
    ~TForm1() override;

    // Event handlers.
    void FormCreate();
    // Start-up work that waits for the first frame: the hidden pages, if left till then, listing the ports,
    // and drawing the pictures not drawn yet, one at a time in idle moments. Runs once.
    void AfterFirstFrame();
    // Builds the controls of the pages other than General and wires them, unless that is done already.
    void BuildPages();
    void FormDestroy();
    void ComboBoxComPortChange();
    // Decimal input filter of the numeric edits: changes the typed key, or sets it to 0 to discard it.
    void EditNpIstKeyPress(QLineEdit *sender, QChar &key);
    void ReadButtonClick();
    void TabSheetsChange();
    void WriteButtonClick();
    void OeffnenClick();
    void SpeichernunterClick();
    void SpeedButtonOnlineClick();
    void OnTimer1();
    void ButtonFactorySettingClick();
    // Both "R" buttons: the sender tells which field receives the value.
    void EditNpIstDblClick(QObject *sender);
    void ButtonGainZeroClick();
    // Digits-only filter of the three leak fields.
    void EditLeakKeyPress(QChar &key);
    void EditLeakhChange();
    void EditLeakMinChange();
    void EditLeakSecChange();
    void ButtonWriteLeakClick();
    void Special1Click();
    void Button1Click();
    // Lets a technician who unlocked the service page change the password and the function codes.
    void ButtonChangeCodesClick();
    // Menu View: the live chart, the traffic monitor, and recording live values into a CSV file.
    void ViewChartClick();
    void ViewTrafficClick();
    void RecordClick();
    // View > Simulated bench: the bench the program's simulated gauges stand on, where there are some.
    void ViewBenchClick();
    void ExportChartClick();
    void SaveTrafficClick();
    // Backups before every change: the list of them, opening one into the Units page as Open does, and
    // writing back everything one holds; comparing the page with a file; showing the changes before a Write.
    void BackupsClick();
    void OpenBackup(const QString &fileName);
    void RestoreBackup(const QString &fileName);
    void CompareClick();
    void ShowChangesClick();
    // The gauge records: the gauges known and what was done to each, by time; a set-up one of them held written
    // back as a backup is, after the same checks of the gauge on the port.
    void GaugeHistoryClick();
    void WriteBackSetup(const GaugeBackup &setup);
    // Help > Check connection: why the selected port does not work, or the gauge that answers on it.
    void CheckConnectionClick();
    // Help > Manual: the installed documentation, or the README beside the build; Help > About: the versions
    // and where the program keeps its files.
    void ManualClick();
    void AboutClick();
    // Calibration > Calibrate...: the gauge read on the selected port against a reference, as found, adjusted and
    // as left, in a dialog of its own; its Start runs the calibration and records it in the gauge records.
    void CalibrateClick();
    void CalibrationStartClick();
    // An open calibration of the gauge: resumed as it began (against the reference the setup page chooses), or
    // abandoned.
    void CalibrationResumeClick(const QString &calibrationId);
    void CalibrationAbandonClick(const QString &calibrationId);
    // Calibration > Reference standards...: the lab's, in real gauges' records whatever port is selected, and a new
    // one added.
    void StandardsClick();
    // Calibration > Lab details...: the lab as its certificates name it, in the settings file.
    void LabDetailsClick();
    // Calibration > Certificates...: the closed calibrations of the selected port's records awaiting a certificate,
    // approved and issued there, and the certificates issued, opened, exported as issued and revised.
    void CertificatesClick();
    void CertificateApproveClick(const QString &calibrationId);
    void CertificateIssueClick(const QString &calibrationId);
    void CertificateOpenClick(const QString &certificateId);
    void CertificateExportClick(const QString &certificateId, bool dcc);
    void CertificateReviseClick(const QString &certificateId);
    // The results page's Issue certificate...: the calibration just closed, in the records it was recorded in.
    void CalibrationIssueClick(const QString &calibrationId);

    // Start-up and exit.
    void LoadSettings();
    void SaveSettings();

    // Ports.
    void ListPorts();
    // With no port stored: the lowest-numbered port present, a real one before the simulated gauge; nothing
    // changes when none is present.
    void selectFirstPortPresent();
    void ShowPortKind();
    // Hot-plug: the port list follows the devices the watch reports, and the selected number stays selected.
    void watchPorts(PortWatch &watch);
    void PortsChanged();

    // The command frame.
    void BeginCommand();
    void EndCommand();
    void OpenPort();
    void ClosePort();
    void ShowStatusBusy();
    void ShowStatusReady();
    void ShowStatusError();
    void IncrementProgressbar(std::uint8_t step);

    // Identification and readout.
    bool IdentifyDevice();
    bool ReadDeviceInfo();

    // Units page.
    void ApplyUnitsProfile(int deviceType);
    bool ReadUnitConfiguration();
    void FillUserCharLists();
    bool WriteUnitConfiguration();
    // Keeps the digits and the first separator (as the locale's); "0" when nothing is left.
    void CheckFloat(QString &text);

    // Configuration files ("*.Tarn"). A save answers whether the file was written.
    bool SaveConfigurationFile(const QString &fileName);
    // False when the file could not be read: the page then shows the defaults and the user is told.
    bool LoadConfigurationFile(const QString &fileName);

    // State fields.
    bool PortOpen = false;
    std::int32_t PortNumber = 0;
    bool BluetoothPort = false;
    bool DeviceInfoRead = false;
    float PressureRangeMin = 0.0F;
    float PressureRangeMax = 0.0F;
    std::uint8_t DeviceType = 0;
    float FirmwareVersion = 0.0F;
    std::int32_t BusAddress = 0;

    // Values of the last identification and readout, and the display alphabet.
    std::uint8_t DeviceClass = 0;
    std::uint8_t DeviceGroup = 0;
    std::uint8_t ChannelMask = 0;
    QString SavePath;
    // Where the file dialogs start: SavePath while it names something here, else its last folder that exists,
    // else the home folder (a default from another system, such as "c:\", names nothing here).
    QString dialogStartPath() const;
    QByteArray UserCharSet;
    int UserCharCount = 0;

    // True while a command is open: between BeginCommand and EndCommand (live monitoring included).
    bool commandRunning() const { return commandDepth_ > 0; }
    // True while a handler is working; a timer tick or a close that falls due meanwhile must not run inside it.
    bool handlerRunning() const { return handlerDepth_ > 0; }
    QString statusText() const;

signals:
    // Every text written into the status bar, in order.
    void statusTextChanged(const QString &text);

protected:
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildWindow();
    void wirePages();
    void wireUnitsPage();
    void wireAdjustPage();
    void wireLeakPage();
    void installDecimalFilter(QLineEdit *edit);
    void setStatusText(const QString &text);
    // Paints what changed since the last paint, now.
    void paintChanges();
    void setTabVisible(QWidget *page, bool visible);
    void setPortsListed(bool listed);
    void showDevicePicture(const char *name);
    void endProgram();
    // The gauge behind the selected port, with the kind of the port as it stands.
    GaugeSession &session() {
        session_.setBluetooth(BluetoothPort);
        return session_;
    }
    void showDeviceInformation(const DeviceInformation &info);
    // A tick of live monitoring for the chart and the recording; the end of monitoring ends the recording.
    void watchLiveValues(const LiveValues &live);
    void stopRecording();
    void showRecordingState();
    void showServiceReport(const ServiceReport &report);
    // A procedure's failure, unless the user declined the change (and has seen why).
    void showFailure(const GaugeError &error);
    // A calibration on the port: a new one as `choices` say, or the open one `resumeId` resumed. The port is opened
    // and the gauge read; the dialog shows it as it goes and its results.
    void calibrateOnPort(const CalibrationChoices &choices, const QString &resumeId);
    // The lab's reference standards, kept in real gauges' records; none when those cannot be used.
    std::vector<ListedStandard> labStandards(const QDate &on);
    void runCalibrationOnPort(const CalibrationChoices &choices, const QString &resumeId);
    // Before an open calibration goes on: a gauge left holding other factors than before the calibration and than
    // its adjust wrote (a run killed during the adjust) is offered the write-back of those it held before. False
    // when the calibration does not go on (declined, or the gauge did not get them back: the user was told);
    // `writtenBack` says what it holds after a write-back.
    bool offerWriteBackBefore(const CalibrationRecord &resumed, QString &writtenBack);
    // Asks the customer's details of a certificate over `parent` (pre-filled from `request`) and issues it into
    // these records with the lab details of the settings file; once issued it is opened.
    void askCertificateRequest(QWidget *parent, const RecordsLocation &location, const CertificateRequest &request,
                               const QString &what);
    bool issueCertificateFrom(const RecordsLocation &location, const CertificateRequest &request);
    // One certificate whole, from the records the certificates window shows; nullopt when the user was told why not.
    std::optional<IssuedCertificate> shownCertificate(const QString &certificateId);
    // Its PDF written to the user's temporary folder and opened in the desktop's viewer.
    void openCertificatePdf(const IssuedCertificate &certificate);
    // The draft of a certificate about to be approved, opened as a certificate is (never recorded).
    void openDraftCertificate(const CertifiableCalibration &certifiable);
    // A PDF written as `fileName` to the user's temporary folder and opened; `what` names it in a refusal.
    void openPdfCopy(const QString &fileName, const QByteArray &pdf, const QString &what);

    // Whether the last readings are of the gauge identified last (device type and identification bytes).
    bool lastReadIsIdentifiedGauge() const;
    void noteDeviceInformation(const DeviceInformation &info);
    void noteUnitConfiguration(const UnitConfigurationReading &reading);
    // Keeps the backup before a change; false when it could not and the user does not want to write anyway.
    // With "Show changes before writing" on, a Write first shows what it changes in the gauge on the port.
    bool keepBackupBefore(const PendingChange &pending);
    bool confirmWrite(const PendingChange &pending);
    // The configuration the Units page would write, or nullopt with the reason.
    std::optional<UnitConfigurationWrite> pageConfiguration(QString &error);
    // The bytes a Write sends back exactly: those of a backup opened into the page, while the page shows it
    // unchanged and the gauge on the port is the one it was made of. nullptr otherwise, or when the gauge's
    // serial number cannot be read (then `error` says why).
    const GaugeMemory *openedBackupToRestore(std::optional<GaugeError> &error);
    // After a configuration file was loaded: if it is a backup, what a Write then sends back exactly.
    void noteOpenedBackup(const IniFile &file);
    // Writes a backup back to the gauge on the port once the user has agreed: the gauge's device type and serial
    // number checked, a backup of what it holds kept first.
    void writeBackBackup(const GaugeBackup &backup);

    // The records of what the session tells, in the database of the port it was told on.
    struct Records {
        std::unique_ptr<GaugeRecords> records;
        std::unique_ptr<EventRecorder> recorder;
    };
    // Those of real gauges (nullptr when the settings file names a database that cannot be used) or the
    // simulated gauge's; made at first use.
    Records *recordsOf(bool simulated);
    bool simulatedGaugeOn(int port);
    // The records database of a port: the simulated gauge's while it is on it, else real gauges' (nullopt when
    // the settings file names one that cannot be used). Port 0: real gauges'.
    std::optional<RecordsLocation> recordsLocationOf(int port);
    void recordEvent(const GaugeEvent &event);
    void holdEvent(GaugeEvent event);
    void loadRecordsSetting(const IniFile &ini);
    // The records of the database in use, sent from the spool where some wait there; quiet unless it fails.
    void syncRecords();
    // The database in use, in the status bar and the history window's title.
    void showRecordsInUse(int port);
    // What the records have to tell waits until no command runs, so that no message box stops one midway.
    void tellOnce(const QString &text);
    // Once a command has ended: what a procedure held is recorded, and what waits to be told is shown.
    void recordsAfterCommand();

    // Marks a handler at work for its lifetime; a close requested meanwhile happens when the last one ends.
    class HandlerScope {
    public:
        explicit HandlerScope(TForm1 &form);
        ~HandlerScope();
        HandlerScope(const HandlerScope &) = delete;
        HandlerScope &operator=(const HandlerScope &) = delete;

    private:
        TForm1 &form_;
    };

    bool oldLeakFirmware() const;
    void runConfigurationCheck();
    void runResolutionByCoefficient();
    void runResolutionByScale();
    // The start shared by both resolution changes; false when the procedure has already ended.
    bool beginResolutionProcedure(std::uint8_t classA, std::uint8_t classB, const QString &wrongDevice);
    void endResolutionProcedure(bool failed, std::int16_t lastCode);
    void installDigitFilter(QLineEdit *edit);

    FormEnvironment env_;
    GaugeSession session_;
    BackupKeeper backups_;
    BackupKeeper simulatedBackups_;  // the simulated gauge's, apart from real gauges'
    // The keeper of the gauge on the port: the simulated gauge's backups never mix with real gauges'.
    BackupKeeper &backupKeeper();
    std::optional<RecordsLocation> recordsLocation_;  // of real gauges; nullopt: the name cannot be used
    QString recordsRefused_;                          // why not
    Records realRecords_;
    Records simulatedRecords_;
    QStringList notices_;                         // to show once no command runs
    QStringList told_;                            // each shown once a run
    std::optional<GaugeReadings> lastRead_;       // of the gauge last read; a backup before a change is made of it
    std::array<std::uint8_t, 4> lastIdentity_{};  // of the last identification
    struct OpenedBackup {
        GaugeMemory display;  // the display configuration exactly as the gauge held it
        std::int32_t serialNumber = 0;
        UnitsForm shown;  // the page as the backup was opened into it
    };
    std::optional<OpenedBackup> openedBackup_;
    LiveRecording recording_;
    std::int64_t recordingStartMs_ = 0;  // of the recording's first tick
    int commandDepth_ = 0;
    int handlerDepth_ = 0;
    bool closeRequested_ = false;
    bool portsChangedMeanwhile_ = false;  // listed again when the handler at work ends
    bool destroyed_ = false;
    bool firstFrameWorkDone_ = false;
    bool portStored_ = false;  // the settings file named the port to select
    bool pagesBuilt_ = false;

public:
    // Controls, named as their objectName. Tests find them with findChild.
    QLabel *Label49 = nullptr;
    QComboBox *ComboBoxComPort = nullptr;
    QCheckBox *CheckBoxBtCom = nullptr;
    QLabel *LabelTyp = nullptr;
    QTabWidget *TabSheets = nullptr;
    GeneralPage *General = nullptr;
    UnitsPage *Units = nullptr;
    AdjustPage *Adjust = nullptr;
    OthersPage *TabSheetOthers = nullptr;
    LeakPage *Leak = nullptr;
    QPushButton *ReadButton = nullptr;
    QGroupBox *GroupBox9 = nullptr;
    QLabel *LabelReadyBusyError = nullptr;
    QLabel *ImageTarn2 = nullptr;
    QLabel *ImageTarn2ok = nullptr;
    QLabel *ImageTarn2Error = nullptr;
    QProgressBar *ProgressBar = nullptr;
    QStatusBar *StatusBar1 = nullptr;
    QLabel *StatusBarPanel = nullptr;
    QMenu *FileOpen1 = nullptr;
    QAction *Oeffnen = nullptr;
    QAction *Speichernunter = nullptr;
    QAction *Special1 = nullptr;
    QAction *Backups = nullptr;
    QAction *CompareFile = nullptr;
    QAction *ShowChanges = nullptr;  // checkable, kept in the settings file
    QAction *GaugeHistory = nullptr;
    QTimer *Timer1 = nullptr;
    QMenu *ViewMenu = nullptr;
    QAction *ViewChart = nullptr;
    QAction *ViewTraffic = nullptr;
    QAction *ViewRecord = nullptr;
    QAction *ViewBench = nullptr;  // only with the program's simulated gauges
    QLabel *RecordingLabel = nullptr;
    QLabel *RecordsInUse = nullptr;               // in the status bar: the records database in use
    QToolButton *CheckConnectionOffer = nullptr;  // in the status bar after a failed Read
    QMenu *CalibrationMenu = nullptr;
    QAction *CalibrationCalibrate = nullptr;
    CalibrationWindow *Calibration = nullptr;  // made when first shown
    QAction *CalibrationStandards = nullptr;
    StandardsWindow *Standards = nullptr;  // made when first shown
    QAction *CalibrationLabDetails = nullptr;
    LabDetailsWindow *LabDetailsDialog = nullptr;  // made when first shown
    QAction *CalibrationCertificates = nullptr;
    CertificatesWindow *Certificates = nullptr;          // made when first shown
    QPointer<CertificateRequestDialog> IssueDialog;      // the one asking for a certificate's details, while open
    QPointer<CertificateApprovalDialog> ApprovalDialog;  // the results shown before an approval, while open
    QMenu *HelpMenu = nullptr;
    QAction *CheckConnection = nullptr;
    QAction *Manual = nullptr;
    QAction *About = nullptr;
    AboutDialog *AboutBox = nullptr;        // made when first shown
    QString ProgramFolder;                  // the program's own folder; Help > Manual looks for the manual from there
    LiveChart *Chart = nullptr;             // made when first shown, owned as a child window
    TrafficWindow *Traffic = nullptr;       // made when first shown
    BackupsWindow *BackupList = nullptr;    // made when first shown
    GaugeHistoryWindow *History = nullptr;  // made when first shown
    // View > Simulated bench, made when first shown.
    SimulatedBenchWindow *BenchWindow = nullptr;
    FileDialogSetup SaveDialogTarnKonfig;
    FileDialogSetup OpenDialogTarnKonfig;
};

// Creation, start-up and exit of the window, the settings file and the decimal input filter.
#include "window/tform1.h"
#include "window/leak_page.h"

#include "buslink/clock.h"

#include <utility>

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>

#include "configfile/ini_file.h"
#include "configfile/ini_values.h"
#include "gauge/number_format.h"
#include "gauge/user_char_sets.h"
#include "ports/port_catalog.h"
#include "records/event_recorder.h"
#include "records/gauge_records.h"
#include "window/first_frame.h"
#include "window/host.h"
#include "window/widget_factory.h"

namespace {

constexpr const char *kSection = "Configuration";
constexpr const char *kDefaultSavePath = "c:\\";
constexpr const char *kShowChangesKey = "ShowChangesBeforeWriting";

}  // namespace

TForm1::TForm1(const FormEnvironment &environment, PageBuilding pages, QWidget *parent)
    : QMainWindow(parent),
      env_(environment),
      session_(*environment.bus),
      backups_(environment.backupFolder.empty() ? defaultBackupFolder() : environment.backupFolder),
      simulatedBackups_(simulatedBackupFolder(backups_.folder())) {
    session_.setProgress([this](std::uint8_t step) { IncrementProgressbar(step); });
    session_.setBackups([this] { return lastRead_; }, [this](const PendingChange &p) { return keepBackupBefore(p); });
    session_.setEvents([this](const GaugeEvent &event) { recordEvent(event); });
    // What a step of a command changed is painted in the wait before the next request, not in the gap
    // between an answer and that wait.
    env_.bus->clock().setShortWaitWork([this] { paintChanges(); });
    UserCharSet = standardAlphabet().bytes;
    UserCharCount = standardAlphabet().count;
    buildWindow();
    if (pages == PageBuilding::AtOnce) {
        BuildPages();
    }
    FormCreate();
    afterFirstFrame(*this, [this] { AfterFirstFrame(); });
}

bool TForm1::simulatedGaugeOn(int port) {
    const std::optional<std::string> path = devicePathOf(*env_.portCatalog, port);
    return path && isSimulatedPath(*path);
}

BackupKeeper &TForm1::backupKeeper() {
    return simulatedGaugeOn(PortNumber) ? simulatedBackups_ : backups_;
}

TForm1::~TForm1() {
    env_.bus->clock().setShortWaitWork({});
    FormDestroy();
}

void TForm1::FormCreate() {
    LoadSettings();
    TabSheets->setCurrentWidget(General);
    setTabVisible(Leak, false);
    setTabVisible(Adjust, false);
    DeviceInfoRead = false;
}

// What the first frame does not show waits for it: looking for ports reads the settings file and the system's
// device folders, and pages and pictures not in sight take milliseconds each to build or draw.
void TForm1::AfterFirstFrame() {
    if (std::exchange(firstFrameWorkDone_, true)) {
        return;
    }
    BuildPages();
    ListPorts();
    if (!portStored_ && !handlerRunning()) {  // a command under way keeps its port
        selectFirstPortPresent();
    }
    showRecordsInUse(ComboBoxComPort->currentIndex() + 1);
    syncRecords();
    recordsAfterCommand();
    drawPicturesWhenIdle(this);  // the device pictures too, which a Read shows in the midst of its exchanges
}

void TForm1::BuildPages() {
    if (std::exchange(pagesBuilt_, true)) {
        return;
    }
    Units->build();
    Adjust->build();
    TabSheetOthers->build();
    Leak->build();
    wirePages();
    FillUserCharLists();
}

void TForm1::FormDestroy() {
    if (destroyed_) {
        return;
    }
    destroyed_ = true;
    if (PortOpen) {
        session_.link().CloseComPort();
        PortOpen = false;
    }
    for (Records *r : {&realRecords_, &simulatedRecords_}) {
        if (r->recorder) {
            r->recorder->flush();
        }
    }
    SaveSettings();
}

TForm1::HandlerScope::HandlerScope(TForm1 &form) : form_(form) {
    form_.BuildPages();  // a command may fill any page, even one that started right after the first frame
    ++form_.handlerDepth_;
}

TForm1::HandlerScope::~HandlerScope() {
    if (--form_.handlerDepth_ == 0 && form_.closeRequested_) {
        QTimer::singleShot(0, &form_, &QWidget::close);
    }
    if (form_.handlerDepth_ == 0 && std::exchange(form_.portsChangedMeanwhile_, false)) {
        QTimer::singleShot(0, &form_, [form = &form_] { form->PortsChanged(); });
    }
}

void TForm1::closeEvent(QCloseEvent *event) {
    // A handler at work finishes first; the window closes when it ends. Live monitoring between two ticks
    // is no such work: closing then stops it, closes the port and saves the settings.
    if (handlerRunning()) {
        closeRequested_ = true;
        event->ignore();
        return;
    }
    Timer1->stop();
    FormDestroy();
    event->accept();
}

void TForm1::LoadSettings() {
    const IniFile ini = IniFile::load(env_.settingsFile).value_or(IniFile());
    SavePath = QString::fromUtf8(ini.readString(kSection, "Speicherpfad", kDefaultSavePath));
    int port = parseIniInteger(ini.readString(kSection, "Port", "")).value_or(0);
    // None stored (the first start): COM1 until the ports are listed, then the first one present.
    portStored_ = port != 0;
    if (port == 0) {
        port = 1;
    }
    // An index outside the list leaves no item selected.
    ComboBoxComPort->setCurrentIndex(port >= 1 && port <= ComboBoxComPort->count() ? port - 1 : -1);
    ShowChanges->setChecked(parseIniInteger(ini.readString(kSection, kShowChangesKey, "")).value_or(0) != 0);
    loadRecordsSetting(ini);
}

void TForm1::SaveSettings() {
    const QString path = QString::fromStdString(env_.settingsFile.string());
    std::optional<IniFile> ini = IniFile::loadForUpdate(env_.settingsFile);
    if (!ini) {
        // Replacing it would lose the port mappings and service settings that nobody could read.
        env_.host->showMessage(QStringLiteral("Cannot read the settings file %1: it was left as it is.").arg(path));
        return;
    }
    ini->writeString(kSection, "Port", std::to_string(ComboBoxComPort->currentIndex() + 1));
    ini->writeString(kSection, "Speicherpfad", SavePath.toUtf8().toStdString());
    if (!ini->save(env_.settingsFile)) {
        env_.host->showMessage(QStringLiteral("Cannot write the settings file %1").arg(path));
    }
}

// The option is written when it is changed, so the settings that the exit writes stay as they were.
void TForm1::ShowChangesClick() {
    std::optional<IniFile> ini = IniFile::loadForUpdate(env_.settingsFile);
    if (ini) {
        ini->writeString(kSection, kShowChangesKey, ShowChanges->isChecked() ? "1" : "0");
    }
    if (!ini || !ini->save(env_.settingsFile)) {
        env_.host->showMessage(QStringLiteral("Cannot write the settings file %1: the option holds until the end of "
                                              "this run.")
                                   .arg(QString::fromStdString(env_.settingsFile.string())));
    }
}

void TForm1::ComboBoxComPortChange() {
    General->showPortText(QStringLiteral("........."));
    BluetoothPort = false;
    showRecordsInUse(ComboBoxComPort->currentIndex() + 1);
}

void TForm1::TabSheetsChange() {
    BuildPages();
    if (!DeviceInfoRead) {
        TabSheets->setCurrentWidget(General);
    }
}

void TForm1::setTabVisible(QWidget *page, bool visible) {
    TabSheets->setTabVisible(TabSheets->indexOf(page), visible);
}

void TForm1::setStatusText(const QString &text) {
    if (text != StatusBarPanel->text()) {  // a text that stays needs no painting (monitoring writes it every tick)
        StatusBarPanel->setText(text);
        StatusBarPanel->update();
    }
    emit statusTextChanged(text);
}

void TForm1::paintChanges() {
    QCoreApplication::sendPostedEvents(this, QEvent::UpdateRequest);
}

QString TForm1::statusText() const {
    return StatusBarPanel->text();
}

void TForm1::endProgram() {
    FormDestroy();
    env_.host->endProgram();
}

// Decimal input filter: either separator key types the locale's separator, at most one separator is taken,
// and digits, "-", "E" and "e" pass; everything else is dropped.
void TForm1::EditNpIstKeyPress(QLineEdit *sender, QChar &key) {
    const QChar separator = decimalSeparator();
    const bool allowed = key == QChar(8) || key == QChar(',') || key == QChar('-') || key == QChar('.') ||
                         (key >= QChar('0') && key <= QChar('9')) || key == QChar('E') || key == QChar('e') ||
                         key == separator;
    if (!allowed) {
        key = QChar(0);
        return;
    }
    if (key == QChar(',') || key == QChar('.')) {
        const QString text = sender->text();
        if (text.contains(QChar('.')) || text.contains(QChar(','))) {
            key = QChar(0);
            return;
        }
        key = separator;
    }
}

void TForm1::installDecimalFilter(QLineEdit *edit) {
    edit->setProperty("decimalInput", true);
    edit->installEventFilter(this);
}

void TForm1::installDigitFilter(QLineEdit *edit) {
    edit->setProperty("digitInput", true);
    edit->installEventFilter(this);
}

bool TForm1::eventFilter(QObject *watched, QEvent *event) {
    auto *edit = qobject_cast<QLineEdit *>(watched);
    const bool decimal = edit != nullptr && edit->property("decimalInput").toBool();
    const bool digits = edit != nullptr && edit->property("digitInput").toBool();
    if (event->type() != QEvent::KeyPress || (!decimal && !digits)) {
        return QMainWindow::eventFilter(watched, event);
    }
    auto *keyEvent = static_cast<QKeyEvent *>(event);
    QChar key;
    if (keyEvent->key() == Qt::Key_Backspace) {
        key = QChar(8);
    } else if (keyEvent->text().size() == 1 && keyEvent->text().front().isPrint()) {
        key = keyEvent->text().front();
    } else {
        return false;  // navigation, shortcuts and the like are not typed characters
    }
    const QChar typed = key;
    if (decimal) {
        EditNpIstKeyPress(edit, key);
    } else {
        EditLeakKeyPress(key);
    }
    if (key == QChar(0)) {
        return true;
    }
    if (key != typed) {
        edit->insert(QString(key));
        return true;
    }
    return false;
}

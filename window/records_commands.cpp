// The window's gauge records: what its session tells goes into the records database in use (the simulated
// gauge's apart from real gauges'), and Configuration > Gauge history shows them.
#include <QComboBox>
#include <QDir>
#include <QLabel>

#include "configfile/ini_file.h"
#include "records/event_recorder.h"
#include "records/gauge_records.h"
#include "window/gauge_history_window.h"
#include "window/host.h"
#include "window/tform1.h"

namespace {

constexpr const char *kRecordsSection = "Records";
constexpr const char *kDatabaseKey = "Database";
constexpr int kRecordsLabelWidth = 170;  // of a window 437 wide, beside the status texts

}  // namespace

void TForm1::loadRecordsSetting(const IniFile &ini) {
    const QString named = QString::fromUtf8(ini.readString(kRecordsSection, kDatabaseKey, ""));
    const QString name = !named.isEmpty()                  ? named
                         : !env_.recordsDatabase.isEmpty() ? env_.recordsDatabase
                                                           : defaultRecordsPath();
    realRecords_.recorder.reset();  // before the records it writes to
    realRecords_.records.reset();
    QString problem;
    if (!env_.keepRecords) {
        recordsLocation_.reset();
        recordsRefused_ = QStringLiteral("they are switched off for this run");
        showRecordsInUse(0);
        return;
    }
    recordsLocation_ = parseRecordsLocation(name, problem);
    recordsRefused_ = recordsLocation_ ? QString() : problem;
    if (!recordsLocation_) {
        // Kept nowhere rather than somewhere the user did not choose; the name itself may hold a secret.
        tellOnce(QStringLiteral("The records database named in the settings file %1 cannot be used: %2\n\nNo "
                                "records of the gauges are kept until the settings file names one that can.")
                     .arg(QString::fromStdString(env_.settingsFile.string()), problem));
    }
    showRecordsInUse(0);
}

TForm1::Records *TForm1::recordsOf(bool simulated) {
    Records &r = simulated ? simulatedRecords_ : realRecords_;
    if (!env_.keepRecords) {
        return nullptr;
    }
    if (!r.records) {
        QString problem;
        const std::optional<RecordsLocation> location =
            simulated ? parseRecordsLocation(simulatedRecordsPath(), problem) : recordsLocation_;
        if (!location) {
            return nullptr;
        }
        r.records = std::make_unique<GaugeRecords>(*location, defaultSpoolPath());
        r.recorder = std::make_unique<EventRecorder>(*r.records, QStringLiteral("window"),
                                                     [this](const QString &text) { tellOnce(text); });
    }
    return &r;
}

void TForm1::recordEvent(const GaugeEvent &event) {
    if (Records *r = recordsOf(simulatedGaugeOn(PortNumber))) {
        r->recorder->record(event);
    }
}

void TForm1::holdEvent(GaugeEvent event) {
    if (Records *r = recordsOf(simulatedGaugeOn(PortNumber))) {
        r->recorder->hold(std::move(event));
    }
}

void TForm1::syncRecords() {
    Records *r = recordsOf(simulatedGaugeOn(ComboBoxComPort->currentIndex() + 1));
    if (!r) {
        return;
    }
    const GaugeRecords::SyncResult result = r->records->sync();
    if (!result.problem.isEmpty()) {
        tellOnce(QStringLiteral("The records kept on this PC could not be sent to %1: %2")
                     .arg(r->records->location().name, result.problem));
    }
}

std::optional<RecordsLocation> TForm1::recordsLocationOf(int port) {
    if (env_.keepRecords && port > 0 && simulatedGaugeOn(port)) {
        QString problem;
        return parseRecordsLocation(simulatedRecordsPath(), problem);
    }
    return recordsLocation_;
}

void TForm1::showRecordsInUse(int port) {
    const std::optional<RecordsLocation> location = recordsLocationOf(port);
    // The user's own folder as "~", so that what matters of a long path shows.
    const QString home = QDir::homePath() + QLatin1Char('/');
    const QString name = location && location->name.startsWith(home)
                             ? QStringLiteral("~/") + location->name.mid(home.size())
                         : location ? location->name
                                    : QString();
    const QString text = location ? QStringLiteral("Records: ") + name : QStringLiteral("Records: none kept");
    RecordsInUse->setText(RecordsInUse->fontMetrics().elidedText(text, Qt::ElideMiddle, kRecordsLabelWidth));
    RecordsInUse->setToolTip(location ? QStringLiteral("The gauge records are kept in %1").arg(location->name)
                                      : QStringLiteral("No gauge records are kept: %1").arg(recordsRefused_));
}

void TForm1::tellOnce(const QString &text) {
    if (!told_.contains(text)) {
        told_ << text;
        notices_ << text;
    }
}

void TForm1::recordsAfterCommand() {
    for (Records *r : {&realRecords_, &simulatedRecords_}) {
        if (r->recorder) {
            r->recorder->flush();
        }
    }
    for (const QString &text : std::exchange(notices_, {})) {
        env_.host->showMessage(text);
    }
    if (History && History->isVisible()) {
        History->refresh();  // what the command did
    }
}

void TForm1::GaugeHistoryClick() {
    if (!History) {
        History = new GaugeHistoryWindow(this);
        connect(History, &GaugeHistoryWindow::writeBackRequested, this,
                [this](const GaugeBackup &setup) { WriteBackSetup(setup); });
    }
    const bool simulated = simulatedGaugeOn(ComboBoxComPort->currentIndex() + 1);
    Records *r = recordsOf(simulated);
    History->setRecords(r ? r->records.get() : nullptr, r ? r->records->location().name : QString(), recordsRefused_);
    History->show();
    History->raise();
}

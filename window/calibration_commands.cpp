// Calibration > Calibrate...: the gauge read on the selected port against a reference (typed, or a reference gauge
// on another port), as found, adjusted and as left, recorded point by point in the gauge records; an open
// calibration of the gauge resumed or abandoned; Calibration > Reference standards....
//
// The reference standards are the lab's: they are kept in real gauges' records whatever port is selected. A
// calibration of the simulated gauge is kept apart in the simulated gauge's records, so the standard it uses is
// recorded there too, as it is in the lab's records (the same id and certificate): the calibration names it where it
// is kept, and the lab's records never hold a demonstration.
#include <QComboBox>
#include <QCoreApplication>
#include <QDate>
#include <QLabel>
#include <QProgressBar>
#include <algorithm>
#include <functional>
#include <memory>
#include <utility>

#include "buslink/bus_link.h"
#include "buslink/device_data_map.h"
#include "calibration/adjust_procedure.h"
#include "calibration/bench_pressure_setter.h"
#include "calibration/calibration_run.h"
#include "calibration/display_step.h"
#include "calibration/held_snapshot.h"
#include "calibration/pressure_sample.h"
#include "gauge/units_profile.h"
#include "ports/port_catalog.h"
#include "records/calibration_records.h"
#include "records/event_recorder.h"
#include "sim/built_in_bench.h"
#include "window/calibration_window.h"
#include "window/host.h"
#include "window/standards_window.h"
#include "window/tform1.h"

namespace {

std::optional<std::string> pathOf(PortCatalog &catalog, int port) {
    return port > 0 ? devicePathOf(catalog, port) : std::nullopt;
}

// The bench that sets the pressure of the gauge on the port: the program's simulated gauge on its moving bench.
LocalBench *benchOf(const FormEnvironment &env, int port) {
    const std::optional<std::string> path = pathOf(*env.portCatalog, port);
    return path && *path == kSimulatedGaugePath && env.simulatedBench != nullptr ? env.simulatedBench->bench()
                                                                                 : nullptr;
}

// "COM98" -> 98; 0 for a name of another form.
int comNumber(const QString &portName) {
    return portName.startsWith(QStringLiteral("COM")) ? portName.mid(3).toInt() : 0;
}

// Tells each pressure asked for before it is set: the dialog follows the run by it.
class AnnouncedSetter : public PressureSetter {
public:
    AnnouncedSetter(PressureSetter &setter, std::function<void(double)> announce)
        : setter_(setter), announce_(std::move(announce)) {}
    std::optional<std::int64_t> bringTo(double bar) override {
        announce_(bar);
        return setter_.bringTo(bar);
    }

private:
    PressureSetter &setter_;
    std::function<void(double)> announce_;
};

// The step of the value the gauge on the port shows: the simulated gauge's own, else as the gauge tells it (the
// coefficient 92 of a class that holds it, as the command line reads it); nullopt with the message to show when it
// cannot be read.
std::optional<double> displayStepOfGauge(const FormEnvironment &env, int port, GaugeSession &session,
                                         std::uint8_t deviceClass, QString &error) {
    if (benchOf(env, port) != nullptr) {
        return env.simulatedBench->gaugeOnBench()->errors().resolution;
    }
    const DisplayStep shown = readDisplayStep(session, deviceClass);
    if (shown.error) {
        error =
            QStringLiteral("The gauge's display step (coefficient 92) could not be read: %1. Nothing was calibrated.")
                .arg(shown.error->message);
        return std::nullopt;
    }
    return shown.bar;
}

// The gauge a new calibration is for, as the Read found it, and the day it begins.
struct GaugeToCalibrate {
    int deviceType = 0;
    double rangeMin = 0.0;
    double rangeMax = 0.0;
    QDate today;
};

// The setup of a new calibration as the setup page chose it, with the standard chosen from the lab's (its resolution
// is the gauge's, set apart); nullopt with the message to show when it cannot be begun. The reference standard chosen
// must serve (or be overridden with a reason): its uncertainty goes into every point; without one only the simulated
// reference, stated with its own, serves.
std::optional<CalibrationSetup> setupOfChoices(const CalibrationChoices &choices, PortCatalog &catalog,
                                               const std::vector<ListedStandard> &labStandards,
                                               const GaugeToCalibrate &gauge,
                                               std::optional<ReferenceStandard> &standard, QString &error) {
    if (choices.adjust && !unitsProfileOf(gauge.deviceType).adjustTab) {
        error = QStringLiteral("Device type %1 has no digital adjust: nothing was calibrated.").arg(gauge.deviceType);
        return std::nullopt;
    }
    CalibrationSetup setup;
    setup.channel = Channel::P1;
    setup.rangeMin = gauge.rangeMin;
    setup.rangeMax = gauge.rangeMax;
    setup.evaluation.permissibleError = {0.0, choices.permissibleErrorPercentOfSpan, 0.0};
    setup.evaluation.rule = choices.rule;
    setup.adjust = choices.adjust;
    setup.sequence = sequenceForRange(sequenceOf(choices.sequence), setup.rangeMin, setup.rangeMax);

    const std::optional<std::string> referencePath = pathOf(catalog, choices.referencePort);
    if (!choices.standardId.isEmpty()) {
        for (const ListedStandard &listed : labStandards) {
            if (listed.standard.id == choices.standardId) {
                standard = listed.standard;
            }
        }
        if (!standard) {
            error =
                QStringLiteral("The reference standard chosen is not in the lab's records: nothing was calibrated.");
            return std::nullopt;
        }
        const QStringList refusals = standardRefusals(*standard, gauge.today, setup.rangeMin, setup.rangeMax);
        if (!refusals.isEmpty() && choices.overrideReason.isEmpty()) {
            error = refusals.join(QLatin1Char(' ')) +
                    QStringLiteral(" Give a reason to use it anyway: nothing was calibrated.");
            return std::nullopt;
        }
        setup.evaluation.reference = {standard->expandedUncertainty, standard->k};
        setup.referenceRange = ReferenceRange{standard->rangeMin, standard->rangeMax};
    } else if (referencePath && *referencePath == kSimulatedReferencePath) {
        setup.evaluation.reference = {kSimulatedReferenceExpandedUncertainty, kSimulatedReferenceCoverageFactor};
    } else {
        error = QStringLiteral(
            "Choose the reference standard: its uncertainty goes into every point. Nothing was calibrated.");
        return std::nullopt;
    }
    return setup;
}

}  // namespace

void TForm1::CalibrateClick() {
    if (commandRunning()) {
        env_.host->showMessage(QStringLiteral("Stop live monitoring first: the calibration needs the port."));
        return;
    }
    const int port = ComboBoxComPort->currentIndex() + 1;
    if (!DeviceInfoRead || !lastReadIsIdentifiedGauge() || port != PortNumber ||
        !(PressureRangeMax > PressureRangeMin)) {
        env_.host->showMessage(
            QStringLiteral("Read the gauge first: a calibration is made for the gauge the Read found on the port."));
        return;
    }
    LocalBench *bench = benchOf(env_, port);
    CalibrationOffer offer;
    const std::optional<std::int32_t> serial = lastRead_->information.serialNumber;
    offer.gaugeText = QStringLiteral("%1, serial number %2 on COM%3")
                          .arg(LabelTyp->text(), serial ? QString::number(*serial) : QStringLiteral("unknown"))
                          .arg(port);
    offer.rangeMin = PressureRangeMin;
    offer.rangeMax = PressureRangeMax;
    // The step the pressure is shown in: the simulated gauge's own; a gauge that holds it is asked as the
    // calibration starts; the others show three decimals.
    if (bench != nullptr) {
        offer.resolution = env_.simulatedBench->gaugeOnBench()->errors().resolution;
    } else if (!holdsDisplayStep(DeviceClass)) {
        offer.resolution = kThreeDecimalsStep;
    }
    for (const PortEntry &entry : env_.portCatalog->ports()) {
        const int n = comNumber(entry.portName);
        if (n > 0 && n != port) {
            offer.referencePorts.emplace_back(n, QStringLiteral("%1 (%2)").arg(entry.portName, entry.deviceName));
            if (bench != nullptr && entry.path == kSimulatedReferencePath) {
                offer.defaultReferencePort = n;
            }
        }
    }
    offer.benchSetsPressure = bench != nullptr;
    offer.standards = labStandards(QDate::currentDate());
    if (const std::optional<RecordsLocation> location = recordsLocationOf(port); location && serial) {
        CalibrationRecords records(*location);
        QString problem;
        if (records.available(problem)) {
            offer.openCalibrations = records.openCalibrations(DeviceType, *serial, problem);
        }
    }
    if (Calibration == nullptr) {
        Calibration = new CalibrationWindow(*env_.host, this);
        connect(Calibration, &CalibrationWindow::startRequested, this, [this] { CalibrationStartClick(); });
        connect(Calibration, &CalibrationWindow::resumeRequested, this,
                [this](const QString &id) { CalibrationResumeClick(id); });
        connect(Calibration, &CalibrationWindow::abandonRequested, this,
                [this](const QString &id) { CalibrationAbandonClick(id); });
        connect(Calibration, &CalibrationWindow::issueCertificateRequested, this,
                [this](const QString &id) { CalibrationIssueClick(id); });
    }
    Calibration->offer(offer);
    Calibration->show();
    Calibration->raise();
    Calibration->activateWindow();
}

void TForm1::CalibrationStartClick() {
    QString error;
    const std::optional<CalibrationChoices> choices = Calibration->choices(error);
    if (!choices) {
        env_.host->showMessage(error);
        return;
    }
    calibrateOnPort(*choices, QString());
}

void TForm1::CalibrationResumeClick(const QString &calibrationId) {
    // Goes on as it began; only the reference is the setup page's.
    CalibrationChoices choices;
    choices.referencePort = Calibration->ReferenceBox->currentData().toInt();
    calibrateOnPort(choices, calibrationId);
}

void TForm1::CalibrationAbandonClick(const QString &calibrationId) {
    const std::optional<RecordsLocation> location = recordsLocationOf(PortNumber);
    if (!location) {
        return;
    }
    CalibrationRecords records(*location);
    QString problem;
    const std::optional<CalibrationRecord> recorded =
        records.available(problem) ? records.calibration(calibrationId, problem) : std::nullopt;
    if (!recorded) {
        env_.host->showMessage(problem);
        return;
    }
    // An adjust begun may have left the gauge changed: it gets back the factors it held before the calibration,
    // written, read back and recorded, before the calibration is given up.
    QString holds;
    if (const std::optional<AdjustRecord> &adjust = recorded->progress.adjust; adjust && adjust->before) {
        std::optional<WriteBackResult> back;
        {
            const HandlerScope scope(*this);
            BeginCommand();
            OpenPort();
            if (PortOpen && ReadDeviceInfo() && lastRead_ &&
                lastRead_->information.serialNumber == recorded->start.serialNumber &&
                DeviceType == recorded->start.deviceType) {
                back = writeBackBefore(session(), *adjust);
                ReadDeviceInfo();  // the pages show what the gauge holds now
            }
            ClosePort();
            ShowStatusReady();
            EndCommand();
        }
        if (!back || back->error) {
            env_.host->showMessage(
                QStringLiteral("The calibration %1 was not abandoned: its gauge on COM%2 did not get back the factors "
                               "it held before the calibration (%3)%4. Read the gauge the calibration is of, then "
                               "Abandon again.")
                    .arg(calibrationId)
                    .arg(PortNumber)
                    .arg(factorsText(*adjust->before),
                         back && back->error ? QStringLiteral(": ") + back->error->message : QString()));
            return;
        }
        holds = back->needed
                    ? QStringLiteral(
                          " The gauge holds %1 again, the factors it held before the calibration "
                          "(written back and read back).")
                          .arg(factorsText(*back->holds))
                    : QStringLiteral(" The gauge holds %1, as before the calibration.").arg(factorsText(*back->holds));
    }
    if (!records.abandonCalibration(calibrationId, problem)) {
        env_.host->showMessage(problem);
        return;
    }
    Calibration->dropOpenCalibration(calibrationId);
    if (!holds.isEmpty()) {
        env_.host->showMessage(QStringLiteral("Calibration abandoned, its %1 points kept.%2")
                                   .arg(pointsTaken(recorded->progress))
                                   .arg(holds));
    }
}

void TForm1::calibrateOnPort(const CalibrationChoices &choices, const QString &resumeId) {
    const HandlerScope scope(*this);
    BeginCommand();
    OpenPort();
    if (PortOpen && ReadDeviceInfo()) {
        runCalibrationOnPort(choices, resumeId);
    }
    ClosePort();
    ShowStatusReady();
    EndCommand();
    ProgressBar->setValue(0);
}

void TForm1::runCalibrationOnPort(const CalibrationChoices &choices, const QString &resumeId) {
    // Recorded in the database or not at all: a calibration that cannot be recorded is not begun.
    const QDate today = QDate::currentDate();
    const std::optional<RecordsLocation> location = recordsLocationOf(PortNumber);
    std::optional<CalibrationRecords> records;
    QString problem;
    if (location) {
        records.emplace(*location);
        if (!records->available(problem)) {
            env_.host->showMessage(problem + QStringLiteral(": nothing was calibrated."));
            return;
        }
    }
    const std::int32_t serial = lastRead_ ? lastRead_->information.serialNumber.value_or(0) : 0;

    CalibrationSetup setup;
    std::optional<CalibrationRecord> resumed;
    std::optional<ReferenceStandard> standard;  // of the lab's, for a new calibration
    QString writtenBack;  // what the gauge holds after the write-back before a resumed calibration went on
    if (!resumeId.isEmpty()) {
        // The setup and the standards are the record's.
        resumed = records ? records->calibration(resumeId, problem) : std::nullopt;
        if (!resumed || resumed->state != CalibrationState::Open || resumed->start.deviceType != DeviceType ||
            resumed->start.serialNumber != serial) {
            env_.host->showMessage(
                QStringLiteral("The calibration %1 is no open calibration of the gauge on COM%2: nothing was "
                               "calibrated.")
                    .arg(resumeId)
                    .arg(PortNumber));
            return;
        }
        setup = resumed->start.setup;
        if (!resumed->standards.empty()) {
            const ReferenceStandard &used = resumed->standards.front().standard;
            setup.referenceRange = ReferenceRange{used.rangeMin, used.rangeMax};
        }
        // The standards must serve on the day it goes on too, unless the calibration began with an override (it is
        // recorded); a new override is recorded only as a calibration begins.
        for (const UsedStandard &used : resumed->standards) {
            const QStringList refusals = standardRefusals(used.standard, today, setup.rangeMin, setup.rangeMax);
            if (!refusals.isEmpty() && !used.overridden) {
                env_.host->showMessage(refusals.join(QLatin1Char(' ')) +
                                       QStringLiteral(" The calibration %1 does not go on: an override is recorded "
                                                      "only as a calibration begins (Abandon gives it up).")
                                           .arg(resumeId));
                return;
            }
        }
    } else {
        QString error;
        std::optional<CalibrationSetup> chosen =
            setupOfChoices(choices, *env_.portCatalog, labStandards(today),
                           {DeviceType, PressureRangeMin, PressureRangeMax, today}, standard, error);
        if (!chosen) {
            env_.host->showMessage(error);
            return;
        }
        setup = *chosen;
        const std::optional<double> step = displayStepOfGauge(env_, PortNumber, session(), DeviceClass, error);
        if (!step) {
            env_.host->showMessage(error);
            return;
        }
        setup.stability.resolution = *step;
        setup.evaluation.resolution = *step;
        // Kept apart from the lab's records, the calibration names the standard where it is kept.
        if (standard && records && location != recordsLocationOf(0) && !records->keepStandardCopy(*standard, problem)) {
            env_.host->showMessage(problem + QStringLiteral(": nothing was calibrated."));
            return;
        }
    }
    // The reference: a gauge on a link of its own, in the same time as the gauge's, or typed by the operator.
    LocalBench *bench = benchOf(env_, PortNumber);
    std::vector<ReferenceStandard> standardsOfRun;
    if (resumed) {
        for (const UsedStandard &used : resumed->standards) {
            standardsOfRun.push_back(used.standard);
        }
    } else {
        for (const ListedStandard &listed : labStandards(today)) {
            if (!choices.standardId.isEmpty() && listed.standard.id == choices.standardId) {
                standardsOfRun.push_back(listed.standard);
            }
        }
    }
    std::optional<ReferenceInstrument> referenceRead;
    Clock &clock = env_.bus->clock();
    std::unique_ptr<BusLink> referenceLink;
    std::unique_ptr<GaugeSession> referenceSession;
    std::unique_ptr<ReferenceSource> reference;
    if (choices.referencePort > 0) {
        referenceLink = std::make_unique<BusLink>(
            clock, [catalog = env_.portCatalog](int port) { return devicePathOf(*catalog, port); },
            env_.bus->lineFactory());
        const std::optional<std::string> referencePath = devicePathOf(*env_.portCatalog, choices.referencePort);
        if (referencePath && *referencePath == kSimulatedReferencePath && bench == nullptr) {
            env_.host->showMessage(
                QStringLiteral("The simulated reference serves only the simulated gauge: nothing was calibrated."));
            return;
        }
        referenceSession = std::make_unique<GaugeSession>(*referenceLink);
        std::optional<GaugeError> serialError;
        const Identification identified = referenceSession->open(static_cast<std::int16_t>(choices.referencePort)) == 0
                                              ? referenceSession->identify()
                                              : Identification{};
        const std::optional<std::int32_t> referenceSerial =
            identified.ok() ? referenceSession->serialOnPort(serialError) : std::nullopt;
        if (!identified.ok() || !referenceSerial || !identified.identity.kind) {
            referenceSession->close();
            env_.host->showMessage(
                QStringLiteral("The reference gauge on COM%1 did not answer: nothing was calibrated.")
                    .arg(choices.referencePort));
            return;
        }
        const auto &bytes = identified.identity.bytes;
        referenceRead = ReferenceInstrument{identified.identity.kind->deviceType, *referenceSerial,
                                            std::array<std::uint8_t, 4>{bytes[0], bytes[1], bytes[2], bytes[3]}};
        // The instrument read must be the standard's, unless overridden with a reason (recorded as it starts). The
        // simulated reference, which serves only the simulated gauge, stands for any standard.
        for (const ReferenceStandard &used : bench != nullptr ? std::vector<ReferenceStandard>{} : standardsOfRun) {
            const QString mismatch = referenceInstrumentMismatch(used, *referenceRead);
            const bool overridden =
                resumed ? std::any_of(resumed->standards.begin(), resumed->standards.end(),
                                      [&](const UsedStandard &u) { return u.standard.id == used.id && u.overridden; })
                        : !choices.overrideReason.isEmpty();
            if (!mismatch.isEmpty() && !overridden) {
                referenceSession->close();
                env_.host->showMessage(mismatch + QStringLiteral(" Give a reason to use it anyway: nothing was "
                                                                 "calibrated."));
                return;
            }
        }
        reference = std::make_unique<ReferenceGauge>(*referenceSession, Channel::P1);
    }
    // A calibration goes on with the reference it began with: the instrument recorded is the one read.
    if (resumed && bench == nullptr) {
        if (const QString mismatch = resumedReferenceMismatch(resumed->start.referenceRead, referenceRead);
            !mismatch.isEmpty()) {
            if (referenceSession) {
                referenceSession->close();
            }
            env_.host->showMessage(mismatch + QStringLiteral(" The calibration %1 does not go on.").arg(resumeId));
            return;
        }
    }
    if (!reference) {
        reference = std::make_unique<TypedReference>(
            [this](const PointRequest &point, const StableReading &reading, const QString &refusal) {
                return Calibration->askReference(point, reading, refusal);
            });
    }
    std::unique_ptr<PressureSetter> setter;
    if (bench != nullptr) {
        setter = std::make_unique<BenchPressureSetter>(*bench, clock);
    } else {
        setter = std::make_unique<OperatorPressureSetter>(clock, [this](double bar) {
            return Calibration->askPressureSet(bar, [this] {
                const PressureSample sample = readPressureSample(session(), Channel::P1);
                if (!sample.error) {
                    Calibration->showLiveValue(sample.value);
                }
            });
        });
    }

    QString calibrationId;
    if (resumed) {
        calibrationId = resumed->id;
    } else if (records) {
        CalibrationStart start;
        start.deviceType = DeviceType;
        start.identity = lastIdentity_;
        start.serialNumber = serial;
        start.setup = setup;
        start.user = EventRecorder::userName();
        start.host = EventRecorder::hostName();
        start.face = QStringLiteral("window");
        start.ambient = choices.ambient;
        // The simulated reference standing in for a standard of the records is not that standard's instrument.
        start.referenceRead = bench != nullptr && !standardsOfRun.empty() ? std::nullopt : referenceRead;
        start.before = readHeldSnapshot(session(), DeviceType).snapshot;
        if (!choices.standardId.isEmpty()) {
            start.standards.push_back({choices.standardId, choices.overrideReason});
        }
        const std::optional<QString> started = records->startCalibration(start, problem);
        if (!started) {
            if (referenceSession) {
                referenceSession->close();
            }
            env_.host->showMessage(problem + QStringLiteral(": nothing was calibrated."));
            return;
        }
        calibrationId = *started;
    }

    QString recordsProblem;
    CalibrationHooks hooks;
    hooks.progress = [&](const CalibrationProgress &progress) {
        Calibration->showProgress(progress);
        // A point the records could not keep is tried again with the next one: keepProgress adds what is missing.
        if (records) {
            recordsProblem = records->keepProgress(calibrationId, progress, problem) ? QString() : problem;
        }
    };
    hooks.stopRequested = [this] { return Calibration->stopRequested(); };
    hooks.takeBackRequested = [this] { return Calibration->takeBackRequested(); };
    hooks.live = [this](const LiveSample &sample) {
        Calibration->showLive(sample);
        // Between samples the dialog takes input (Cancel); the main window waits, as the dialog is modal to it.
        QCoreApplication::processEvents();
    };
    if (resumed && !offerWriteBackBefore(*resumed, writtenBack)) {
        if (referenceSession) {
            referenceSession->close();
        }
        return;
    }
    const CalibrationProgress resumeFrom = resumed ? resumed->progress : CalibrationProgress{};
    Calibration->beginRun(setup, bench != nullptr, records.has_value());
    Calibration->showProgress(resumeFrom);
    setStatusText(QStringLiteral("Calibrating on COM%1 ...").arg(PortNumber));
    AnnouncedSetter announced(*setter, [this](double bar) { Calibration->showRequest(bar); });
    const CalibrationOutcome outcome = runCalibration(session(), announced, *reference, setup, hooks, resumeFrom);
    if (referenceSession) {
        referenceSession->close();
    }

    const std::size_t taken = pointsTaken(outcome.progress);
    QString recordText;
    QString closedId;  // recorded closed: its certificate can be issued
    if (!records) {
        recordText = QStringLiteral("Not recorded: no gauge records are kept (%1).").arg(recordsRefused_);
    } else if (outcome.end != RunEnd::Finished && !recordsProblem.isEmpty() &&
               !records->keepProgress(calibrationId, outcome.progress, problem)) {
        recordText = QStringLiteral("The records could not keep every point of the calibration %1: %2")
                         .arg(calibrationId, problem);
    } else if (outcome.end != RunEnd::Finished) {
        recordText = QStringLiteral(
                         "The %1 points taken are kept in the open calibration %2: Resume goes on from them "
                         "(Calibration > Calibrate... with this gauge).")
                         .arg(taken)
                         .arg(calibrationId);
    } else if (records->closeCalibration(calibrationId, outcome, readHeldSnapshot(session(), DeviceType).snapshot,
                                         problem)) {
        recordText = QStringLiteral("Recorded as the calibration %1.").arg(calibrationId);
        closedId = calibrationId;
    } else {
        recordText = problem;
    }
    if (outcome.progress.adjust) {
        ReadDeviceInfo();  // the pages show the factors the gauge holds now, adjusted or written back
    }
    Calibration->finishRun(outcome, writtenBack.isEmpty() ? recordText : writtenBack + QLatin1Char(' ') + recordText,
                           closedId);
}

bool TForm1::offerWriteBackBefore(const CalibrationRecord &resumed, QString &writtenBack) {
    const std::optional<AdjustRecord> &adjust = resumed.progress.adjust;
    if (!adjust || !adjust->before) {
        return true;
    }
    std::optional<GaugeError> error;
    const std::optional<AdjustFactors> held = readHeldFactors(session(), error);
    if (!held) {
        env_.host->showMessage(QStringLiteral("The factors the gauge on COM%1 holds could not be read (%2): nothing "
                                              "was calibrated.")
                                   .arg(PortNumber)
                                   .arg(error->message));
        return false;
    }
    // Those its adjust wrote, or those it held before: the run itself goes on from them.
    if ((adjust->after && sameFactors(*held, *adjust->after)) || sameFactors(*held, *adjust->before)) {
        return true;
    }
    if (!env_.host->askQuestion(
            QStringLiteral("The gauge holds %1: neither the factors it held before the calibration (%2) nor those "
                           "its adjust wrote. Give it back the factors it held before and go on? The adjust is made "
                           "again.")
                .arg(factorsText(*held), factorsText(*adjust->before)))) {
        return false;
    }
    const WriteBackResult back = writeBackBefore(session(), *adjust);
    if (back.error) {
        env_.host->showMessage(
            QStringLiteral("The gauge on COM%1 did not get back the factors it held before the calibration (%2): "
                           "%3 Nothing was calibrated; it may hold %4.")
                .arg(PortNumber)
                .arg(factorsText(*adjust->before), back.error->message,
                     back.holds ? factorsText(*back.holds) : QStringLiteral("anything")));
        ReadDeviceInfo();  // the pages show what it holds
        return false;
    }
    writtenBack = QStringLiteral(
                      "Before it went on the gauge got back %1, the factors it held before the calibration "
                      "(written back and read back), and the adjust was made again.")
                      .arg(factorsText(*back.holds));
    return true;
}

void TForm1::StandardsClick() {
    if (Standards == nullptr) {
        Standards = new StandardsWindow(this);
    }
    // The lab's, whatever port is selected.
    Standards->showRecords(recordsLocationOf(0), recordsRefused_);
    Standards->show();
    Standards->raise();
    Standards->activateWindow();
}

std::vector<ListedStandard> TForm1::labStandards(const QDate &on) {
    const std::optional<RecordsLocation> location = recordsLocationOf(0);
    if (!location) {
        return {};
    }
    CalibrationRecords records(*location);
    QString problem;
    return records.available(problem) ? records.standards(on, problem) : std::vector<ListedStandard>{};
}

#include "cli/cli_run.h"

#include <fcntl.h>
#include <unistd.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QThread>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>

#include "cli/backups_command.h"
#include "cli/check_command.h"
#include "cli/due_command.h"
#include "cli/exit_status.h"
#include "cli/gauge_job.h"
#include "cli/lab_command.h"
#include "cli/output_files.h"
#include "cli/records_choice.h"
#include "cli/records_commands.h"
#include "cli/standards_command.h"
#include "configfile/ini_file.h"
#include "gauge/gauge_backup.h"
#include "gauge/leak_stop_time.h"
#include "gauge/number_format.h"
#include "gauge/tarn_configuration.h"
#include "gauge/units_form.h"
#include "gauge/units_profile.h"
#include "gauge/user_char_sets.h"
#include "ports/linux_port_catalog.h"
#include "ports/port_kind.h"
#include "sim/built_in_bench.h"

namespace {

std::int64_t steadyMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

int usageError(CliOutput &out, const UsageError &e) {
    out.message(QStringLiteral("presvik-cli: ") + e.message);
    out.message(e.command.isEmpty() ? QStringLiteral("Try presvik-cli --help.")
                                    : QStringLiteral("Try presvik-cli %1 --help.").arg(e.command));
    return ExitStatus::Usage;
}

int listPorts(const CliOptions &options, CliOutput &out, const std::filesystem::path &settingsFile) {
    LinuxPortCatalog catalog(settingsFile);
    struct Row {
        int number;
        QString kind;
        QString path;
    };
    std::vector<Row> rows;
    for (const PortEntry &p : catalog.ports()) {
        bool ok = false;
        const int number = p.portName.mid(3).toInt(&ok);
        if (ok) {
            rows.push_back({number, portKindText(portKindOf(p.deviceName)).remove(QStringLiteral(" : ")),
                            QString::fromStdString(p.path)});
        }
    }
    std::sort(rows.begin(), rows.end(), [](const Row &a, const Row &b) { return a.number < b.number; });
    if (options.json) {
        QJsonArray list;
        for (const Row &r : rows) {
            list.append(QJsonObject{{"com", r.number}, {"kind", r.kind}, {"device", r.path}});
        }
        out.document(QJsonDocument(QJsonObject{{"ports", list}}).toJson());
        return ExitStatus::Done;
    }
    for (const Row &r : rows) {
        // Columns that line up from COM1 to COM99.
        out.line(
            QString(),
            QStringLiteral("%1  %2  %3").arg(QStringLiteral("COM%1").arg(r.number), -5).arg(r.kind, -26).arg(r.path));
    }
    return ExitStatus::Done;
}

// Why a file cannot be read, in the system's words ("No such file or directory", "Permission denied").
QString whyUnreadable(const QString &file) {
    const int fd = ::open(QFile::encodeName(file).constData(), O_RDONLY | O_CLOEXEC);
    int error = errno;
    if (fd >= 0) {
        char byte = 0;
        error = ::read(fd, &byte, 1) < 0 ? errno : EIO;  // read fails on a folder
        ::close(fd);
    }
    return QString::fromLocal8Bit(std::strerror(error));
}

// A number of the command line: with the locale's separator, or a point, or a comma.
std::optional<float> commandLineNumber(const QString &text) {
    return parseStoredSingle(text.trimmed());
}

// Checks every input of the command before any port is opened; 0 or the exit status with its message said.
int checkInput(const CliOptions &o, CliOutput &out, CheckedInput &input) {
    const auto refuse = [&](const QString &text) {
        out.message(QStringLiteral("presvik-cli: ") + text);
        return ExitStatus::InputRefused;
    };
    if (o.command == QStringLiteral("write-config")) {
        const QString file = o.arguments.front();
        const std::optional<IniFile> ini = IniFile::load(file.toStdString());
        if (!ini) {
            return refuse(
                QStringLiteral("Cannot read the file %1: %2. Nothing was written.").arg(file, whyUnreadable(file)));
        }
        if (const std::optional<QString> problem = tarnConfigurationProblem(*ini)) {
            return refuse(QStringLiteral("%1 is no configuration file: %2. Nothing was written.").arg(file, *problem));
        }
        const TarnConfiguration c = readTarnConfiguration(*ini);
        // Opened as the window opens a file after a Read of a gauge of the file's device type, and written as
        // its Write takes the page.
        const int type = c.deviceType;
        const CharAlphabet &alphabet = alphabetOf(type);
        UnitsForm form;
        prepareReading(form, type);
        showTarnConfiguration(form, c, alphabet.bytes, alphabet.count);
        QString error;
        const std::optional<UnitConfigurationWrite> w = configurationToWrite(form, type, alphabet.bytes, error);
        if (!w) {
            return refuse(QStringLiteral("%1: %2. Nothing was written.").arg(file, error));
        }
        input.configurationType = type;
        input.configuration = *w;
        // A backup also holds the display configuration exactly as the gauge held it, which a configuration
        // file cannot always keep (a blank inside a label, the second "not in use" pattern, bytes the page
        // does not show): those bytes go back, to the gauge the backup was made of, unless its configuration
        // section was edited since: then the file is written as it reads.
        QString notABackup;
        if (const std::optional<GaugeBackup> backup = backupOf(*ini, notABackup);
            backup && backup->deviceType == type && backup->displayIsHeld) {
            GaugeMemory display = changedPart(backup->held, BackupItem::Display, type);
            if (!display.empty()) {
                input.heldDisplay = std::move(display);
                input.heldSerialNumber = backup->serialNumber;
                input.heldGauge = backup->gaugeText();
            }
        }
    } else if (o.command == QStringLiteral("leak-stop")) {
        // The fields of the Leak page: at most two, three and two digits, nothing else.
        static const QRegularExpression kTime(QStringLiteral("^([0-9]{1,2}):([0-9]{1,3}):([0-9]{1,2})$"));
        const QRegularExpressionMatch m = kTime.match(o.arguments.front());
        if (!m.hasMatch()) {
            return refuse(leakStopTimeNotWholeNumbers());
        }
        input.leakHours = m.captured(1).toInt();
        input.leakMinutes = m.captured(2).toInt();
        input.leakSeconds = m.captured(3).toInt();
        if (input.leakMinutes > 59 || input.leakSeconds > 59) {
            return refuse(
                QStringLiteral("%1: minutes and seconds go up to 59. Nothing was written.").arg(o.arguments.front()));
        }
    } else if (o.command == QStringLiteral("calibrate") && !o.referenceFile.isEmpty()) {
        QFile file(o.referenceFile);
        if (!file.open(QIODevice::ReadOnly)) {
            return refuse(QStringLiteral("Cannot read the file %1: %2. Nothing was calibrated.")
                              .arg(o.referenceFile, whyUnreadable(o.referenceFile)));
        }
        QString problem;
        const std::optional<std::vector<double>> values =
            referenceValuesOfText(QString::fromUtf8(file.readAll()), problem);
        if (!values) {
            return refuse(QStringLiteral("%1: %2 Nothing was calibrated.").arg(o.referenceFile, problem));
        }
        input.referenceValues = *values;
    } else if (o.command == QStringLiteral("adjust") && !o.factory) {
        const std::pair<const std::optional<QString> *, AdjustValue> fields[] = {
            {&o.fsActual, AdjustValue::FsActual},
            {&o.zeroActual, AdjustValue::ZeroActual},
            {&o.fsTarget, AdjustValue::FsTarget},
            {&o.zeroTarget, AdjustValue::ZeroTarget}};
        float values[4] = {};
        for (std::size_t i = 0; i < 4; ++i) {
            const std::optional<float> v = commandLineNumber(**fields[i].first);
            if (!v) {
                return refuse(adjustValueNotANumber(fields[i].second, **fields[i].first));
            }
            values[i] = *v;
        }
        QString error;
        input.adjust = computeAdjustFactors(values[0], values[1], values[2], values[3], error);
        if (!input.adjust) {
            return refuse(error);
        }
        // The gain needs no gauge to be judged; the zero is judged against the range of each gauge.
        if (const QStringList doubts = doubtfulAdjustFactors(*input.adjust, std::nullopt, std::nullopt);
            !doubts.isEmpty() && !o.force) {
            return refuse(joinedDoubts(doubts) + QStringLiteral(": nothing was written (--force writes it anyway)"));
        }
    }
    return ExitStatus::Done;
}

}  // namespace

int runCli(const QStringList &arguments, CliOutput &out, const StopSignal &stop,
           const std::filesystem::path &defaultSettingsFile, const CertificateCommand &certificate) {
    const ParsedCommandLine parsed = parseCommandLine(arguments);
    if (const auto *help = std::get_if<HelpRequest>(&parsed)) {
        out.document(helpText(help->command).toUtf8());
        return ExitStatus::Done;
    }
    if (const auto *error = std::get_if<UsageError>(&parsed)) {
        return usageError(out, *error);
    }
    const CliOptions &options = std::get<CliOptions>(parsed);
    const std::filesystem::path settingsFile =
        options.settings.isEmpty() ? defaultSettingsFile : std::filesystem::path(options.settings.toStdString());
    if (options.command == QStringLiteral("ports")) {
        return listPorts(options, out, settingsFile);
    }
    if (options.command == QStringLiteral("backups")) {
        return listBackupsCommand(options, out);
    }
    if (options.command == QStringLiteral("check")) {
        return runCheck(options, out, stop, settingsFile);
    }
    // A calibration given up on the records alone, or with its gauge named, which gets back its factors first.
    const bool abandoning = options.command == QStringLiteral("calibrate") && !options.abandon.isEmpty() &&
                            options.ports.empty() && options.device.isEmpty();
    if (options.command == QStringLiteral("gauges") || options.command == QStringLiteral("history") ||
        options.command == QStringLiteral("records") || options.command == QStringLiteral("standards") ||
        options.command == QStringLiteral("certificate") || options.command == QStringLiteral("lab") || abandoning) {
        QString problem;
        const std::optional<RecordsLocation> location =
            recordsLocationOf(options, settingsFile, options.simType.has_value(), problem);
        if (!location) {
            return usageError(out, {problem, options.command});
        }
        if (abandoning) {
            return abandonCalibrationCommand(options, *location, out);
        }
        if (options.command == QStringLiteral("standards")) {
            return standardsCommand(options, *location, out);
        }
        if (options.command == QStringLiteral("lab")) {
            return labCommand(options, *location, out);
        }
        if (options.command == QStringLiteral("certificate")) {
            if (!certificate) {
                out.message(QStringLiteral("presvik-cli: this program was built without certificates"));
                return ExitStatus::Usage;
            }
            return certificate(options, *location, settingsFile, out);
        }
        if (options.command == QStringLiteral("gauges") && options.dueWithinDays) {
            return dueGaugesCommand(options, *location, out);
        }
        if (options.command == QStringLiteral("gauges") && options.intervalMonths) {
            return calibrationIntervalCommand(options, *location, out);
        }
        return recordsCommand(options, *location, out);
    }
    const std::vector<GaugeTarget> targets = resolveTargets(options, settingsFile);
    const bool several = targets.size() > 1;
    for (const QString &file : {options.outputFile, options.csvFile}) {
        if (several && !file.isEmpty() && !file.contains(QStringLiteral("{port}"))) {
            return usageError(
                out, {QStringLiteral("with several ports, put {port} into the name of %1").arg(file), options.command});
        }
    }
    // Where the events of the real gauges and of the simulated gauge are recorded.
    std::optional<RecordsLocation> realRecords;
    std::optional<RecordsLocation> simulatedRecords;
    for (const GaugeTarget &t : targets) {
        std::optional<RecordsLocation> &location = t.simulatedType ? simulatedRecords : realRecords;
        if (!options.noRecords && !location) {
            QString problem;
            location = recordsLocationOf(options, settingsFile, t.simulatedType.has_value(), problem);
            if (!location) {
                return usageError(out, {problem, options.command});
            }
        }
    }
    CheckedInput input;
    if (const int status = checkInput(options, out, input)) {
        return status;
    }
    if (options.referencePort) {
        // The reference gauge's port, numbered as the gauge's.
        CliOptions reference;
        reference.ports = {*options.referencePort};
        input.referenceGauge = resolveTargets(reference, settingsFile).front();
    }
    if (const std::optional<QString> problem = outputFileProblem(options, targets)) {
        out.message(QStringLiteral("presvik-cli: ") + *problem);
        return ExitStatus::InputRefused;
    }

    if (realRecords) {
        sendSpooledRecords(*realRecords, out);
    }
    if (simulatedRecords && simulatedRecords != realRecords) {
        sendSpooledRecords(*simulatedRecords, out);
    }

    // Events that cannot be recorded where they belong are kept on this PC, or at worst not kept at all: each said
    // once (told apart by what comes before the colon), whichever gauge's they are.
    std::mutex toldMutex;
    QStringList toldKinds;
    const auto told = [&out, &toldMutex, &toldKinds](const QString &text) {
        const std::lock_guard lock(toldMutex);
        if (const QString kind = text.section(QLatin1Char(':'), 0, 0); !toldKinds.contains(kind)) {
            toldKinds << kind;
            out.message(QStringLiteral("presvik-cli: ") + text);
        }
    };
    out.setLabelled(several);
    // The simulated gauge and its reference stand on one bench, whichever ports of the run reach them; its time
    // is the steady clock every job's clock reads.
    std::optional<BuiltInBench> simulated;
    for (const GaugeTarget &t : targets) {
        if (t.simulatedType && !simulated) {
            simulated.emplace(*t.simulatedType, steadyMs, benchModeFromEnvironment());
        }
    }
    std::vector<GaugeJob> jobs;
    jobs.reserve(targets.size());
    for (const GaugeTarget &t : targets) {
        jobs.emplace_back(options, input, t, out, stop,
                          JobRecords{t.simulatedType ? simulatedRecords : realRecords, told},
                          simulated ? &*simulated : nullptr);
    }
    std::vector<int> statuses(jobs.size(), ExitStatus::Done);
    if (several) {
        // Qt threads, because the serial backend's notifiers need them.
        std::vector<std::unique_ptr<QThread>> threads;
        for (std::size_t i = 0; i < jobs.size(); ++i) {
            threads.emplace_back(QThread::create([&jobs, &statuses, i] { statuses[i] = jobs[i].run(); }));
            threads.back()->start();
        }
        for (const std::unique_ptr<QThread> &t : threads) {
            t->wait();
        }
    } else {
        statuses[0] = jobs[0].run();
    }

    const bool document = options.json && options.command != QStringLiteral("monitor");
    if (document && options.command == QStringLiteral("calibrate")) {
        // One gauge, one calibration: its document as it is, once the calibration began.
        if (!jobs[0].json().isEmpty()) {
            out.document(QJsonDocument(jobs[0].json()).toJson());
        }
    } else if (document) {
        QJsonArray gauges;
        for (std::size_t i = 0; i < jobs.size(); ++i) {
            QJsonObject j = jobs[i].json();
            j.insert(QStringLiteral("gauge"), targets[i].label);
            j.insert(QStringLiteral("status"), statuses[i]);
            gauges.append(j);
        }
        out.document(QJsonDocument(QJsonObject{{"gauges", gauges}}).toJson());
    }
    return *std::max_element(statuses.begin(), statuses.end());
}

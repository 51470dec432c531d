#pragma once

#include <QJsonObject>
#include <functional>
#include <optional>

#include "buslink/stop_signal.h"
#include "calibration/calibration_run.h"
#include "calibration/reference_standard.h"
#include "cli/cli_options.h"
#include "cli/cli_output.h"
#include "cli/gauge_target.h"
#include "gauge/adjust_factors.h"
#include "gauge/gauge_session.h"
#include "records/records_location.h"

class BuiltInBench;
class CalibrationRecords;
class EventRecorder;
class TerminalLines;
struct CalibrationRecord;
struct CalibrationReference;
class VirtualClock;

// The inputs of a command, checked before any port is opened; the same for every gauge of the run.
struct CheckedInput {
    // write-config: the file's device type and what the Write sends.
    int configurationType = 0;
    UnitConfigurationWrite configuration;
    // write-config of a backup: its display configuration exactly as the gauge held it, and whose it was.
    std::optional<GaugeMemory> heldDisplay;
    std::optional<std::int32_t> heldSerialNumber;
    QString heldGauge;  // "SIKT (Leak), serial number 4711"
    // leak-stop: the fields of hours, minutes and seconds.
    int leakHours = 0;
    int leakMinutes = 0;
    int leakSeconds = 0;
    // adjust
    std::optional<AdjustFactors> adjust;
    // calibrate: the values of --reference-file, one per point, or the reference gauge of --reference-port
    std::vector<double> referenceValues;
    std::optional<GaugeTarget> referenceGauge;
};

// The reference values of a file: one value in bar per line, in the order of the points; blank lines and lines
// beginning with '#' do not count. nullopt with what is wrong, naming the line, when a line is no such value or
// no line is.
std::optional<std::vector<double>> referenceValuesOfText(const QString &text, QString &problem);

// What a calibration that cannot be recorded says: it is not begun.
inline const QString kNothingCalibratedWithoutRecords =
    QStringLiteral(": nothing was calibrated (--no-records calibrates without records)");

// Where a job records what it does to its gauge (nullopt: --no-records), and how the run tells, once, that
// records are kept on this PC.
struct JobRecords {
    std::optional<RecordsLocation> location;
    std::function<void(const QString &)> told;
};

// One command on one gauge, in the calling thread, with a link of its own. Answers the exit status.
class BuiltInBench;

class GaugeJob {
public:
    // simulated: the program's simulated gauges, which a target with a simulated type talks to.
    GaugeJob(const CliOptions &options, const CheckedInput &input, const GaugeTarget &target, CliOutput &output,
             const StopSignal &stop, JobRecords records, BuiltInBench *simulated)
        : options_(options),
          input_(input),
          target_(target),
          out_(output),
          stop_(stop),
          records_(std::move(records)),
          simulated_(simulated) {}

    int run();
    // The gauge's part of a JSON document (info, write-config --dry-run).
    const QJsonObject &json() const { return json_; }

private:
    int runCommand();
    // Identification and the device information, as the window's Read begins; 0 or an exit status.
    int readDeviceInfo();
    int identifyOnly();
    int fail(int status, const QString &text);
    // A procedure's failure; a change stopped for want of a backup is refused input.
    int failWith(int status, const GaugeError &error);
    // Keeps the backup before a change; false (with the reason kept) when it cannot.
    bool keepBackup(BackupKeeper &keeper, const PendingChange &pending);
    // A line of text on stdout; with --json the document says it instead.
    void print(const QString &text) {
        if (!options_.json) {
            out_.line(target_.label, text);
        }
    }

    int info();
    int readConfig();
    int writeConfig();
    int monitor();
    int leakStop();
    int adjust();
    // calibrate, in parts: the set-up of a new calibration or of one that goes on, the reference, and how it ends.
    int calibrate();
    int newCalibrationSetup(CalibrationRecords *records, bool onBench, CalibrationSetup &setup,
                            std::optional<ReferenceStandard> &standard);
    int resumedCalibration(CalibrationRecords &records, std::optional<CalibrationRecord> &resumed,
                           CalibrationSetup &setup);
    int checkReferenceFile(const CalibrationSetup &setup);
    // Refused input when the recorded calibration is of another gauge than the one on the port, saying `outcome`.
    int refuseAnotherGauges(const CalibrationRecord &calibration, const QString &outcome);
    int chooseReference(CalibrationReference &reference, bool onBench, TerminalLines &terminal);
    int calibrationUnfinished(const CalibrationOutcome &outcome, const QString &calibrationId,
                              std::size_t recordedPoints, bool inputEnded);
    int calibrationFinished(const CalibrationSetup &setup, const CalibrationOutcome &outcome,
                            CalibrationRecords *records, const QString &calibrationId);
    // What the gauge holds as the changes record it (the display configuration kept as last read).
    std::optional<GaugeSnapshot> heldSnapshotNow();
    int abandonCalibration();
    // The factors the gauge held before a calibration, written back where it holds others: what it holds now, as a
    // clause (empty when the calibration never read them); nullopt with `status` set when that failed.
    std::optional<QString> writeBackBeforeCalibration(const CalibrationProgress &progress, int &status);
    // Before a resumed calibration goes on, once all else is checked: a gauge left with other factors than before
    // it and than its adjust wrote gets back those it held before, said on a line.
    int writeBackBeforeResume(const CalibrationRecord &resumed);

    const CliOptions &options_;
    const CheckedInput &input_;
    const GaugeTarget &target_;
    CliOutput &out_;
    const StopSignal &stop_;
    JobRecords records_;
    BuiltInBench *simulated_;
    GaugeSession *session_ = nullptr;
    EventRecorder *recorder_ = nullptr;  // while the job runs and records
    // The simulator's time while a calibration runs on the built-in simulated gauge (nullptr otherwise); simulated_
    // is then that calibration's own bench.
    VirtualClock *simulatedTime_ = nullptr;
    Identification identification_;
    int deviceType_ = 0;
    DeviceInformation info_;
    std::optional<UnitConfigurationReading> units_;  // the display configuration as last read
    QString noBackupReason_;
    QJsonObject json_;
    bool interrupted_ = false;  // an exchange was refused because the command was asked to stop
};

// A 32-bit real as the JSON number of its shortest text, so that 1.2345 is not shown as 1.2345000505447388.
QJsonValue jsonReal(float value);

// A file name with "{port}" replaced by the gauge's COM number, or by the last part of its device path (its label
// for the simulated gauge) with every character but letters, digits, '-', '_' and '.' turned into '_'.
QString perGaugeFileName(const QString &pattern, const GaugeTarget &target);

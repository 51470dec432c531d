#pragma once

#include <QDate>
#include <QString>
#include <QStringList>
#include <optional>
#include <variant>
#include <vector>

// What a command line asks for: the command, its gauges and its options.
struct CliOptions {
    QString command;
    std::vector<int> ports;      // --port: COM numbers
    QString device;              // --device: a device path
    std::optional<int> simType;  // --sim: the built-in simulated gauge of this device type
    QString settings;            // --settings
    bool bluetooth = false;
    bool json = false;
    bool trace = false;
    QString backupFolder;               // --backups; empty: the user's data folder
    bool noBackup = false;              // --no-backup: change a gauge without keeping what it held
    bool toAnotherGauge = false;        // --to-another-gauge: write a backup to a gauge it was not made of
    QStringList arguments;              // the command's own arguments (a file, a time)
    QString outputFile;                 // read-config -o
    bool dryRun = false;                // write-config
    std::optional<long long> count;     // monitor
    std::optional<double> duration;     // monitor, seconds
    QString csvFile;                    // monitor
    bool factory = false;               // adjust
    std::optional<QString> zeroActual;  // adjust: the four values of a two-point adjustment
    std::optional<QString> fsActual;
    std::optional<QString> zeroTarget;
    std::optional<QString> fsTarget;
    bool force = false;  // adjust: write factors that look mistaken
    // --records: the records database; empty: the settings file's, else the default
    QString records;
    // --no-records: keep no record of what is done to the gauges
    bool noRecords = false;
    // calibrate: the sequence by its name (A, B, C, quick; empty: chosen from the permissible error), whether to
    // adjust between as found and as left, the gauge's maximum permissible error in % of its span, and the decision
    // rule (a guard band of U instead of simple acceptance)
    QString sequence;
    bool calibrationAdjust = false;
    std::optional<double> mpePercentOfSpan;
    bool guardBand = false;
    // calibrate: the reference (a gauge of this family on another port, or a file of values; neither: typed by the
    // operator), the reference standard by its id with the reason to use it where it is refused, the ambient
    // conditions entered, and an open calibration to go on with or to give up
    std::optional<int> referencePort;
    QString referenceFile;
    QString standard;
    QString overrideReason;
    std::optional<double> ambientTemperature;  // °C
    std::optional<double> ambientHumidity;     // % relative humidity
    std::optional<double> ambientPressure;     // bar
    QString resume;
    QString abandon;
    // standards add: the reference standard as its certificate states it
    QString standardMaker;
    QString standardModel;
    QString standardSerial;
    std::optional<double> standardRangeMin;  // bar
    std::optional<double> standardRangeMax;
    std::optional<double> standardUncertainty;  // U, bar
    std::optional<double> standardK;
    QString standardCertificate;
    QDate standardDue;
    // gauges: those due for calibration within this many days or overdue (--due DAYS); a gauge's calibration
    // interval set (--interval MONTHS, 0 clears it) with the gauge by its serial number and, where the serial
    // number is not enough, its device type (--device-type). standards add: --device-type is the standard's, when
    // it is a reference gauge of this family.
    std::optional<int> dueWithinDays;
    std::optional<int> intervalMonths;
    std::optional<int> deviceType;
    // certificate: the files to export to, what the certificate states of the order, a revision's reason, an
    // approval by the user running it, and the file to write a draft to
    QString dccFile;
    QString customerName;
    QString customerAddress;
    QString condition;
    QDate received;
    QString reviseReason;
    bool approve = false;
    QString draftFile;
    // lab add-person: the person's full name and role (bench, approver, admin)
    QString personName;
    QString personRole;

    bool operator==(const CliOptions &) const = default;
};

struct HelpRequest {
    QString command;  // empty: the program's help
};
struct UsageError {
    QString message;
    QString command;
};
using ParsedCommandLine = std::variant<CliOptions, HelpRequest, UsageError>;

// arguments without the program name: COMMAND [OPTIONS], or options first. An option's value is the next
// argument or joined to it by '=' (--count=3). A mistyped command or option is answered with the closest one.
ParsedCommandLine parseCommandLine(const QStringList &arguments);

// "3,4,7-9" as 3, 4, 7, 8, 9 in that order without repeats; nullopt for anything that is no list of COM numbers
// 1 to 99.
std::optional<std::vector<int>> parsePortList(const QString &text);

// The help of the program, or of one command.
QString helpText(const QString &command);

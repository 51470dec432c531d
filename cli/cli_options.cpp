/*
 * Turns the words of a command line into one of three results: a help request, a usage error with
 * its message, or a filled CliOptions. A table of option rules drives the parsing: each rule names
 * an option, the commands that take it and a setter, which judges the value by itself and stores
 * it. Rules that span several options are checked only after the whole line is read, first those
 * on the gauge, then those of the command. Functions that look for trouble answer with a message,
 * where an empty string means all is well, and the first message found ends the parse. Nothing
 * here opens a port or reads a file; the text is only checked and sorted.
 */
#include "cli/cli_options.h"

#include <QFileInfo>
#include <QSet>
#include <algorithm>
#include <cmath>
#include <vector>

#include "calibration/calibration_sequence.h"

namespace {

// A word not listed here is refused as unknown. The same list supplies the "did you mean"
// suggestions and the error for a missing command, so its order is the order the user sees.
const QStringList kCommands{"ports",     "check",     "info",        "read-config", "write-config", "monitor",
                            "leak-stop", "adjust",    "calibrate",   "backups",     "gauges",       "history",
                            "records",   "standards", "certificate", "lab"};

// The commands on the gauge records; --sim turns them to the simulated gauge's records.
bool onRecords(const QString &command) {
    // A command listed here also needs a branch in recordsArgumentsProblem, and parseCommandLine
    // returns right after the records checks, so the later checks on arguments never see it.
    return command == QStringLiteral("gauges") || command == QStringLiteral("history") ||
           command == QStringLiteral("records") || command == QStringLiteral("standards") ||
           command == QStringLiteral("certificate") || command == QStringLiteral("lab");
}

// Works by exclusion: a command added to kCommands needs a gauge unless it is named here or in
// onRecords. The one exception, calibrate --abandon, depends on an option and is therefore made in
// parseCommandLine.
bool needsGauge(const QString &command) {
    return command != QStringLiteral("ports") && command != QStringLiteral("backups") && !onRecords(command);
}

// The arguments of the commands on the records; empty when they are right, else what is wrong.
QString recordsArgumentsProblem(const QString &command, const QStringList &arguments) {
    // The one argument is not looked at here; with --interval it has to be a serial number, which
    // gaugesProblem checks.
    if (command == QStringLiteral("gauges")) {
        return arguments.size() > 1 ? QStringLiteral("give one search word at most") : QString();
    }
    if (command == QStringLiteral("certificate")) {
        return arguments.size() == 1 ? QString() : QStringLiteral("name the calibration by its id");
    }
    if (command == QStringLiteral("history")) {
        // Stays false unless there is exactly one argument and it is a number, so one message
        // covers a missing, a surplus and a malformed serial number.
        bool ok = false;
        if (arguments.size() == 1) {
            arguments.front().toInt(&ok);
        }
        return ok ? QString() : QStringLiteral("name the gauge by its serial number");
    }
    if (command == QStringLiteral("standards")) {
        if (arguments.isEmpty() || (arguments.size() == 1 && arguments.front() == QStringLiteral("add"))) {
            return {};
        }
        // Here there are either two or more arguments or a single one other than "add". A lone
        // "add" has returned above, so arguments[1] exists whenever the first is "add".
        return arguments.front() == QStringLiteral("add")
                   ? QStringLiteral("unexpected argument \"%1\"").arg(arguments[1])
                   : QStringLiteral("standards lists the reference standards, standards add records one");
    }
    if (command == QStringLiteral("lab")) {
        // value(0) gives an empty string for an empty list, where front() would not be allowed.
        const QString action = arguments.value(0);
        if (arguments.isEmpty() || (arguments.size() == 1 && action == QStringLiteral("init"))) {
            return {};
        }
        if (action == QStringLiteral("set")) {
            // Only the presence of "=" is checked; the keys and values are not judged here. For a
            // bare "lab set" the loop has nothing to do, and the size check after it reports the
            // missing assignment.
            for (const QString &assignment : arguments.mid(1)) {
                if (!assignment.contains(QLatin1Char('='))) {
                    return QStringLiteral("lab set takes KEY=VALUE, not \"%1\"").arg(assignment);
                }
            }
            return arguments.size() > 1 ? QString() : QStringLiteral("lab set takes KEY=VALUE...");
        }
        if (action == QStringLiteral("add-person")) {
            // Two, because the action word itself is still the first argument.
            return arguments.size() == 2 ? QString() : QStringLiteral("lab add-person takes one LOGIN");
        }
        return QStringLiteral(
            "lab shows the lab's settings and people; lab set, lab init and lab add-person "
            "change them");
    }
    // Only "records" should get this far, since the other commands of onRecords have returned
    // above. A new one without a branch of its own would get the messages for "records".
    const QString action = arguments.value(0);
    if (action == QStringLiteral("sync")) {
        return arguments.size() == 1 ? QString() : QStringLiteral("unexpected argument \"%1\"").arg(arguments[1]);
    }
    if (action == QStringLiteral("import-backups")) {
        // At most one argument may follow the action, so the first surplus one has index 2.
        return arguments.size() <= 2 ? QString() : QStringLiteral("unexpected argument \"%1\"").arg(arguments[2]);
    }
    return QStringLiteral("records takes sync or import-backups");
}

// A whole number written in digits from `low` to `high`; nullopt for anything else.
std::optional<int> wholeNumberIn(const QString &text, int low, int high) {
    // Requiring digits refuses signs and blanks, which toInt would take. The limit of six
    // characters keeps the number at 999999 or less, so the conversion can't overflow; leading
    // zeros count towards the six.
    const bool digits = !text.isEmpty() && text.size() <= 6 &&
                        std::all_of(text.begin(), text.end(), [](QChar c) { return c.isDigit(); });
    const int n = digits ? text.toInt() : -1;
    return digits && n >= low && n <= high ? std::optional<int>(n) : std::nullopt;
}

// Zero, negative numbers, text and numbers too large for long long all give nullopt, since
// toLongLong clears ok on overflow.
std::optional<long long> positiveInteger(const QString &text) {
    bool ok = false;
    const long long n = text.toLongLong(&ok);
    return ok && n > 0 ? std::optional<long long>(n) : std::nullopt;
}

// A number of an option's value, written with a point; nullopt for anything else.
std::optional<double> decimalNumber(const QString &text) {
    bool ok = false;
    const double value = text.toDouble(&ok);
    return ok && std::isfinite(value) ? std::optional<double>(value) : std::nullopt;
}

// "t=20.5,rh=45,p=1.013": temperature in °C, relative humidity in %, air pressure in bar, any of them.
QString setAmbient(CliOptions &o, const QString &v) {
    // Built before the parsing because both refusals below return the same message.
    const QString problem =
        QStringLiteral("--ambient takes t=TEMPERATURE,rh=HUMIDITY,p=PRESSURE (°C, %, bar; any of them), not \"%1\"")
            .arg(v);
    // The parts are collected in a scratch object, so a bad part leaves the real options
    // untouched. All three fields are copied at the end, set or not: a second --ambient replaces
    // the first entirely, and "t=20" followed by "rh=45" leaves only the humidity.
    CliOptions given;
    for (const QString &part : v.split(QChar(','))) {
        // section(…, 1) is everything after the first "=", so "t=2=0" yields "2=0", which is no
        // number.
        const std::optional<double> value = decimalNumber(part.section(QChar('='), 1));
        const QString key = part.section(QChar('='), 0, 0).trimmed();
        std::optional<double> *field = key == QStringLiteral("t")    ? &given.ambientTemperature
                                       : key == QStringLiteral("rh") ? &given.ambientHumidity
                                       : key == QStringLiteral("p")  ? &given.ambientPressure
                                                                     : nullptr;
        // Refuses an unknown key, a key given twice ("t=20,t=21"), a value that is no number and a
        // part without "=". As split keeps empty parts, an empty value and a trailing comma are
        // refused too, so at least one quantity is present after the loop.
        if (field == nullptr || field->has_value() || !value || !part.contains(QChar('='))) {
            return problem;
        }
        *field = value;
    }
    // Humidity may be exactly 0 or 100, pressure must be above 0, and temperature has no limits
    // here.
    if ((given.ambientHumidity && (*given.ambientHumidity < 0 || *given.ambientHumidity > 100)) ||
        (given.ambientPressure && *given.ambientPressure <= 0)) {
        return problem;
    }
    o.ambientTemperature = given.ambientTemperature;
    o.ambientHumidity = given.ambientHumidity;
    o.ambientPressure = given.ambientPressure;
    return {};
}

// Sets an option from its value; answers what is wrong with the value, empty when it is taken.
using SetOption = QString (*)(CliOptions &options, const QString &value);

// The member pointer is a template argument, so each instantiation is a plain function that fits
// SetOption and can stand in the table beside the lambdas, which capture nothing. The value is
// ignored; a flag is called with an empty one.
template <auto field>
QString setFlag(CliOptions &options, const QString &) {
    options.*field = true;
    return {};
}

// Takes any text, even an empty one. Where a later check asks isEmpty(), an option written as
// "--device=" therefore counts as not given.
template <auto field>
QString setText(CliOptions &options, const QString &value) {
    options.*field = value;
    return {};
}

// An option: its names, the commands that take it, and whether a value follows it.
struct OptionRule {
    // Written with its dashes, as the user types it; names and aliases must be unique in the
    // table, since ruleNamed takes the first match.
    const char *name;
    const char *alias;     // another name, or nullptr
    const char *commands;  // the commands that take it, blank-separated; nullptr: every command
    // Read in two places that must agree: the search for the command, which has to step over the
    // value, and the parsing loop, which consumes it.
    bool takesValue;
    SetOption set;

    bool isNamed(const QString &arg) const {
        return arg == QLatin1String(name) || (alias != nullptr && arg == QLatin1String(alias));
    }
    bool takenBy(const QString &command) const {
        // Whole words are compared, so the names must be spelled as in kCommands with single
        // blanks between them. Where a list is split over two literals, the first has to end in a
        // blank, or two names would run together.
        return commands == nullptr || QString::fromLatin1(commands).split(QChar(' ')).contains(command);
    }
};

// The setters see one value at a time, so a rule about two options belongs in the checks after
// parsing. An option with nullptr for its commands passes the table everywhere and is narrowed
// later: the gauge options by what the command needs, --json by a list of its own. For most
// options a repeat simply overwrites the earlier value.
const OptionRule kOptionRules[] = {
    {"--port", nullptr, nullptr, true,
     [](CliOptions &o, const QString &v) -> QString {
         const std::optional<std::vector<int>> ports = parsePortList(v);
         if (!ports) {
             return QStringLiteral("--port takes COM numbers 1 to 99 and ranges (3,4,7-9), not \"%1\"").arg(v);
         }
         o.ports = *ports;
         return {};
     }},
    {"--device", nullptr, nullptr, true, setText<&CliOptions::device>},
    {"--sim", nullptr, nullptr, true,
     [](CliOptions &o, const QString &v) -> QString {
         bool ok = false;
         const int type = v.toInt(&ok);
         // ok is tested first because toInt returns 0 on failure and does not say why.
         if (!ok || type < 1 || type > 12) {
             return QStringLiteral("--sim takes a device type 1 to 12, not \"%1\"").arg(v);
         }
         o.simType = type;
         return {};
     }},
    {"--settings", nullptr, nullptr, true, setText<&CliOptions::settings>},
    {"--bluetooth", nullptr, nullptr, false, setFlag<&CliOptions::bluetooth>},
    {"--json", nullptr, nullptr, false, setFlag<&CliOptions::json>},
    {"--trace", nullptr, nullptr, false, setFlag<&CliOptions::trace>},
    {"--backups", nullptr, "write-config leak-stop adjust calibrate backups records", true,
     setText<&CliOptions::backupFolder>},
    {"--no-backup", nullptr, "write-config leak-stop adjust calibrate", false, setFlag<&CliOptions::noBackup>},
    {"--to-another-gauge", nullptr, "write-config", false, setFlag<&CliOptions::toAnotherGauge>},
    {"--dry-run", nullptr, "write-config", false, setFlag<&CliOptions::dryRun>},
    {"-o", "--output", "read-config certificate", true, setText<&CliOptions::outputFile>},
    {"--count", nullptr, "monitor", true,
     [](CliOptions &o, const QString &v) -> QString {
         // Stored before it is judged: a bad value leaves nullopt, and the message returned makes
         // the caller drop the options anyway.
         o.count = positiveInteger(v);
         return o.count ? QString() : QStringLiteral("--count takes a whole number above 0, not \"%1\"").arg(v);
     }},
    {"--duration", nullptr, "monitor", true,
     [](CliOptions &o, const QString &v) -> QString {
         bool ok = false;
         const double seconds = v.toDouble(&ok);
         // "nan" would pass the comparison with 0, as any comparison with NaN is false, and "inf"
         // is above 0; isfinite refuses both.
         if (!ok || !std::isfinite(seconds) || seconds <= 0) {
             return QStringLiteral("--duration takes seconds above 0, not \"%1\"").arg(v);
         }
         o.duration = seconds;
         return {};
     }},
    {"--csv", nullptr, "monitor", true, setText<&CliOptions::csvFile>},
    {"--factory", nullptr, "adjust", false, setFlag<&CliOptions::factory>},
    {"--zero-actual", nullptr, "adjust", true, setText<&CliOptions::zeroActual>},
    {"--fs-actual", nullptr, "adjust", true, setText<&CliOptions::fsActual>},
    {"--zero-target", nullptr, "adjust", true, setText<&CliOptions::zeroTarget>},
    {"--fs-target", nullptr, "adjust", true, setText<&CliOptions::fsTarget>},
    {"--force", nullptr, "adjust calibrate", false, setFlag<&CliOptions::force>},
    {"--records", nullptr,
     "info read-config write-config monitor leak-stop adjust calibrate gauges history records standards certificate "
     "lab",
     true, setText<&CliOptions::records>},
    {"--name", nullptr, "lab", true, setText<&CliOptions::personName>},
    {"--role", nullptr, "lab", true,
     [](CliOptions &o, const QString &v) -> QString {
         // The comparison is exact, so "Admin" is refused.
         if (v != QStringLiteral("bench") && v != QStringLiteral("approver") && v != QStringLiteral("admin")) {
             return QStringLiteral("--role takes bench, approver or admin, not \"%1\"").arg(v);
         }
         o.personRole = v;
         return {};
     }},
    {"--no-records", nullptr, "info read-config write-config monitor leak-stop adjust calibrate", false,
     setFlag<&CliOptions::noRecords>},
    {"--sequence", nullptr, "calibrate", true,
     [](CliOptions &o, const QString &v) -> QString {
         // The lookup only checks the name; what is stored is the text as typed, not the kind
         // found.
         if (!sequenceKindOfName(v)) {
             return QStringLiteral("--sequence takes A, B, C or quick, not \"%1\"").arg(v);
         }
         o.sequence = v;
         return {};
     }},
    {"--adjust", nullptr, "calibrate", false, setFlag<&CliOptions::calibrationAdjust>},
    {"--mpe", nullptr, "calibrate", true,
     [](CliOptions &o, const QString &v) -> QString {
         bool ok = false;
         const double percent = v.toDouble(&ok);
         if (!ok || !std::isfinite(percent) || percent <= 0) {
             return QStringLiteral("--mpe takes a percentage of the span above 0, not \"%1\"").arg(v);
         }
         o.mpePercentOfSpan = percent;
         return {};
     }},
    {"--guard-band", nullptr, "calibrate", false, setFlag<&CliOptions::guardBand>},
    {"--reference-port", nullptr, "calibrate", true,
     [](CliOptions &o, const QString &v) -> QString {
         const std::optional<std::vector<int>> ports = parsePortList(v);
         // Shares the parser of --port, so a list or a range must be refused by its size: "3,4"
         // gives two ports. "3,3" passes, because repeats are dropped.
         if (!ports || ports->size() != 1) {
             return QStringLiteral("--reference-port takes one COM number 1 to 99, not \"%1\"").arg(v);
         }
         o.referencePort = ports->front();
         return {};
     }},
    {"--reference-file", nullptr, "calibrate", true, setText<&CliOptions::referenceFile>},
    {"--standard", nullptr, "calibrate", true, setText<&CliOptions::standard>},
    {"--override", nullptr, "calibrate", true,
     [](CliOptions &o, const QString &v) -> QString {
         // A reason of blanks only is refused, because calibrateProblem tells that the option was
         // given by the text not being empty.
         if (v.trimmed().isEmpty()) {
             return QStringLiteral("--override takes the reason why the standard serves anyway");
         }
         o.overrideReason = v.trimmed();
         return {};
     }},
    {"--ambient", nullptr, "calibrate", true, setAmbient},
    {"--resume", nullptr, "calibrate", true, setText<&CliOptions::resume>},
    {"--abandon", nullptr, "calibrate", true, setText<&CliOptions::abandon>},
    {"--maker", nullptr, "standards", true, setText<&CliOptions::standardMaker>},
    {"--model", nullptr, "standards", true, setText<&CliOptions::standardModel>},
    {"--serial", nullptr, "standards", true, setText<&CliOptions::standardSerial>},
    {"--range", nullptr, "standards", true,
     [](CliOptions &o, const QString &v) -> QString {
         const std::optional<double> low = decimalNumber(v.section(QChar(':'), 0, 0));
         const std::optional<double> high = decimalNumber(v.section(QChar(':'), 1));
         // Exactly one colon, so "0:5:10" is refused, and equal ends are refused as well. "-1:10"
         // is fine: the parsing loop takes the word after the option as its value, even with a
         // leading dash.
         if (v.count(QChar(':')) != 1 || !low || !high || !(*high > *low)) {
             return QStringLiteral("--range takes MIN:MAX in bar, MIN below MAX, not \"%1\"").arg(v);
         }
         // Both ends are set together, which lets standardsProblem test the lower end alone.
         o.standardRangeMin = low;
         o.standardRangeMax = high;
         return {};
     }},
    {"--uncertainty", nullptr, "standards", true,
     [](CliOptions &o, const QString &v) -> QString {
         o.standardUncertainty = decimalNumber(v);
         return o.standardUncertainty && *o.standardUncertainty > 0
                    ? QString()
                    : QStringLiteral("--uncertainty takes the expanded uncertainty in bar above 0, not \"%1\"").arg(v);
     }},
    {"--k", nullptr, "standards", true,
     [](CliOptions &o, const QString &v) -> QString {
         o.standardK = decimalNumber(v);
         return o.standardK && *o.standardK > 0
                    ? QString()
                    : QStringLiteral("--k takes a coverage factor above 0, not \"%1\"").arg(v);
     }},
    {"--certificate", nullptr, "standards", true, setText<&CliOptions::standardCertificate>},
    // standards add --due DATE, gauges --due DAYS: told apart by their form, checked against the command after.
    {"--due", nullptr, "standards gauges", true,
     [](CliOptions &o, const QString &v) -> QString {
         // Ten characters with two dashes are read as a date, everything else as days:
         // "2030-01-31" sets standardDue, "30" sets dueWithinDays. The command is not known here,
         // so standardsProblem and gaugesProblem each refuse the form that belongs to the other.
         if (v.size() == 10 && v.count(QChar('-')) == 2) {
             o.standardDue = QDate::fromString(v, Qt::ISODate);
             return o.standardDue.isValid()
                        ? QString()
                        : QStringLiteral("--due takes the date the standard is due, YYYY-MM-DD, not \"%1\"").arg(v);
         }
         // 0 is a valid answer; the optional then holds 0 and still counts as given.
         o.dueWithinDays = wholeNumberIn(v, 0, 3650);
         return o.dueWithinDays ? QString()
                                : QStringLiteral(
                                      "--due takes a date YYYY-MM-DD (standards add) or a number of days 0 "
                                      "to 3650 (gauges), not \"%1\"")
                                      .arg(v);
     }},
    {"--interval", nullptr, "gauges", true,
     [](CliOptions &o, const QString &v) -> QString {
         // 0 has to stay distinct from "not given", because it asks for the interval to be
         // cleared. Code that reads the field must test the optional, not the number.
         o.intervalMonths = wholeNumberIn(v, 0, 120);
         return o.intervalMonths ? QString()
                                 : QStringLiteral(
                                       "--interval takes the calibration interval in months, 1 to 120 (0 clears it), "
                                       "not \"%1\"")
                                       .arg(v);
     }},
    // gauges --interval: the gauge's device type; standards add: the standard's, a reference gauge of this family.
    {"--device-type", nullptr, "gauges standards", true,
     [](CliOptions &o, const QString &v) -> QString {
         o.deviceType = wholeNumberIn(v, 1, 12);
         return o.deviceType ? QString() : QStringLiteral("--device-type takes 1 to 12, not \"%1\"").arg(v);
     }},
    {"--dcc", nullptr, "certificate", true, setText<&CliOptions::dccFile>},
    {"--customer", nullptr, "certificate", true, setText<&CliOptions::customerName>},
    {"--customer-address", nullptr, "certificate", true, setText<&CliOptions::customerAddress>},
    {"--condition", nullptr, "certificate", true, setText<&CliOptions::condition>},
    {"--received", nullptr, "certificate", true,
     [](CliOptions &o, const QString &v) -> QString {
         // The length check refuses a date with anything after it, such as a time.
         o.received = QDate::fromString(v, Qt::ISODate);
         return o.received.isValid() && v.size() == 10
                    ? QString()
                    : QStringLiteral("--received takes the date the gauge was received, YYYY-MM-DD, not \"%1\"").arg(v);
     }},
    {"--revise", nullptr, "certificate", true,
     [](CliOptions &o, const QString &v) -> QString {
         // As with --override, the trimmed text must not be empty, since certificateProblem reads
         // an empty reason as no revision.
         if (v.trimmed().isEmpty()) {
             return QStringLiteral("--revise takes the reason why the certificate is revised");
         }
         o.reviseReason = v.trimmed();
         return {};
     }},
    {"--approve", nullptr, "certificate", false, setFlag<&CliOptions::approve>},
    {"--draft", nullptr, "certificate", true, setText<&CliOptions::draftFile>},
};

// "--name", "-x"; anything else (a file, a time, "-0.5") is an argument.
bool isOption(const QString &arg) {
    // With a single dash the length decides: "-o" is an option, while "-0.5" and a lone "-" are
    // arguments. Both loops step over the value that follows a known option, so such values are
    // never tested here.
    return arg.startsWith(QStringLiteral("--")) || (arg.startsWith(QChar('-')) && arg.size() == 2);
}

bool isHelp(const QString &arg) {
    return arg == QStringLiteral("--help") || arg == QStringLiteral("-h");
}

// The option's name without a value given as --name=value.
QString optionName(const QString &arg) {
    // Only names with two dashes are split at "=". "-o=file" is not an option at all by isOption's
    // rule, so the value of -o has to be the next word.
    return arg.startsWith(QStringLiteral("--")) ? arg.section(QChar('='), 0, 0) : arg;
}

// The pointer leads into the constant table and stays valid throughout. --help has no rule, so it
// gives nullptr here and must be handled before the lookup.
const OptionRule *ruleNamed(const QString &name) {
    for (const OptionRule &rule : kOptionRules) {
        if (rule.isNamed(name)) {
            return &rule;
        }
    }
    return nullptr;
}

// Where the command is among the arguments: the first that is neither an option nor an option's value.
std::optional<qsizetype> commandPosition(const QStringList &arguments) {
    // For "--sim 4 info" the option at 0 makes the loop skip 1, and "info" at 2 is the answer; for
    // "--sim=4 info" it is 1.
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &arg = arguments[i];
        if (!isOption(arg)) {
            return i;
        }
        const OptionRule *rule = ruleNamed(optionName(arg));
        // optionName(arg) == arg means that no value is attached with "=", so the next word is the
        // value. An unknown option is treated as taking none. If the value is missing, the index
        // just runs past the end and the loop stops.
        if (rule != nullptr && rule->takesValue && optionName(arg) == arg) {
            ++i;
        }
    }
    return std::nullopt;
}

// The edit distance of two words, a swap of neighbours counting as one edit.
qsizetype editDistance(const QString &a, const QString &b) {
    // d[i][j] is the distance between the first i letters of a and the first j of b. The extra row
    // and column stand for the empty beginnings, and the answer is in the last cell.
    std::vector<std::vector<qsizetype>> d(a.size() + 1, std::vector<qsizetype>(b.size() + 1));
    for (qsizetype i = 0; i <= a.size(); ++i) {
        for (qsizetype j = 0; j <= b.size(); ++j) {
            if (i == 0 || j == 0) {
                // One of the two is empty, so every letter of the other is one insertion or
                // deletion; i + j is that length because one of them is 0.
                d[i][j] = i + j;
                continue;
            }
            // The cheapest of deleting a letter, inserting one, and replacing one, which is free
            // when the letters match.
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)});
            // The last two letters are swapped: "ifno" becomes "info" at a cost of 1, where two
            // replacements would cost 2. i and j must be above 1, as the step looks two cells
            // back.
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
            }
        }
    }
    return d[a.size()][b.size()];
}

// The candidate closest to a mistyped word, when it is close: one edit in four letters, at least one.
std::optional<QString> closest(const QString &word, const QStringList &candidates) {
    // The dashes are left out of the length, so that they don't raise the number of edits allowed.
    const qsizetype dashes = word.startsWith(QStringLiteral("--")) ? 2 : (word.startsWith(QChar('-')) ? 1 : 0);
    const qsizetype letters = word.size() - dashes;
    // "montior" has 7 letters and 7 / 4 = 1, so one edit is allowed; "calibrtae" has 9 and gets
    // two.
    const qsizetype limit = std::max<qsizetype>(1, letters / 4);
    std::optional<QString> best;
    // Starting one above the limit lets the strict comparison below accept distances up to the
    // limit. On a tie the earlier candidate stays.
    qsizetype bestDistance = limit + 1;
    for (const QString &candidate : candidates) {
        if (const qsizetype distance = editDistance(word, candidate); distance < bestDistance) {
            best = candidate;
            bestDistance = distance;
        }
    }
    return best;
}

QString unknownCommand(const QString &word) {
    const QString message = QStringLiteral("unknown command \"%1\"").arg(word);
    const std::optional<QString> near = closest(word, kCommands);
    return near ? message + QStringLiteral("; did you mean \"%1\"?").arg(*near) : message;
}

// An option the command does not take; a mistyped one gets the closest the command takes.
QString unknownOption(const QString &command, const QString &option) {
    const QString message = QStringLiteral("%1 has no option %2").arg(command, option);
    if (ruleNamed(option) != nullptr) {
        return message;  // another command's option, no typing mistake
    }
    // --help is not in the table, so it is added by hand.
    QStringList taken{QStringLiteral("--help")};
    for (const OptionRule &rule : kOptionRules) {
        if (rule.takenBy(command)) {
            for (const char *name : {rule.name, rule.alias}) {
                // Names with one dash are left out: any two of them are only one edit apart, so
                // "-x" would always suggest "-o". The option is still offered through its alias
                // "--output".
                if (name != nullptr && QLatin1String(name).startsWith(QLatin1String("--"))) {
                    taken << QLatin1String(name);
                }
            }
        }
    }
    const std::optional<QString> near = closest(option, taken);
    return near ? message + QStringLiteral("; did you mean %1?").arg(*near) : message;
}

// What is wrong with the options of standards, empty when they are right.
QString standardsProblem(const CliOptions &o) {
    if (o.dueWithinDays) {
        return QStringLiteral("--due takes the date the standard is due, YYYY-MM-DD");
    }
    // recordsArgumentsProblem has already run, so a list that is not empty can only be the single
    // word "add".
    const bool adding = !o.arguments.isEmpty();
    // Any one of these without "add" is an error. The list also covers --k and --device-type,
    // which the check for completeness below leaves optional.
    const bool certificateGiven = !o.standardMaker.isEmpty() || !o.standardModel.isEmpty() ||
                                  !o.standardSerial.isEmpty() || o.standardRangeMin || o.standardUncertainty ||
                                  o.standardK || !o.standardCertificate.isEmpty() || o.standardDue.isValid() ||
                                  o.deviceType;
    if (!adding) {
        return certificateGiven ? QStringLiteral("a standard's data go with standards add") : QString();
    }
    if (o.standardMaker.isEmpty() || o.standardModel.isEmpty() || o.standardSerial.isEmpty() || !o.standardRangeMin ||
        !o.standardUncertainty || o.standardCertificate.isEmpty() || !o.standardDue.isValid()) {
        return QStringLiteral(
            "standards add takes all of --maker, --model, --serial, --range, --uncertainty, --certificate and --due "
            "(--k: 2 unless given)");
    }
    return {};
}

// What is wrong with the options of gauges, empty when they are right.
QString gaugesProblem(const CliOptions &o) {
    if (o.standardDue.isValid()) {
        return QStringLiteral("gauges --due takes a number of days");
    }
    // Tests whether the option was given, so that an interval of 0 gets here too.
    if (o.intervalMonths) {
        bool serial = false;
        // With --interval the argument is a serial number and no longer a search word: "gauges
        // 1234 --interval 12" passes, while a word or no argument leaves serial false.
        o.arguments.value(0).toInt(&serial);
        if (!serial || o.dueWithinDays) {
            return QStringLiteral("gauges --interval MONTHS takes the gauge's serial number, and no --due");
        }
    } else if (o.deviceType) {
        return QStringLiteral("--device-type goes with --interval");
    }
    return {};
}

// What is wrong with the options of certificate, empty when they are right.
QString certificateProblem(const CliOptions &o) {
    const bool requestGiven = !o.customerName.isEmpty() || !o.customerAddress.isEmpty() || !o.condition.isEmpty() ||
                              o.received.isValid() || !o.reviseReason.isEmpty();
    // Text about the customer, the receipt or a revision, and any output file but the draft, are
    // refused with an approval.
    if (o.approve && (requestGiven || !o.outputFile.isEmpty() || !o.dccFile.isEmpty())) {
        return QStringLiteral("--approve records the approval only: give no other option with it but --draft");
    }
    // The customer's data, the condition and the date received may still go with a draft; only
    // what belongs to issuing is refused.
    if (!o.draftFile.isEmpty() && (!o.reviseReason.isEmpty() || !o.outputFile.isEmpty() || !o.dccFile.isEmpty())) {
        return QStringLiteral("--draft writes a draft only, and issues nothing: give no -o, --dcc or --revise with it");
    }
    // The names are compared as absolute paths, so a relative name and the full path of the same
    // file are seen as equal.
    if (!o.outputFile.isEmpty() &&
        QFileInfo(o.outputFile).absoluteFilePath() == QFileInfo(o.dccFile).absoluteFilePath()) {
        return QStringLiteral("-o and --dcc name the same file: the PDF and the DCC need one each");
    }
    return {};
}

// What is wrong with the options of calibrate, empty when they are right.
QString calibrateProblem(const CliOptions &o) {
    // What a calibration is begun with. --resume may not change any of it and --abandon has no use
    // for it. The reference port and file are kept apart because they may be given again when a
    // calibration is resumed.
    const bool setupGiven = !o.sequence.isEmpty() || o.calibrationAdjust || o.mpePercentOfSpan || o.guardBand ||
                            !o.standard.isEmpty() || !o.overrideReason.isEmpty() || o.ambientTemperature ||
                            o.ambientHumidity || o.ambientPressure;
    const bool referenceGiven = o.referencePort || !o.referenceFile.isEmpty();
    // This has to come first and always returns: the checks below would refuse --force, which
    // belongs here, and would ask for a standard and an error limit that giving up does not need.
    if (!o.abandon.isEmpty()) {
        return setupGiven || referenceGiven || !o.resume.isEmpty() || o.noRecords || o.json
                   ? QStringLiteral(
                         "--abandon takes the calibration's id, its records (--sim TYPE, --records) and the "
                         "gauge's port (--port, --device) or --force")
                   : QString();
    }
    if (o.force) {
        return QStringLiteral("--force goes with --abandon only");
    }
    // parseCommandLine counts gauge options, not ports, so "--port 3,4" passes there as one gauge
    // and is caught here.
    if (o.ports.size() > 1) {
        return QStringLiteral("calibrate takes one gauge: name one port");
    }
    if (o.referencePort && !o.referenceFile.isEmpty()) {
        return QStringLiteral("give --reference-port or --reference-file, not both");
    }
    // At most one port is left after the check above, so comparing the first is enough. A gauge
    // named by --device has no port number to compare.
    if (o.referencePort && !o.ports.empty() && o.ports.front() == *o.referencePort) {
        return QStringLiteral("the reference gauge needs a port of its own");
    }
    if (!o.overrideReason.isEmpty() && o.standard.isEmpty()) {
        return QStringLiteral("--override goes with --standard");
    }
    // Together with the checks below this leaves --no-records to simulated gauges: on a real one a
    // new calibration needs --standard, and both --standard and --resume are refused here.
    if (o.noRecords && (!o.resume.isEmpty() || !o.standard.isEmpty())) {
        return QStringLiteral("--resume and --standard need the records: give no --no-records");
    }
    if (!o.resume.isEmpty() && setupGiven) {
        return QStringLiteral(
            "--resume goes on as the calibration began: give no --sequence, --adjust, --mpe, --guard-band, --standard, "
            "--override or --ambient");
    }
    // Neither a simulated gauge nor a resumed calibration has to name a standard; a new one on a
    // real gauge must.
    if (!o.simType && o.resume.isEmpty() && o.standard.isEmpty()) {
        return QStringLiteral(
            "name the reference standard with --standard ID, for its uncertainty (presvik-cli standards lists them)");
    }
    // The verdict rests on it: a real gauge's is given, never assumed.
    if (!o.simType && o.resume.isEmpty() && !o.mpePercentOfSpan) {
        return QStringLiteral("name the gauge's maximum permissible error with --mpe PERCENT (of its span)");
    }
    return {};
}

// "--port and --sim", "--port, --device and --sim".
QString joinedWithAnd(const QStringList &words) {
    // Fewer than two words are handled apart, since back() needs a list that is not empty.
    // Otherwise all but the last are joined by commas and the last follows "and".
    return words.size() < 2
               ? words.join(QString())
               : words.mid(0, words.size() - 1).join(QStringLiteral(", ")) + QStringLiteral(" and ") + words.back();
}

}  // namespace

// Expands a list such as "7-9,3,8" to 7, 8, 9, 3: the order given is kept and repeats are dropped.
// One bad part makes the whole text nullopt. A list that is returned is never empty, because split
// gives at least one part and each accepted part names at least one port.
std::optional<std::vector<int>> parsePortList(const QString &text) {
    std::vector<int> ports;
    QSet<int> seen;
    const auto add = [&](int n) {
        if (!seen.contains(n)) {
            seen.insert(n);
            ports.push_back(n);
        }
    };
    const auto number = [](const QString &s) -> std::optional<int> {
        bool ok = false;
        const int n = s.toInt(&ok);
        // toInt alone would take "+3" and surrounding blanks; requiring digits refuses them, so
        // "3, 4" is not a valid list.
        const bool digits = !s.isEmpty() && std::all_of(s.begin(), s.end(), [](QChar c) { return c.isDigit(); });
        return ok && digits && n >= 1 && n <= 99 ? std::optional<int>(n) : std::nullopt;
    };
    for (const QString &part : text.split(QChar(','))) {
        // The split is at the first dash. In "3-5-7" the right side is "5-7", and in "-3" the left
        // side is empty; number() refuses both.
        const qsizetype dash = part.indexOf(QChar('-'));
        if (dash < 0) {
            const std::optional<int> n = number(part);
            if (!n) {
                return std::nullopt;
            }
            add(*n);
            continue;
        }
        const std::optional<int> first = number(part.left(dash));
        const std::optional<int> last = number(part.mid(dash + 1));
        // A range written backwards, such as "9-7", is refused rather than turned round. "7-7" is
        // allowed and gives one port.
        if (!first || !last || *first > *last) {
            return std::nullopt;
        }
        for (int n = *first; n <= *last; ++n) {
            add(n);
        }
    }
    return ports;
}

// The steps build on each other: find the command, read the options, settle which gauge is meant,
// then apply the command's own rules. A UsageError carries the command once it is known, and an
// empty string before that.
ParsedCommandLine parseCommandLine(const QStringList &given) {
    // The word after it is passed on unchecked, and is empty when there is none.
    if (!given.isEmpty() && (isHelp(given.front()) || given.front() == QStringLiteral("help"))) {
        return HelpRequest{given.value(1)};
    }
    // Options may also come before the command: "--sim 4 info" is "info --sim 4".
    const std::optional<qsizetype> at = commandPosition(given);
    // Only options and their values were given. A --help among them, as in "--json --help", still
    // counts as a request for help.
    if (!at) {
        if (std::any_of(given.begin(), given.end(), isHelp)) {
            return HelpRequest{};
        }
        return UsageError{QStringLiteral("a command is missing; the commands are %1").arg(joinedWithAnd(kCommands)),
                          QString()};
    }
    QStringList arguments = given;
    // Moving the command to the front keeps the order of the other words, so each option still
    // stands right before its value.
    arguments.move(*at, 0);
    const QString command = arguments.front();
    if (!kCommands.contains(command)) {
        return UsageError{unknownCommand(command), QString()};
    }
    CliOptions o;
    o.command = command;
    const auto error = [&](const QString &message) { return UsageError{message, command}; };
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString &arg = arguments[i];
        if (!isOption(arg)) {
            o.arguments << arg;
            continue;
        }
        // --name=value as well as --name value
        const QString name = optionName(arg);
        // An option written as "--name=" has an attached value that is empty, which differs from
        // having none: it does not consume the next word. The + 1 steps over the "=".
        const std::optional<QString> attached =
            name == arg ? std::nullopt : std::optional<QString>(arg.mid(name.size() + 1));
        // Comes before the lookup because --help has no rule. An error in an earlier option still
        // wins, since the words are handled in order.
        if (isHelp(name)) {
            return HelpRequest{command};
        }
        const OptionRule *rule = ruleNamed(name);
        if (rule == nullptr || !rule->takenBy(command)) {
            return error(unknownOption(command, name));
        }
        QString value;
        if (rule->takesValue) {
            if (!attached && i + 1 >= arguments.size()) {
                return error(QStringLiteral("%1 needs a value").arg(name));
            }
            // The next word is taken whatever it looks like, which lets values such as "-5"
            // through; "--override --help" likewise takes "--help" as the reason.
            value = attached ? *attached : arguments[++i];
        } else if (attached) {
            return error(QStringLiteral("%1 takes no value").arg(name));
        }
        // The setter writes straight into o. That does no harm when it fails, because o is then
        // dropped and only the message goes out.
        if (const QString problem = rule->set(o, value); !problem.isEmpty()) {
            return error(problem);
        }
    }

    // Holds option names, not gauges: "--port 3,4" counts once. The names are used again in the
    // error message.
    QStringList gauges;  // the options that named a gauge
    if (!o.ports.empty()) {
        gauges << QStringLiteral("--port");
    }
    if (!o.device.isEmpty()) {
        gauges << QStringLiteral("--device");
    }
    if (o.simType) {
        gauges << QStringLiteral("--sim");
    }
    const qsizetype targets = gauges.size();
    // Giving up a calibration changes its records only.
    const bool abandoning = command == QStringLiteral("calibrate") && !o.abandon.isEmpty();
    const bool gaugeNeeded = needsGauge(command) && !abandoning;
    const bool recordsOnly = onRecords(command) || abandoning;
    // The gauge of a calibration given up gets back the factors it held before: its port may be named.
    const bool abandoningOnGauge = abandoning && !o.simType && targets == 1;
    if (gaugeNeeded && targets == 0) {
        return error(QStringLiteral("name the gauge with one of --port, --device and --sim"));
    }
    if (gaugeNeeded && targets > 1) {
        // Only three options can name a gauge, so a number above one is either two or three.
        return error(QStringLiteral("%1 gauges were given (%2): name one with --port, --device or --sim")
                         .arg(targets == 2 ? QStringLiteral("two") : QStringLiteral("three"), joinedWithAnd(gauges)));
    }
    // Commands such as ports refuse every gauge option, and commands on the records take --sim
    // alone. calibrate --abandon takes one of the three: --port or --device through
    // abandoningOnGauge, --sim through the records rule. --sim together with --port fails both and
    // is refused.
    if (!gaugeNeeded && targets != 0 && !abandoningOnGauge &&
        !(recordsOnly && gauges == QStringList{QStringLiteral("--sim")})) {
        return error(recordsOnly ? QStringLiteral("%1 takes no gauge; --sim TYPE turns it to the simulated "
                                                  "gauge's records")
                                       .arg(abandoning ? QStringLiteral("calibrate --abandon") : command)
                                 : QStringLiteral("%1 takes no gauge").arg(command));
    }
    if (o.noRecords && !o.records.isEmpty()) {
        return error(QStringLiteral("give --records or --no-records, not both"));
    }
    // write-config has JSON output only with --dry-run. The message below repeats this list in
    // words, so the two must be changed together. calibrate --abandon passes here and is refused
    // by calibrateProblem.
    const bool jsonCommand = command == QStringLiteral("ports") || command == QStringLiteral("backups") ||
                             command == QStringLiteral("gauges") || command == QStringLiteral("history") ||
                             command == QStringLiteral("info") || command == QStringLiteral("monitor") ||
                             command == QStringLiteral("calibrate") || command == QStringLiteral("standards") ||
                             command == QStringLiteral("certificate") || command == QStringLiteral("lab") ||
                             (command == QStringLiteral("write-config") && o.dryRun);
    if (o.json && !jsonCommand) {
        return error(
            QStringLiteral("--json is for ports, backups, gauges, history, info, write-config --dry-run, monitor, "
                           "calibrate, standards, certificate and lab"));
    }
    // The arguments are checked before the options because standardsProblem relies on them being
    // right. These commands return from here in every case.
    if (onRecords(command)) {
        QString problem = recordsArgumentsProblem(command, o.arguments);
        if (problem.isEmpty() && command == QStringLiteral("standards")) {
            problem = standardsProblem(o);
        }
        if (problem.isEmpty() && command == QStringLiteral("gauges")) {
            problem = gaugesProblem(o);
        }
        if (problem.isEmpty() && command == QStringLiteral("certificate")) {
            problem = certificateProblem(o);
        }
        return problem.isEmpty() ? ParsedCommandLine(o) : ParsedCommandLine(error(problem));
    }
    // The number of arguments the remaining commands take: one file or one stop time, else none.
    const qsizetype wanted =
        command == QStringLiteral("write-config") || command == QStringLiteral("leak-stop") ? 1 : 0;
    if (o.arguments.size() != wanted) {
        return error(wanted == 0 ? QStringLiteral("unexpected argument \"%1\"").arg(o.arguments.value(0))
                                 : (command == QStringLiteral("write-config")
                                        ? QStringLiteral("name one configuration file")
                                        : QStringLiteral("give the stop time as H:MM:SS")));
    }
    // read-config is the only command that must have -o; certificate may go without it.
    if (command == QStringLiteral("read-config") && o.outputFile.isEmpty()) {
        return error(QStringLiteral("name the file to write with -o FILE.Tarn"));
    }
    // No test of the command is needed, since the table lets only monitor take these two.
    if (o.count && o.duration) {
        return error(QStringLiteral("give --count or --duration, not both"));
    }
    if (command == QStringLiteral("calibrate")) {
        if (const QString problem = calibrateProblem(o); !problem.isEmpty()) {
            return error(problem);
        }
    }
    if (command == QStringLiteral("adjust")) {
        // Counts the options that were given. Their values are still text, so "0" counts like any
        // other.
        const int values =
            (o.zeroActual ? 1 : 0) + (o.fsActual ? 1 : 0) + (o.zeroTarget ? 1 : 0) + (o.fsTarget ? 1 : 0);
        // With --factory none of the four may be given, without it all four must be. A bare
        // "adjust" has 0 and is refused, as is any count from 1 to 3.
        if (o.factory ? values != 0 : values != 4) {
            return error(
                QStringLiteral("give --factory, or all of --zero-actual, --fs-actual, --zero-target and --fs-target"));
        }
    }
    return o;
}

// The help texts of presvik-cli: a command's help tells its own options first and the common ones in a line or
// two; the program's help tells the common ones and the exit statuses in full.
#include "cli/cli_options.h"

namespace {

// Used only in the program's help; the commands on a gauge append kCommonInBrief, which sends the
// reader there. The compiler joins the adjacent literals into one string, so each output line
// needs its own \n. Descriptions start after 19 columns: "--records DATABASE" with its indent
// takes 20, so its description moves to the next line. The text must stay ASCII, because it is
// converted with fromLatin1, which turns each byte into one character.
const char *const kGaugeOptions =
    "Gauge (one of):\n"
    "  --port LIST      COM numbers as the window numbers them: 3 or 3,4,7-9 (99: the simulated gauge,\n"
    "                   98: its reference).\n"
    "                   Several ports run at once, one gauge per port; lines are labelled \"COMn: \".\n"
    "  --device PATH    a serial device, such as /dev/ttyUSB0\n"
    "  --sim TYPE       the built-in simulated gauge of device type 1 to 12, on a bench whose pressure\n"
    "                   moves by itself, with a zero and a gain error an adjustment corrects\n"
    "Other options:\n"
    "  --bluetooth      the port is a Bluetooth serial port (longer timeouts)\n"
    "  --settings FILE  the settings file ([Ports], [Simulator]); default: the window's\n"
    "  --trace          each exchange on stderr: function, item and its name, bytes, echo, result\n"
    "  --records DATABASE\n"
    "                   where what is done to each gauge is recorded: a file (SQLite), postgresql://HOST/NAME\n"
    "                   or service=NAME (the password in ~/.pgpass, never here); default: [Records] Database=\n"
    "                   of the settings file, else ~/.local/share/Presvik/records.sqlite; the simulated\n"
    "                   gauge's go to ~/.local/share/Presvik/simulated/records.sqlite\n"
    "  --no-records     record nothing\n"
    "  -h, --help       this help\n"
    "An option's value follows it or is joined to it by '=': --port 3 or --port=3.\n";

// Appended to the help of write-config, leak-stop, adjust and calibrate, the commands that can
// change a gauge. It is a plain constant because QStringLiteral takes only a literal; each of
// those branches joins it to its own text with fromLatin1. A new command that keeps a backup
// before a change should append it as well, so that the wording stays the same everywhere.
const char *const kBackupOptions =
    "  --backups DIR    where the backup before the change is kept; default: ~/.local/share/Presvik/backups\n"
    "  --no-backup      change the gauge without keeping what it held\n";

// The full table, printed only in the program's help. "The highest" is how runCheck combines its
// ports: three of them giving 0, 2 and 3 end with 3, so one failure is not hidden by a success
// that follows it. An interruption is returned at once instead of being combined. A status that
// changes here also has to change in the brief lists and in the command texts that name it.
const char *const kExitStatuses =
    "Exit status (of several gauges the highest):\n"
    "  0  done\n"
    "  1  usage: the command line is wrong\n"
    "  2  the port cannot be opened\n"
    "  3  the gauge did not answer or answered wrongly\n"
    "  4  input refused: wrong device type, a value out of range, a file that is no configuration file,\n"
    "     no backup could be kept before a change, a reference standard refused\n"
    "  5  reading back after a write found other values\n"
    "  6  gauges, history, records: the records database cannot be read or written, or events are still\n"
    "     kept on this PC after records sync\n"
    "  7  calibrate: the gauge does not conform (as left when adjusted, else as found); a calibration that\n"
    "     could not be recorded is 6 instead\n"
    "  130  interrupted (Ctrl+C, SIGTERM, or the reader of the output went away): stopped at once, a wait for\n"
    "       an answer or a pause cut short, with nothing written, or after the write in progress was\n"
    "       finished and read back\n";

// What every command on a gauge also takes, and its exit statuses, in brief.
const char *const kCommonInBrief =
    "GAUGE (one of): --port LIST, --device PATH, --sim TYPE\n"
    "Common options: --bluetooth, --settings FILE, --trace, --help\n"
    "Records: --records DATABASE, --no-records (what is done to the gauge is recorded by default)\n"
    "Exit status: 0 done, 1 usage, 2 port not opened, 3 no answer, 4 input refused, 5 read-back differs,\n"
    "130 interrupted. presvik-cli --help tells the common options and the exit statuses in full.\n";

// For ports and backups, which talk to no gauge and take no records options. It names no common
// options, so those two commands have to list each of their options themselves.
const char *const kCommonWithoutGauge = "Exit status: 0 done, 1 usage. presvik-cli --help tells more.\n";

// What the commands on the records also take, and their exit statuses.
const char *const kRecordsCommon =
    "  --sim TYPE       the simulated gauge's records (any type 1 to 12) instead of real gauges'\n"
    "  --records DATABASE\n"
    "                   a file (SQLite), postgresql://HOST/NAME or service=NAME; default: [Records]\n"
    "                   Database= of the settings file, else ~/.local/share/Presvik/records.sqlite\n"
    "  --settings FILE  the settings file; default: the window's\n"
    "Exit status: 0 done, 1 usage, 4 no such gauge or folder, 6 the records cannot be read or written or\n"
    "events are still kept on this PC. presvik-cli --help tells more.\n";

// Gives the part of the help that belongs to one command, ending in a line break so that helpText
// can append the common lines directly. Names are compared exactly, case included. An empty string
// means that the command is unknown, so no branch may return an empty text. A new command needs a
// branch here, the right group in helpText and a line in the program's list of commands.
QString commandHelp(const QString &command) {
    // --settings is spelled out here because the common line added for this command mentions no
    // options at all.
    if (command == QStringLiteral("ports")) {
        return QStringLiteral(
            "usage: presvik-cli ports [--json] [--settings FILE]\n"
            "The serial ports as the window numbers them: COM number, kind, device path.\n"
            "Options:\n"
            "  --json           one JSON document\n"
            "  --settings FILE  the settings file ([Ports], [Simulator]); default: the window's\n");
    }
    // The promise that the last finding is the verdict is kept by statusOf in the check command,
    // which looks at the last finding only. If that is a missing echo the status is 3, even when
    // earlier findings said that the device exists and may be opened. A change to the order of the
    // findings would therefore break both this text and the exit status.
    if (command == QStringLiteral("check")) {
        return QStringLiteral(
            "usage: presvik-cli check GAUGE\n"
            "Why a port does not work: whether its device exists and who holds it, whether you may open it,\n"
            "then one identification of the gauge, telling a missing echo from a silent gauge and from a\n"
            "garbled answer. Each finding is a line that says what to do; the last one is the verdict.\n"
            "Exit status 0 when the gauge answered.\n");
    }
    // --backups is described here instead of through kBackupOptions: for this command it is the
    // folder to list, not the place to keep a new backup, and --no-backup would have no meaning.
    if (command == QStringLiteral("backups")) {
        return QStringLiteral(
            "usage: presvik-cli backups [--backups DIR] [--json]\n"
            "The backups kept before each change to a gauge, by the window and by write-config, leak-stop\n"
            "and adjust: one line each, by gauge and newest first, with what was about to change and the file.\n"
            "The window opens one into its Units page (Configuration > Backups...); write-config FILE writes\n"
            "its display configuration back to the gauge it was made of, exactly.\n"
            "Options:\n"
            "  --backups DIR    the folder to list; default: ~/.local/share/Presvik/backups\n"
            "  --json           one JSON document\n");
    }
    // Only --json is listed as its own option. The ways to name the gauge and the records options
    // come from kCommonInBrief, which helpText adds.
    if (command == QStringLiteral("info")) {
        return QStringLiteral(
            "usage: presvik-cli info GAUGE [--json]\n"
            "Identification and device information: what the General page shows after a Read.\n"
            "Options:\n"
            "  --json           one JSON document\n");
    }
    // {port} is printed as it stands, since no substitution is applied to these texts. Following
    // the rule stated, "bench-{port}.Tarn" with --port 3,4 gives bench-3.Tarn and bench-4.Tarn, so
    // each gauge gets a file of its own. This command only reads the gauge, which is why the
    // backup options are not appended.
    if (command == QStringLiteral("read-config")) {
        return QStringLiteral(
            "usage: presvik-cli read-config GAUGE -o FILE.Tarn\n"
            "Reads the display configuration into a configuration file, the file the window's Save writes\n"
            "after a Read. With several ports, {port} in the name is replaced by the COM number.\n"
            "Options:\n"
            "  -o FILE          the configuration file to write (also --output FILE)\n");
    }
    // The backup options follow because this command changes the gauge unless --dry-run is given.
    // "--to-another-gauge" with its indent is 20 columns wide, one more than the option column, so
    // its description starts on a line of its own. --json is tied to --dry-run in the text, which
    // a reader of the usage line alone would not see.
    if (command == QStringLiteral("write-config")) {
        return QStringLiteral(
                   "usage: presvik-cli write-config GAUGE FILE.Tarn [--dry-run] [--to-another-gauge] [--json]\n"
                   "Reads the gauge and prints every difference to the file in words. Without --dry-run it then\n"
                   "writes the file with the exchanges of the window's Write, reads the gauge back and verifies it.\n"
                   "A file of another device type, or one that is damaged, is refused before anything is written.\n"
                   "A backup writes back the bytes the gauge held, exactly, and only to the gauge it was made of\n"
                   "(its serial number); --to-another-gauge writes it to another gauge of its type.\n"
                   "Options:\n"
                   "  --dry-run        print the differences only; nothing is written\n"
                   "  --to-another-gauge\n"
                   "                   write a backup to a gauge it was not made of\n"
                   "  --json           with --dry-run: one JSON document\n") +
               QString::fromLatin1(kBackupOptions);
    }
    // The bar between --count and --duration marks them as alternatives. At four ticks a second,
    // --count 40 runs for about as long as --duration 10. The {port} rule is the same as for
    // read-config, and here it keeps several gauges from sharing one CSV name.
    if (command == QStringLiteral("monitor")) {
        return QStringLiteral(
            "usage: presvik-cli monitor GAUGE [--count N | --duration S] [--csv FILE] [--json]\n"
            "Live values four times a second, one line per tick (JSON lines with --json), until N ticks,\n"
            "S seconds or Ctrl+C. --csv writes each tick to FILE as it comes (ISO 8601 times, a point as\n"
            "the decimal mark); with several ports, {port} in the name is replaced by the COM number.\n"
            "Options:\n"
            "  --count N        stop after N ticks\n"
            "  --duration S     stop after S seconds\n"
            "  --csv FILE       write each tick to FILE as it comes\n"
            "  --json           one JSON object per tick\n");
    }
    // The two limits are far apart: 18 hours is 64800 seconds, while 1:39:59 is 99 minutes and 59
    // seconds, or 5999 seconds. Since minutes past 59 are refused, a time of 90 minutes is typed
    // as 1:30:00 and not as 0:90:00. The text ends with the heading "Options:" because the
    // appended backup options are the only ones listed under it.
    if (command == QStringLiteral("leak-stop")) {
        return QStringLiteral(
                   "usage: presvik-cli leak-stop GAUGE H:MM:SS\n"
                   "Sets the stop time of the leak test (device type 8) within the firmware's limits: 18 hours,\n"
                   "or 1:39:59 on firmware up to 11.19. Minutes and seconds past 59 are refused.\n"
                   "Options:\n") +
               QString::fromLatin1(kBackupOptions);
    }
    // Two usage lines, because the forms exclude each other: --factory needs no values, while the
    // computed adjustment needs all four. Actual is what the gauge shows and target is what the
    // reference says; swapping them would turn the correction around. By the limits stated, a gain
    // of 2.5 is written only with --force.
    if (command == QStringLiteral("adjust")) {
        return QStringLiteral(
                   "usage: presvik-cli adjust GAUGE --factory\n"
                   "       presvik-cli adjust GAUGE --zero-actual A --fs-actual B --zero-target C --fs-target D\n"
                   "Sets zero and gain to the factory settings (0 and 1), or computes them from the values the\n"
                   "gauge shows at zero and full scale (actual) and the reference pressures (target), in bar,\n"
                   "writes them and reads them back.\n"
                   "Options:\n"
                   "  --factory        zero 0 and gain 1\n"
                   "  --zero-actual A  the value the gauge shows at zero, in bar\n"
                   "  --fs-actual B    the value the gauge shows at full scale\n"
                   "  --zero-target C  the reference pressure at zero\n"
                   "  --fs-target D    the reference pressure at full scale\n"
                   "  --force          write a gain outside 0.5 to 2 or a zero beyond the gauge's range too\n") +
               QString::fromLatin1(kBackupOptions);
    }
    // Three usage forms, of which --abandon is the only one without a gauge. Some lines are split
    // into two literals with no \n between them; they print as one line. The percent signs, as in
    // "rh=%", are safe from substitution only as long as the text is joined with + and never
    // passed through arg(). The degree sign is possible because it stands inside QStringLiteral;
    // in the constants converted with fromLatin1 it would come out garbled.
    if (command == QStringLiteral("calibrate")) {
        // The exit statuses are told again at the end because kCommonInBrief leaves out 6 and 7
        // and cannot say what 3, 4 and 5 mean for a calibration. Note the order of the last two: a
        // gauge that does not conform and whose calibration could not be recorded gives 6, not 7,
        // so here the higher number does not win.
        return QStringLiteral(
                   "usage: presvik-cli calibrate GAUGE --standard ID --mpe PERCENT [--reference-port M | "
                   "--reference-file F]\n"
                   "                             [--override REASON] [--sequence A|B|C|quick] [--adjust]\n"
                   "                             [--guard-band] [--ambient t=C,rh=%,p=BAR] [--json]\n"
                   "       presvik-cli calibrate GAUGE --resume ID [--reference-port M | --reference-file F] [--json]\n"
                   "       presvik-cli calibrate --abandon ID [--sim TYPE] [--records DATABASE]\n"
                   "Calibrates a gauge against a reference: as found, with --adjust the digital adjust and as left.\n"
                   "Each point as it is taken, then the evaluation and the verdict; recorded point by point.\n"
                   "On a port the operator sets each pressure when asked on stderr (\"Set 4.000 bar, then press\n"
                   "Enter\"); the reference is the gauge on --reference-port, read at the same moments, the values of\n"
                   "--reference-file, or else typed when asked. End of input or Ctrl+C stops with the points kept\n"
                   "in the open calibration, which --resume goes on with and --abandon gives up.\n"
                   "--sim calibrates the simulated gauge against the simulated reference on the simulated bench,\n"
                   "in the simulator's time (a sequence in seconds); it needs no --standard, and --mpe is 0.1 unless\n"
                   "given. The resolution is the gauge's display step: coefficient 92 on device classes 10 and 11,\n"
                   "else 0.001 bar.\n"
                   "Options:\n"
                   "  --standard ID    the reference standard (presvik-cli standards lists them): its uncertainty\n"
                   "                   counts; one past its due date or short of the gauge's range is refused\n"
                   "  --override REASON\n"
                   "                   use a refused standard all the same; the reason is recorded\n"
                   "  --reference-port M\n"
                   "                   the reference gauge of this family on COM M\n"
                   "  --reference-file F\n"
                   "                   one reference value in bar per line, in the order of the points (as found,\n"
                   "                   the adjust's zero and full scale, as left); blank lines and # comments do\n"
                   "                   not count; a damaged file, or one with more or fewer values than the\n"
                   "                   calibration takes, is refused before anything is written\n"
                   "  --sequence S     A, B or C (DKD-R 6-1) or quick; default: chosen from the permissible error\n"
                   "  --adjust         adjust zero and gain between as found and as left\n"
                   "  --mpe PERCENT    the gauge's maximum permissible error in % of its span; required but with "
                   "--sim\n"
                   "  --guard-band     conform only with a guard band of U (default: simple acceptance)\n"
                   "  --ambient t=C,rh=%,p=BAR\n"
                   "                   the ambient temperature (°C), humidity (%) and air pressure (bar), any of them\n"
                   "  --resume ID      go on with an open calibration of this gauge, as it began; refused when its\n"
                   "                   standard no longer serves (an override is recorded only at the start)\n"
                   "  --abandon ID     give up an open calibration; its points stay recorded\n"
                   "  --json           one JSON document\n"
                   "Exit status 3: the gauge or the reference failed, a reference value missing, a reading that\n"
                   "never settled; 4: a standard refused, a damaged reference file, standard input ended at a prompt;\n"
                   "5: the adjust read back other factors; 6: the calibration could not be recorded (before 7);\n"
                   "7: the gauge does not conform (as left when adjusted, else as found); 130: stopped, the points\n"
                   "kept.\n") +
               QString::fromLatin1(kBackupOptions);
    }
    // The doubled backslashes print as single ones: the reader sees \n and \password, which are to
    // be typed just like that. set takes KEY=VALUE pairs instead of options, so the keys it knows
    // are listed in the description and not under "Options:". A new setting has to be added to
    // that list to be found.
    if (command == QStringLiteral("lab")) {
        return QStringLiteral(
            "usage: presvik-cli lab [--json] [--records DATABASE]\n"
            "       presvik-cli lab set KEY=VALUE...\n"
            "       presvik-cli lab init --records DATABASE\n"
            "       presvik-cli lab add-person LOGIN --name \"FULL NAME\" --role bench|approver|admin\n"
            "The lab as its records keep it: its settings (Name, Address, Country, Place, Accreditation, Logo,\n"
            "NumberPattern, ApprovalRequired, StatesDueDate) and its people, each with its history. set, init\n"
            "and add-person are the lab's administrator's: set records new values (Logo=FILE keeps the picture\n"
            "itself, Address takes \\n between lines); init, run as the database's owner, brings a PostgreSQL\n"
            "server's schema forward and makes the roles presvik_bench, presvik_approver and presvik_admin\n"
            "with their rights; add-person records a person and, on PostgreSQL, makes their login role in\n"
            "their group (its password the person sets with psql's \\password, never on a command line).\n"
            "Options:\n"
            "  --name \"FULL NAME\"  as certificates name the person\n"
            "  --role ROLE        bench (records gauges and calibrations), approver (approves and issues\n"
            "                     certificates; also a bench) or admin (settings, people, standards)\n"
            "  --json             one JSON document\n");
    }
    // U is an expanded uncertainty, so its meaning depends on K: 0.002 bar with the default factor
    // of 2 stands for a standard uncertainty of 0.001 bar. A certificate that states another
    // factor needs --k, or the uncertainty would be read wrongly. The due date itself still counts
    // as a day on which the standard serves.
    if (command == QStringLiteral("standards")) {
        return QStringLiteral(
            "usage: presvik-cli standards [--json] [--sim TYPE] [--records DATABASE]\n"
            "       presvik-cli standards add --maker X --model Y --serial S --range MIN:MAX --uncertainty U\n"
            "                                 [--k K] --certificate C --due YYYY-MM-DD [--device-type T]\n"
            "The reference standards calibrate uses, the newest certificate of each, those past their due\n"
            "date marked PAST DUE; add records one as its calibration certificate states it (a new\n"
            "certificate: the same maker, model and serial number again).\n"
            "Options:\n"
            "  --maker X        who made it\n"
            "  --model Y        its model\n"
            "  --serial S       its serial number\n"
            "  --range MIN:MAX  the range it covers, in bar\n"
            "  --uncertainty U  its expanded uncertainty in bar\n"
            "  --k K            the coverage factor of U; default 2\n"
            "  --certificate C  the certificate's number\n"
            "  --due DATE       the day it is due for calibration; it serves up to that day\n"
            "  --device-type T  a reference gauge of this family: its device type, 1 to 12, with the\n"
            "                   gauge's serial number as --serial; calibrate reads it on --reference-port\n"
            "  --json           one JSON document\n");
    }
    // The due date is derived and not typed in: a gauge whose last counting calibration was closed
    // in March, with an interval of 12 months, is due the next March. A quick check in between
    // does not move it. Zero has a different meaning in each option: --due 0 asks for what is due
    // today or overdue, --interval 0 removes the interval.
    if (command == QStringLiteral("gauges")) {
        return QStringLiteral(
            "usage: presvik-cli gauges [SEARCH] [--json] [--sim TYPE] [--records DATABASE]\n"
            "       presvik-cli gauges --due DAYS [--json]\n"
            "       presvik-cli gauges SERIAL --interval MONTHS [--device-type TYPE]\n"
            "The gauges the records know, newest seen first: serial number, device, firmware, when first and\n"
            "last seen (local time; UTC in JSON). SEARCH matches the serial number, the device or the date.\n"
            "--due lists the gauges due for calibration within DAYS and those overdue, the most urgent first:\n"
            "due is the last closed calibration by sequence A, B or C plus the gauge's interval, which\n"
            "--interval sets (a quick check does not count); a gauge that calibration left not conforming\n"
            "is listed as NOT CONFORMING, before all others.\n"
            "Options:\n"
            "  --due DAYS       the gauges due within DAYS days (0: today) or overdue\n"
            "  --interval N     the gauge's calibration interval in months, 1 to 120; 0 clears it\n"
            "  --device-type T  the gauge's device type, where its serial number is not enough\n"
            "  --json           one JSON document\n");
    }
    // Several statements here are kept by certificateCommand and have to change with it: the
    // customer is required at first issue, a second issue needs --revise, a revision takes over
    // what is not given, and a draft is written before the approval. The address shows \n as two
    // characters, which withLineBreaks turns into a line break. Statuses 4 and 6 are explained
    // here because the appended records lines describe them only in general terms.
    if (command == QStringLiteral("certificate")) {
        return QStringLiteral(
            "usage: presvik-cli certificate CALIBRATION-ID [-o FILE.pdf] [--dcc FILE.xml] [--json]\n"
            "                               [--customer NAME] [--customer-address TEXT] [--condition TEXT]\n"
            "                               [--received YYYY-MM-DD] [--revise REASON]\n"
            "       presvik-cli certificate CALIBRATION-ID --approve [--draft FILE.pdf]\n"
            "       presvik-cli certificate CALIBRATION-ID --draft FILE.pdf [--customer NAME] [...]\n"
            "The certificate of a closed calibration (its id is in the output of calibrate): issued once, as a\n"
            "PDF for people and a Digital Calibration Certificate (XML) for machines, both kept in the\n"
            "records, which never change; exported again byte for byte. The lab's name, address, country,\n"
            "logo, number pattern and whether a second person approves come from [Lab] of the settings file\n"
            "(the window's Calibration > Lab details). The results are computed again from the calibration's\n"
            "points; a calibration whose recorded evaluation does not follow from them is refused.\n"
            "Options:\n"
            "  -o FILE.pdf      write the PDF certificate\n"
            "  --dcc FILE.xml   write the DCC\n"
            "  --customer NAME  the customer (required for the first issue)\n"
            "  --customer-address TEXT  the customer's address; \\n between lines\n"
            "  --condition TEXT the gauge's condition as received\n"
            "  --received DATE  the day the gauge was received; default: the day of calibration\n"
            "  --revise REASON  issue a revision that replaces the current certificate; what is not given\n"
            "                   is taken from it\n"
            "  --approve        approve the certificate as the user running this, who must not be the one\n"
            "                   who calibrated; prints the results first\n"
            "  --draft FILE.pdf write a draft of the certificate, marked \"Draft\", and print the results;\n"
            "                   nothing is issued or recorded (with --approve: before the approval)\n"
            "  --json           one JSON document\n"
            "Exit status 4: refused (not closed, issued already, approval missing, lab details missing, the\n"
            "recorded evaluation not following from the points);\n"
            "6: the records cannot be read or written.\n");
    }
    // The serial number is required, unlike the optional SEARCH of gauges. The plain output shows
    // the bytes that a change replaced; the bytes written in their place are promised only with
    // --json.
    if (command == QStringLiteral("history")) {
        return QStringLiteral(
            "usage: presvik-cli history SERIAL [--json] [--sim TYPE] [--records DATABASE]\n"
            "Everything recorded of the gauge with this serial number, oldest first: time, what was done,\n"
            "through which face, by whom and where, the result, and the bytes each change replaced.\n"
            "--json gives the bytes before and after too, by index and coefficient.\n"
            "Options:\n"
            "  --json           one JSON document\n");
    }
    // One branch serves both subcommands, since helpText receives only the command's name. Both
    // can be run again: by this text an event is sent once and a file recorded once. The backups
    // folder can be given as DIR or with --backups, and --sim moves the default to its simulated/
    // subfolder.
    if (command == QStringLiteral("records")) {
        return QStringLiteral(
            "usage: presvik-cli records sync [--sim TYPE] [--records DATABASE]\n"
            "       presvik-cli records import-backups [DIR] [--backups DIR] [--sim TYPE] [--records DATABASE]\n"
            "sync sends the events kept on this PC while the database could not be written, each once.\n"
            "import-backups records the backups of DIR and its subfolders, each file once; DIR defaults to\n"
            "the backups folder (its simulated/ folder with --sim).\n"
            "Options:\n"
            "  --backups DIR    the backups folder; default: ~/.local/share/Presvik/backups\n");
    }
    // Reached for an unknown name and for an empty one; helpText answers both with the program's
    // help.
    return QString();
}

}  // namespace

// Puts a help text together from the command's own part and one of three common endings, chosen by
// what the command works on: the records, a gauge, or neither. Without an own part the result is
// the program's help, so a caller always gets a text and a mistyped command is not reported here.
QString helpText(const QString &command) {
    const QString own = commandHelp(command);
    if (!own.isEmpty()) {
        // For these commands --sim selects the simulated gauge's records and does not name a gauge
        // to talk to, so the gauge ending would be misleading. A new command on the records has to
        // be added to this list; otherwise it falls through to kCommonInBrief and its help offers
        // --port and --device.
        if (command == QStringLiteral("gauges") || command == QStringLiteral("history") ||
            command == QStringLiteral("records") || command == QStringLiteral("standards") ||
            command == QStringLiteral("certificate") || command == QStringLiteral("lab")) {
            return own + QString::fromLatin1(kRecordsCommon);
        }
        // Only these two need naming, because whatever is in neither list counts as a command on a
        // gauge. calibrate is among those, although its --abandon form takes no gauge.
        const bool noGauge = command == QStringLiteral("ports") || command == QStringLiteral("backups");
        return own + QString::fromLatin1(noGauge ? kCommonWithoutGauge : kCommonInBrief);
    }
    // The program's help is the only place that prints kGaugeOptions and kExitStatuses, and the
    // brief endings refer to it for the details. The list of commands is written by hand and not
    // derived from commandHelp, so both have to be kept in step.
    return QStringLiteral(
               "usage: presvik-cli COMMAND [OPTIONS]\n"
               "Reads and sets up the program's pressure gauges from a shell, many at once.\n"
               "Commands:\n"
               "  ports         the serial ports and their COM numbers\n"
               "  check         why a port does not work, or the gauge that answers on it\n"
               "  info          identification and device information\n"
               "  read-config   the display configuration into a configuration file (*.Tarn)\n"
               "  write-config  a configuration file into the gauge, with its differences and a check\n"
               "  monitor       live values four times a second, to the screen and a CSV file\n"
               "  leak-stop     the stop time of the leak test\n"
               "  adjust        zero and gain: factory settings or a two-point adjustment\n"
               "  calibrate     as found, adjust and as left against a reference, with its records\n"
               "  backups       the backups kept before each change to a gauge\n"
               "  gauges        the gauges the records know\n"
               "  history       everything recorded of a gauge, with the bytes each change replaced\n"
               "  records       sync: send the events kept on this PC; import-backups: record the backups\n"
               "  standards     the reference standards for calibrate; add: record one\n"
               "  certificate   a calibration's certificate: issued once as PDF and DCC, approved, exported\n"
               "  lab           the lab's settings and people in the records; set, init, add-person\n"
               "presvik-cli COMMAND --help tells more of each.\n") +
           QString::fromLatin1(kGaugeOptions) + QString::fromLatin1(kExitStatuses);
}

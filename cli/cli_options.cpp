#include "cli/cli_options.h"

#include <QSet>
#include <algorithm>
#include <cmath>

namespace {

const QStringList kCommands{"ports",   "check",     "info",   "read-config", "write-config",
                            "monitor", "leak-stop", "adjust", "backups"};

bool needsGauge(const QString &command) {
    return command != QStringLiteral("ports") && command != QStringLiteral("backups");
}

bool changesGauge(const QString &command) {
    return command == QStringLiteral("write-config") || command == QStringLiteral("leak-stop") ||
           command == QStringLiteral("adjust");
}

std::optional<long long> positiveInteger(const QString &text) {
    bool ok = false;
    const long long n = text.toLongLong(&ok);
    return ok && n > 0 ? std::optional<long long>(n) : std::nullopt;
}

}  // namespace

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
        const bool digits = !s.isEmpty() && std::all_of(s.begin(), s.end(), [](QChar c) { return c.isDigit(); });
        return ok && digits && n >= 1 && n <= 99 ? std::optional<int>(n) : std::nullopt;
    };
    for (const QString &part : text.split(QChar(','))) {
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
        if (!first || !last || *first > *last) {
            return std::nullopt;
        }
        for (int n = *first; n <= *last; ++n) {
            add(n);
        }
    }
    return ports;
}

ParsedCommandLine parseCommandLine(const QStringList &given) {
    if (given.isEmpty()) {
        return UsageError{QStringLiteral("a command is missing"), QString()};
    }
    // Options may also come before the command: "--sim 4 info" is "info --sim 4".
    QStringList arguments = given;
    if (arguments.front().startsWith(QChar('-')) && arguments.front() != QStringLiteral("--help") &&
        arguments.front() != QStringLiteral("-h")) {
        const auto command =
            std::find_if(arguments.begin(), arguments.end(), [](const QString &a) { return kCommands.contains(a); });
        if (command != arguments.end()) {
            arguments.move(std::distance(arguments.begin(), command), 0);
        }
    }
    const QString command = arguments.front();
    if (command == QStringLiteral("--help") || command == QStringLiteral("-h") || command == QStringLiteral("help")) {
        return HelpRequest{arguments.size() > 1 ? arguments[1] : QString()};
    }
    if (!kCommands.contains(command)) {
        return UsageError{QStringLiteral("unknown command \"%1\"").arg(command), QString()};
    }
    CliOptions o;
    o.command = command;
    const auto error = [&](const QString &message) { return UsageError{message, command}; };
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString arg = arguments[i];
        const auto value = [&]() -> std::optional<QString> {
            if (i + 1 >= arguments.size()) {
                return std::nullopt;
            }
            return arguments[++i];
        };
        const auto only = [&](std::initializer_list<const char *> commands) {
            for (const char *c : commands) {
                if (command == QLatin1String(c)) {
                    return true;
                }
            }
            return false;
        };
        if (arg == QStringLiteral("--help") || arg == QStringLiteral("-h")) {
            return HelpRequest{command};
        }
        if (arg == QStringLiteral("--bluetooth")) {
            o.bluetooth = true;
        } else if (arg == QStringLiteral("--json")) {
            o.json = true;
        } else if (arg == QStringLiteral("--trace")) {
            o.trace = true;
        } else if (arg == QStringLiteral("--no-backup")) {
            if (!changesGauge(command)) {
                return error(QStringLiteral("%1 has no option %2").arg(command, arg));
            }
            o.noBackup = true;
        } else if (arg == QStringLiteral("--to-another-gauge")) {
            if (!only({"write-config"})) {
                return error(QStringLiteral("%1 has no option %2").arg(command, arg));
            }
            o.toAnotherGauge = true;
        } else if (arg == QStringLiteral("--dry-run") || arg == QStringLiteral("--factory")) {
            if (!only({arg == QStringLiteral("--dry-run") ? "write-config" : "adjust"})) {
                return error(QStringLiteral("%1 has no option %2").arg(command, arg));
            }
            (arg == QStringLiteral("--dry-run") ? o.dryRun : o.factory) = true;
        } else if (arg.startsWith(QStringLiteral("--")) || (arg.startsWith(QChar('-')) && arg.size() == 2)) {
            const std::optional<QString> v = value();
            if (!v) {
                return error(QStringLiteral("%1 needs a value").arg(arg));
            }
            if (arg == QStringLiteral("--port")) {
                const std::optional<std::vector<int>> ports = parsePortList(*v);
                if (!ports) {
                    return error(
                        QStringLiteral("--port takes COM numbers 1 to 99 and ranges (3,4,7-9), not \"%1\"").arg(*v));
                }
                o.ports = *ports;
            } else if (arg == QStringLiteral("--device")) {
                o.device = *v;
            } else if (arg == QStringLiteral("--sim")) {
                bool ok = false;
                const int type = v->toInt(&ok);
                if (!ok || type < 1 || type > 12) {
                    return error(QStringLiteral("--sim takes a device type 1 to 12, not \"%1\"").arg(*v));
                }
                o.simType = type;
            } else if (arg == QStringLiteral("--settings")) {
                o.settings = *v;
            } else if (arg == QStringLiteral("--backups") && (changesGauge(command) || only({"backups"}))) {
                o.backupFolder = *v;
            } else if ((arg == QStringLiteral("-o") || arg == QStringLiteral("--output")) && only({"read-config"})) {
                o.outputFile = *v;
            } else if (arg == QStringLiteral("--count") && only({"monitor"})) {
                o.count = positiveInteger(*v);
                if (!o.count) {
                    return error(QStringLiteral("--count takes a whole number above 0, not \"%1\"").arg(*v));
                }
            } else if (arg == QStringLiteral("--duration") && only({"monitor"})) {
                bool ok = false;
                const double seconds = v->toDouble(&ok);
                if (!ok || !std::isfinite(seconds) || seconds <= 0) {
                    return error(QStringLiteral("--duration takes seconds above 0, not \"%1\"").arg(*v));
                }
                o.duration = seconds;
            } else if (arg == QStringLiteral("--csv") && only({"monitor"})) {
                o.csvFile = *v;
            } else if (arg == QStringLiteral("--zero-actual") && only({"adjust"})) {
                o.zeroActual = *v;
            } else if (arg == QStringLiteral("--fs-actual") && only({"adjust"})) {
                o.fsActual = *v;
            } else if (arg == QStringLiteral("--zero-target") && only({"adjust"})) {
                o.zeroTarget = *v;
            } else if (arg == QStringLiteral("--fs-target") && only({"adjust"})) {
                o.fsTarget = *v;
            } else {
                return error(QStringLiteral("%1 has no option %2").arg(command, arg));
            }
        } else {
            o.arguments << arg;
        }
    }

    const int targets = (o.ports.empty() ? 0 : 1) + (o.device.isEmpty() ? 0 : 1) + (o.simType ? 1 : 0);
    if (needsGauge(command) && targets != 1) {
        return error(QStringLiteral("name the gauge with one of --port, --device and --sim"));
    }
    if (!needsGauge(command) && targets != 0) {
        return error(QStringLiteral("%1 takes no gauge").arg(command));
    }
    const bool jsonCommand = command == QStringLiteral("ports") || command == QStringLiteral("backups") ||
                             command == QStringLiteral("info") || command == QStringLiteral("monitor") ||
                             (command == QStringLiteral("write-config") && o.dryRun);
    if (o.json && !jsonCommand) {
        return error(QStringLiteral("--json is for ports, backups, info, write-config --dry-run and monitor"));
    }
    const qsizetype wanted =
        command == QStringLiteral("write-config") || command == QStringLiteral("leak-stop") ? 1 : 0;
    if (o.arguments.size() != wanted) {
        return error(wanted == 0 ? QStringLiteral("unexpected argument \"%1\"").arg(o.arguments.value(0))
                                 : (command == QStringLiteral("write-config")
                                        ? QStringLiteral("name one configuration file")
                                        : QStringLiteral("give the stop time as H:MM:SS")));
    }
    if (command == QStringLiteral("read-config") && o.outputFile.isEmpty()) {
        return error(QStringLiteral("name the file to write with -o FILE.Tarn"));
    }
    if (o.count && o.duration) {
        return error(QStringLiteral("give --count or --duration, not both"));
    }
    if (command == QStringLiteral("adjust")) {
        const int values =
            (o.zeroActual ? 1 : 0) + (o.fsActual ? 1 : 0) + (o.zeroTarget ? 1 : 0) + (o.fsTarget ? 1 : 0);
        if (o.factory ? values != 0 : values != 4) {
            return error(
                QStringLiteral("give --factory, or all of --zero-actual, --fs-actual, --zero-target and --fs-target"));
        }
    }
    return o;
}

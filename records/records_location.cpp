#include "records/records_location.h"

#include <QDir>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QStringList>
#include <QUrl>
#include <QUrlQuery>
#include <algorithm>
#include <utility>
#include <vector>

namespace {

// A server that has gone must not hold the window for long, unless the name says otherwise: libpq waits 5 s for
// a connection, and a connection made gives up once what it sent has gone 10 s without an answer from the
// server's host (a network that is gone would hold a request for a quarter of an hour).
const std::pair<const char *, const char *> kTimeouts[] = {{"connect_timeout", "5"}, {"tcp_user_timeout", "10000"}};

// libpq's connection keywords the records accept; "password" and "sslpassword" are refused apart.
const QStringList kLibpqKeys = {
    QStringLiteral("host"),
    QStringLiteral("hostaddr"),
    QStringLiteral("port"),
    QStringLiteral("dbname"),
    QStringLiteral("user"),
    QStringLiteral("passfile"),
    QStringLiteral("service"),
    QStringLiteral("connect_timeout"),
    QStringLiteral("client_encoding"),
    QStringLiteral("options"),
    QStringLiteral("application_name"),
    QStringLiteral("fallback_application_name"),
    QStringLiteral("keepalives"),
    QStringLiteral("keepalives_idle"),
    QStringLiteral("keepalives_interval"),
    QStringLiteral("keepalives_count"),
    QStringLiteral("tcp_user_timeout"),
    QStringLiteral("sslmode"),
    QStringLiteral("sslcompression"),
    QStringLiteral("sslcert"),
    QStringLiteral("sslkey"),
    QStringLiteral("sslrootcert"),
    QStringLiteral("sslcrl"),
    QStringLiteral("sslcrldir"),
    QStringLiteral("sslsni"),
    QStringLiteral("ssl_min_protocol_version"),
    QStringLiteral("ssl_max_protocol_version"),
    QStringLiteral("requirepeer"),
    QStringLiteral("require_auth"),
    QStringLiteral("channel_binding"),
    QStringLiteral("gssencmode"),
    QStringLiteral("krbsrvname"),
    QStringLiteral("gsslib"),
    QStringLiteral("target_session_attrs"),
    QStringLiteral("load_balance_hosts"),
};

QString passwordRefused() {
    return QStringLiteral(
        "The records database name holds a password; a password belongs in ~/.pgpass, the service file "
        "(~/.pg_service.conf) or PGPASSWORD, never in the name.");
}

// Only the scheme is repeated: the rest may hold a secret.
QString unknownScheme(const QString &scheme) {
    return QStringLiteral(
               "A records database is no %1:// address: give a file path (SQLite), a postgresql:// address or "
               "libpq options such as service=NAME (PostgreSQL).")
        .arg(scheme);
}

// A value as libpq's connection text takes it: quoted when it holds a space, a quote or a backslash.
QString conninfoValue(const QString &value) {
    static const QRegularExpression kNeedsQuotes(QStringLiteral("[\\s'\\\\]"));
    if (!value.isEmpty() && !value.contains(kNeedsQuotes)) {
        return value;
    }
    QString escaped = value;
    escaped.replace(QLatin1Char('\\'), QStringLiteral("\\\\")).replace(QLatin1Char('\''), QStringLiteral("\\'"));
    return QLatin1Char('\'') + escaped + QLatin1Char('\'');
}

// One libpq keyword into the location: the fields Qt SQL's driver takes apart, the rest as options.
bool applyKey(RecordsLocation &location, const QString &key, const QString &value, QString &problem) {
    if (key == QLatin1String("password") || key == QLatin1String("sslpassword")) {
        problem = passwordRefused();
        return false;
    }
    if (!kLibpqKeys.contains(key)) {
        problem = QStringLiteral("The records database name holds \"%1\", which is no PostgreSQL connection option.")
                      .arg(key);
        return false;
    }
    // The driver joins the options with ';' and turns each ';' into a space: a value cannot hold one.
    if (value.contains(QLatin1Char(';'))) {
        problem = QStringLiteral("The records database option %1 cannot hold ';'.").arg(key);
        return false;
    }
    if (key == QLatin1String("host")) {
        location.host = value;
    } else if (key == QLatin1String("dbname")) {
        location.database = value;
    } else if (key == QLatin1String("user")) {
        location.user = value;
    } else if (key == QLatin1String("port")) {
        bool ok = false;
        const int port = value.toInt(&ok);
        if (!ok || port < 1 || port > 65535) {
            problem = QStringLiteral("The records database port \"%1\" is no port number.").arg(value);
            return false;
        }
        location.port = port;
    } else {
        if (!location.options.isEmpty()) {
            location.options += QLatin1Char(';');
        }
        location.options += key + QLatin1Char('=') + conninfoValue(value);
    }
    return true;
}

void addTimeouts(RecordsLocation &location) {
    for (const auto &[key, value] : kTimeouts) {
        const QString option = QLatin1String(key) + QLatin1Char('=');
        const QStringList given = location.options.split(QLatin1Char(';'));
        if (std::none_of(given.begin(), given.end(), [&](const QString &o) { return o.startsWith(option); })) {
            if (!location.options.isEmpty()) {
                location.options += QLatin1Char(';');
            }
            location.options += option + QLatin1String(value);
        }
    }
}

std::optional<RecordsLocation> ofUri(const QString &name, QString &problem) {
    // Looked for in the text itself, before anything else, so that no message ever repeats a password: a
    // "user:password@" before the host, or a password among the query's options. As libpq reads it, the user
    // and password run up to an '@' with no '/' before it, whatever '?' or '#' they hold.
    const qsizetype authorityStart = name.indexOf(QStringLiteral("://")) + 3;
    const qsizetype queryStart = name.indexOf(QLatin1Char('?'));
    const QString authority = name.mid(authorityStart).section(QLatin1Char('/'), 0, 0);
    const QUrlQuery query(queryStart < 0 ? QString() : name.mid(queryStart + 1).section(QLatin1Char('#'), 0, 0));
    // Also "user:pass/word@host", which libpq reads as no password at all but which was meant as one.
    const QString beforeQuery = name.mid(authorityStart, queryStart < 0 ? -1 : queryStart - authorityStart);
    bool holdsPassword = (authority.contains(QLatin1Char('@')) &&
                          authority.section(QLatin1Char('@'), 0, 0).contains(QLatin1Char(':'))) ||
                         (beforeQuery.contains(QLatin1Char('@')) &&
                          beforeQuery.left(beforeQuery.lastIndexOf(QLatin1Char('@'))).contains(QLatin1Char(':')));
    for (const auto &[key, value] : query.queryItems(QUrl::FullyDecoded)) {
        holdsPassword = holdsPassword || key == QLatin1String("password") || key == QLatin1String("sslpassword");
    }
    if (holdsPassword) {
        problem = passwordRefused();
        return std::nullopt;
    }
    const QUrl url(name, QUrl::StrictMode);
    const QString path = url.path(QUrl::FullyDecoded);
    if (!url.isValid() || url.hasFragment() || path.count(QLatin1Char('/')) > 1) {
        // Not repeated: a malformed address may hold a secret in a place no check above foresaw.
        problem = QStringLiteral("The records database address is malformed (%1).")
                      .arg(url.isValid() ? QStringLiteral("a path of more than a database name")
                                         : QStringLiteral("not a postgresql:// address as libpq reads one"));
        return std::nullopt;
    }
    RecordsLocation location;
    location.kind = RecordsLocation::Kind::PostgreSQL;
    location.name = name;
    location.host = url.host(QUrl::FullyDecoded);
    location.port = url.port(-1);
    location.user = url.userName(QUrl::FullyDecoded);
    location.database = path.mid(1);
    for (const auto &[key, value] : query.queryItems(QUrl::FullyDecoded)) {
        if (!applyKey(location, key, value, problem)) {
            return std::nullopt;
        }
    }
    addTimeouts(location);
    return location;
}

// libpq's "key=value key='quoted value'" text; nullopt when it is not such text.
std::optional<std::vector<std::pair<QString, QString>>> conninfoPairs(const QString &text) {
    std::vector<std::pair<QString, QString>> pairs;
    qsizetype i = 0;
    const auto skipSpaces = [&] {
        while (i < text.size() && text[i].isSpace()) {
            ++i;
        }
    };
    while (true) {
        skipSpaces();
        if (i == text.size()) {
            return pairs;
        }
        const qsizetype keyStart = i;
        while (i < text.size() && (text[i].isLetterOrNumber() || text[i] == QLatin1Char('_'))) {
            ++i;
        }
        const QString key = text.mid(keyStart, i - keyStart);
        skipSpaces();
        if (key.isEmpty() || i == text.size() || text[i] != QLatin1Char('=')) {
            return std::nullopt;
        }
        ++i;
        skipSpaces();
        QString value;
        const bool quoted = i < text.size() && text[i] == QLatin1Char('\'');
        if (quoted) {
            ++i;
        }
        while (i < text.size()) {
            const QChar c = text[i];
            if (quoted ? c == QLatin1Char('\'') : c.isSpace()) {
                break;
            }
            if (c == QLatin1Char('\\') && i + 1 < text.size()) {
                ++i;
            }
            value += text[i];
            ++i;
        }
        if (quoted) {
            if (i == text.size()) {
                return std::nullopt;  // no closing quote
            }
            ++i;
        }
        pairs.emplace_back(key, value);
    }
}

std::optional<RecordsLocation> ofConninfo(const QString &name, QString &problem) {
    const auto pairs = conninfoPairs(name);
    if (!pairs) {
        // The password is not looked for in text that cannot be read; the message does not repeat the name.
        problem = name.contains(QStringLiteral("password"))
                      ? passwordRefused()
                      : QStringLiteral(
                            "The records database options \"%1\" are malformed: write them as "
                            "key=value, a value with spaces in single quotes.")
                            .arg(name);
        return std::nullopt;
    }
    for (const auto &[key, value] : *pairs) {
        if (key == QLatin1String("password") || key == QLatin1String("sslpassword")) {
            problem = passwordRefused();
            return std::nullopt;
        }
    }
    RecordsLocation location;
    location.kind = RecordsLocation::Kind::PostgreSQL;
    location.name = name;
    for (const auto &[key, value] : *pairs) {
        if (!applyKey(location, key, value, problem)) {
            return std::nullopt;
        }
    }
    addTimeouts(location);
    return location;
}

std::optional<RecordsLocation> ofPath(const QString &name) {
    QString path = name;
    if (path == QLatin1String("~") || path.startsWith(QLatin1String("~/"))) {
        path = QDir::homePath() + path.mid(1);
    }
    RecordsLocation location;
    location.kind = RecordsLocation::Kind::SQLite;
    location.path = QDir::cleanPath(QDir::current().absoluteFilePath(path));
    // The absolute path: the same file named from two working folders is one database (and one spool's key).
    location.name = location.path;
    return location;
}

QString dataFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Presvik");
}

}  // namespace

std::optional<RecordsLocation> parseRecordsLocation(const QString &name, QString &problem) {
    const QString given = name.trimmed();
    if (given.isEmpty()) {
        problem = QStringLiteral("No records database is named.");
        return std::nullopt;
    }
    static const QRegularExpression kScheme(QStringLiteral("^([A-Za-z][A-Za-z0-9+.-]*)://"));
    if (const QRegularExpressionMatch scheme = kScheme.match(given); scheme.hasMatch()) {
        const QString s = scheme.captured(1).toLower();
        if (s == QLatin1String("postgresql") || s == QLatin1String("postgres")) {
            return ofUri(given, problem);
        }
        problem = unknownScheme(scheme.captured(1));
        return std::nullopt;
    }
    static const QRegularExpression kConninfo(QStringLiteral("^[A-Za-z_]+\\s*="));
    if (kConninfo.match(given).hasMatch()) {
        return ofConninfo(given, problem);
    }
    return ofPath(given);
}

QString defaultRecordsPath() {
    return dataFolder() + QStringLiteral("/records.sqlite");
}

QString simulatedRecordsPath() {
    return dataFolder() + QStringLiteral("/simulated/records.sqlite");
}

QString defaultSpoolPath() {
    return dataFolder() + QStringLiteral("/records-spool.sqlite");
}

#pragma once

#include <QString>
#include <optional>

// Where the gauge records are kept, named the same way everywhere (the settings file's [Records] Database=,
// presvik-cli --records, the README): a file path for SQLite, a postgresql:// URI or "service=NAME" (with
// further libpq key=value options) for PostgreSQL. A password never appears in the name: libpq's ~/.pgpass,
// service file or environment give it.
struct RecordsLocation {
    enum class Kind { SQLite, PostgreSQL };
    Kind kind = Kind::SQLite;
    QString path;  // SQLite: the database file

    // PostgreSQL, as Qt SQL's driver takes them; what is left empty libpq takes from its environment.
    QString host;
    int port = -1;
    QString database;
    QString user;
    QString options;  // further libpq options, "key=value" joined by ';' (service, sslmode, connect_timeout...)

    // The name as given, for messages, titles and the spool (never holds a secret).
    QString name;
    // The same database under two names (a path and its canonical form, a URI and its options) is one.
    bool operator==(const RecordsLocation &) const = default;
};

// The location a name gives, or nullopt with the message to show. A name holding a password is refused with a
// message that says where the password belongs.
std::optional<RecordsLocation> parseRecordsLocation(const QString &name, QString &problem);

// ~/.local/share/Presvik/records.sqlite
QString defaultRecordsPath();
// The simulated gauge's records, apart from real gauges' so that a demonstration never mixes with them:
// ~/.local/share/Presvik/simulated/records.sqlite
QString simulatedRecordsPath();
// Events that could not be recorded where they belong wait here: ~/.local/share/Presvik/records-spool.sqlite
QString defaultSpoolPath();

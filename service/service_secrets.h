#pragma once

#include <QString>
#include <filesystem>

// The service password and the three service function codes. They are settings: section [Service] of the
// settings file holds each as a salted PBKDF2 hash, never in the clear; while a setting is absent its
// starting value counts, itself kept here only as such a hash. A settings file that exists but cannot be read,
// or a stored hash that is damaged, lets no entry match: it never falls back to the starting value.
enum class ServiceSecret { Password, ConfigurationCheck, ResolutionByCoefficient, ResolutionByScale };

class ServiceSecrets {
public:
    explicit ServiceSecrets(std::filesystem::path settingsFile);

    // Whether an entry equals the secret exactly (case and blanks count); never while problem() says why not.
    bool matches(ServiceSecret secret, const QString &entry) const;
    // Why the secret cannot be checked, naming the settings file and the reason; empty when it can.
    QString problem(ServiceSecret secret) const;
    // Stores a new value (as a new salted hash); false when the settings file cannot be written.
    bool change(ServiceSecret secret, const QString &value) const;

private:
    // The stored hash, or the starting one while the file or its line is absent; empty with the reason in
    // problem when it cannot be read.
    QString storedHash(ServiceSecret secret, QString &problem) const;

    std::filesystem::path settingsFile_;
};

// "pbkdf2-sha256$<iterations>$<salt>$<hash>" (base64) of a value; a fresh random salt when salt is empty.
QString hashServiceSecret(const QString &value, QByteArray salt = {});
bool serviceSecretMatches(const QString &storedHash, const QString &entry);

// PBKDF2 with HMAC-SHA256 (RFC 8018): the key of `length` bytes derived from a password and a salt.
QByteArray pbkdf2HmacSha256(const QByteArray &password, const QByteArray &salt, int iterations, int length);

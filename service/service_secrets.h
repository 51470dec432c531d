#pragma once

#include <QString>
#include <filesystem>

// The service password and the three service function codes. They are settings: section [Service] of the
// settings file holds each as a salted PBKDF2 hash, never in the clear; while a setting is absent its
// starting value counts, itself kept here only as such a hash.
enum class ServiceSecret { Password, ConfigurationCheck, ResolutionByCoefficient, ResolutionByScale };

class ServiceSecrets {
public:
    explicit ServiceSecrets(std::filesystem::path settingsFile);

    // Whether an entry equals the secret exactly (case and blanks count).
    bool matches(ServiceSecret secret, const QString &entry) const;
    // Stores a new value (as a new salted hash); false when the settings file cannot be written.
    bool change(ServiceSecret secret, const QString &value) const;

private:
    std::filesystem::path settingsFile_;
};

// "pbkdf2-sha256$<iterations>$<salt>$<hash>" (base64) of a value; a fresh random salt when salt is empty.
QString hashServiceSecret(const QString &value, QByteArray salt = {});
bool serviceSecretMatches(const QString &storedHash, const QString &entry);

// PBKDF2 with HMAC-SHA256 (RFC 8018): the key of `length` bytes derived from a password and a salt.
QByteArray pbkdf2HmacSha256(const QByteArray &password, const QByteArray &salt, int iterations, int length);

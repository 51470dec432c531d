/*
 * Checks entered service codes against salted PBKDF2 hashes and stores new ones in the settings
 * file. For a check, storedHash() fetches the setting's hash or its starting one, and
 * serviceSecretMatches() derives a hash from the entry with the salt and iteration count found
 * there and compares the two. change() goes the other way: it hashes the new value and saves it.
 * Nothing is cached, so each check reads the file anew and a change counts at once. A file that
 * cannot be read or a damaged setting refuses the entry.
 */
#include "service/service_secrets.h"

#include <QFile>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>
#include <QStringList>
#include <optional>
#include <string_view>
#include <system_error>

#include "configfile/ini_file.h"

namespace {

// Used for new hashes only. Each stored hash carries its own count, so changing this leaves
// existing ones valid.
constexpr int kIterations = 20000;
// parseHash() accepts no other length, so changing this would make the hashes already stored, and
// the starting ones, count as damaged.
constexpr int kHashBytes = 32;
constexpr int kSaltBytes = 16;
constexpr const char *kSection = "Service";

struct SecretSetting {
    const char *key;
    const char *startingHash;  // hash of the starting value
};

// The last case leaves the switch for the return below it, so every path returns a setting.
SecretSetting settingOf(ServiceSecret secret) {
    switch (secret) {
        case ServiceSecret::Password:
            return {"Password",
                    "pbkdf2-sha256$20000$x0RbUysFsfePETtyOXFbhQ==$SnTt27dbbcu8FaP6tIFiwqTafUFS/OmyMp7z/bMfeB8="};
        case ServiceSecret::ConfigurationCheck:
            return {"FunctionCode1",
                    "pbkdf2-sha256$20000$PZizG21IsxO+pRVUGEtETw==$ch8gBoBsdY15wz0UMpuviYS76USD/zt8lgW+XOUD8MM="};
        case ServiceSecret::ResolutionByCoefficient:
            return {"FunctionCode2",
                    "pbkdf2-sha256$20000$IManNTtBh++aJuVZMf6wvA==$FpEzWHHeQsATZKBezjl4gh7l7kEQMxAiQLwjoQteMB0="};
        case ServiceSecret::ResolutionByScale:
            break;
    }
    return {"FunctionCode3",
            "pbkdf2-sha256$20000$sHIkiouIjUhFGBTHvtLIhw==$Ao2ZC57+DrHpjWsHDv9nWQz+IGWKS4CviteLywWXX/k="};
}

// Storing and checking both come through here, so the text is turned into the same UTF-8 bytes
// each time.
QByteArray derive(const QString &value, const QByteArray &salt, int iterations) {
    return pbkdf2HmacSha256(value.toUtf8(), salt, iterations, kHashBytes);
}

// Compares without stopping at the first difference.
bool sameBytes(const QByteArray &a, const QByteArray &b) {
    if (a.size() != b.size()) {
        return false;
    }
    unsigned char diff = 0;
    for (qsizetype i = 0; i < a.size(); ++i) {
        // Gathers the differing bits of all bytes; diff stays 0 only if every pair is equal.
        diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    }
    return diff == 0;
}

struct ParsedHash {
    int iterations = 0;
    QByteArray salt;
    QByteArray expected;
};

// Takes a hash apart as hashServiceSecret() writes it: scheme, iterations, salt and hash,
// separated by $, a character Base64 does not use.
std::optional<ParsedHash> parseHash(const QString &storedHash) {
    const QStringList parts = storedHash.split(QChar('$'));
    bool ok = false;
    // value(1) gives an empty string when the part is missing, which toInt() refuses; parts[0] is
    // read only after the size is known. The upper limit keeps a mistyped count from stalling the
    // check.
    const int iterations = parts.value(1).toInt(&ok);
    if (parts.size() != 4 || parts[0] != QStringLiteral("pbkdf2-sha256") || !ok || iterations < 1 ||
        iterations > 10'000'000) {
        return std::nullopt;  // a setting spoilt by hand unlocks nothing
    }
    ParsedHash parsed{iterations, QByteArray::fromBase64(parts[2].toLatin1()),
                      QByteArray::fromBase64(parts[3].toLatin1())};
    // fromBase64() skips characters that are not Base64 instead of failing, so a spoilt text shows
    // only in the length of its result.
    if (parsed.salt.isEmpty() || parsed.expected.size() != kHashBytes) {
        return std::nullopt;
    }
    return parsed;
}

// The settings file's lines; an empty document while it does not exist yet, nullopt with the reason in problem
// when it exists but cannot be read.
std::optional<IniFile> readSettings(const std::filesystem::path &path, QString &problem) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        std::error_code ec;
        if (std::filesystem::status(path, ec).type() == std::filesystem::file_type::not_found) {
            return IniFile();  // not written yet; a folder that may not be searched is no such case
        }
        problem = file.errorString();
        return std::nullopt;
    }
    const QByteArray bytes = file.readAll();
    // readAll() returns what it got even when reading broke off, so the error is checked before
    // the bytes are used.
    if (file.error() != QFileDevice::NoError) {
        problem = file.errorString();
        return std::nullopt;
    }
    return IniFile::fromBytes(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
}

}  // namespace

// Written out here, not taken from the network module: that library alone would lengthen every start.
QByteArray pbkdf2HmacSha256(const QByteArray &password, const QByteArray &salt, int iterations, int length) {
    // Keyed once: reset() drops the data but keeps the password as the key.
    QMessageAuthenticationCode mac(QCryptographicHash::Sha256, password);
    QByteArray key;
    // Each block gives 32 bytes, and PBKDF2 numbers them from 1. A length of 32 takes one block;
    // 40 would take two, cut to 40 at the end.
    for (quint32 block = 1; key.size() < length; ++block) {
        // The block number goes in with its highest byte first, as PBKDF2 lays down: block 1 is 0,
        // 0, 0, 1.
        const char index[4] = {static_cast<char>(block >> 24), static_cast<char>(block >> 16),
                               static_cast<char>(block >> 8), static_cast<char>(block)};
        mac.reset();
        mac.addData(salt);
        mac.addData(index, 4);
        QByteArray u = mac.result();
        QByteArray t = u;
        // Starts at 1 because the first round is done above: 20000 iterations make 19999 passes
        // here, each result being hashed again and XORed into t.
        for (int i = 1; i < iterations; ++i) {
            mac.reset();
            mac.addData(u);
            u = mac.result();
            for (qsizetype j = 0; j < t.size(); ++j) {
                t[j] = static_cast<char>(t[j] ^ u[j]);
            }
        }
        key += t;
    }
    return key.left(length);
}

// An empty salt asks for a random one, so the same value gives a different text each time; a given
// salt makes the result repeatable.
QString hashServiceSecret(const QString &value, QByteArray salt) {
    if (salt.isEmpty()) {
        salt.resize(kSaltBytes);
        for (char &c : salt) {
            c = static_cast<char>(QRandomGenerator::system()->bounded(256));
        }
    }
    return QStringLiteral("pbkdf2-sha256$%1$%2$%3")
        .arg(kIterations)
        .arg(QString::fromLatin1(salt.toBase64()), QString::fromLatin1(derive(value, salt, kIterations).toBase64()));
}

bool serviceSecretMatches(const QString &storedHash, const QString &entry) {
    const std::optional<ParsedHash> parsed = parseHash(storedHash);
    return parsed && sameBytes(derive(entry, parsed->salt, parsed->iterations), parsed->expected);
}

ServiceSecrets::ServiceSecrets(std::filesystem::path settingsFile) : settingsFile_(std::move(settingsFile)) {}

// Returns either a hash that parseHash() accepts, with problem left alone, or an empty string with
// the reason in problem.
QString ServiceSecrets::storedHash(ServiceSecret secret, QString &problem) const {
    const SecretSetting setting = settingOf(secret);
    const QString file = QString::fromStdString(settingsFile_.string());
    QString reason;
    const std::optional<IniFile> ini = readSettings(settingsFile_, reason);
    if (!ini) {
        problem = QStringLiteral("The settings file %1 cannot be read (%2).").arg(file, reason);
        return {};
    }
    const std::optional<std::string> stored = ini->value(kSection, setting.key);
    if (!stored || stored->empty()) {
        return QString::fromLatin1(setting.startingHash);  // a deleted line brings back the starting value
    }
    const QString hash = QString::fromStdString(*stored);
    if (!parseHash(hash)) {
        problem = QStringLiteral("The setting %1 in section [%2] of the settings file %3 is damaged.")
                      .arg(QString::fromLatin1(setting.key), QString::fromLatin1(kSection), file);
        return {};
    }
    return hash;
}

// problem is checked first, so after a failed read no hash is derived at all.
bool ServiceSecrets::matches(ServiceSecret secret, const QString &entry) const {
    QString problem;
    const QString hash = storedHash(secret, problem);
    return problem.isEmpty() && serviceSecretMatches(hash, entry);
}

QString ServiceSecrets::problem(ServiceSecret secret) const {
    QString problem;
    storedHash(secret, problem);
    return problem;
}

bool ServiceSecrets::change(ServiceSecret secret, const QString &value) const {
    std::optional<IniFile> ini = IniFile::loadForUpdate(settingsFile_);
    if (!ini) {
        return false;  // an unreadable file is not replaced by one holding only this setting
    }
    // Only the hash reaches the file, not the value itself.
    ini->writeString(kSection, settingOf(secret).key, hashServiceSecret(value).toStdString());
    return ini->save(settingsFile_);
}

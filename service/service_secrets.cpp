#include "service/service_secrets.h"

#include <QMessageAuthenticationCode>
#include <QRandomGenerator>
#include <QStringList>

#include "configfile/ini_file.h"

namespace {

constexpr int kIterations = 20000;
constexpr int kHashBytes = 32;
constexpr int kSaltBytes = 16;
constexpr const char *kSection = "Service";

struct SecretSetting {
    const char *key;
    const char *startingHash;  // hash of the starting value
};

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
        diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    }
    return diff == 0;
}

}  // namespace

// Written out here, not taken from the network module: that library alone would lengthen every start.
QByteArray pbkdf2HmacSha256(const QByteArray &password, const QByteArray &salt, int iterations, int length) {
    QMessageAuthenticationCode mac(QCryptographicHash::Sha256, password);
    QByteArray key;
    for (quint32 block = 1; key.size() < length; ++block) {
        const char index[4] = {static_cast<char>(block >> 24), static_cast<char>(block >> 16),
                               static_cast<char>(block >> 8), static_cast<char>(block)};
        mac.reset();
        mac.addData(salt);
        mac.addData(index, 4);
        QByteArray u = mac.result();
        QByteArray t = u;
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
    const QStringList parts = storedHash.split(QChar('$'));
    bool ok = false;
    const int iterations = parts.value(1).toInt(&ok);
    if (parts.size() != 4 || parts[0] != QStringLiteral("pbkdf2-sha256") || !ok || iterations < 1 ||
        iterations > 10'000'000) {
        return false;  // a setting spoilt by hand unlocks nothing
    }
    const QByteArray salt = QByteArray::fromBase64(parts[2].toLatin1());
    const QByteArray expected = QByteArray::fromBase64(parts[3].toLatin1());
    return !salt.isEmpty() && sameBytes(derive(entry, salt, iterations), expected);
}

ServiceSecrets::ServiceSecrets(std::filesystem::path settingsFile) : settingsFile_(std::move(settingsFile)) {}

bool ServiceSecrets::matches(ServiceSecret secret, const QString &entry) const {
    const SecretSetting setting = settingOf(secret);
    const IniFile ini = IniFile::load(settingsFile_).value_or(IniFile());
    const std::optional<std::string> stored = ini.value(kSection, setting.key);
    const QString hash =
        stored && !stored->empty() ? QString::fromStdString(*stored) : QString::fromLatin1(setting.startingHash);
    return serviceSecretMatches(hash, entry);
}

bool ServiceSecrets::change(ServiceSecret secret, const QString &value) const {
    std::optional<IniFile> ini = IniFile::loadForUpdate(settingsFile_);
    if (!ini) {
        return false;  // an unreadable file is not replaced by one holding only this setting
    }
    ini->writeString(kSection, settingOf(secret).key, hashServiceSecret(value).toStdString());
    return ini->save(settingsFile_);
}

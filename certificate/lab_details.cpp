/*
 * Keeps the lab's details in one section of an INI file and judges whether they suffice to issue a
 * certificate. Writing escapes each text and reading reverses it, so an address of several lines
 * survives as one setting. Reading accepts whatever the file holds; the check is a separate call
 * that reports all problems at once instead of stopping at the first.
 */
#include "certificate/lab_details.h"

#include <QFileInfo>
#include <QStringList>

#include "configfile/ini_file.h"
#include "records/certificate_number.h"

namespace {

constexpr const char *kLabSection = "Lab";

// A setting is one line: a line break is kept as "\n" and a backslash as "\\".
std::string escaped(const QString &text) {
    QString line = text;
    // Backslashes are doubled before line breaks are replaced. The other way round, the backslash
    // of a new "\n" would be doubled too and would read back as a backslash and an n.
    line.replace(QLatin1Char('\\'), QLatin1String("\\\\")).replace(QLatin1Char('\n'), QLatin1String("\\n"));
    line.remove(QLatin1Char('\r'));
    return line.toUtf8().toStdString();
}

QString unescaped(const std::string &line) {
    const QString text = QString::fromUtf8(line);
    QString result;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // Scans from the left, so an escaped backslash followed by n stays those two characters.
        // Before any other character the backslash is dropped, so a path typed by hand needs its
        // backslashes doubled; one at the very end is kept.
        if (text[i] == QLatin1Char('\\') && i + 1 < text.size()) {
            const QChar next = text[++i];
            result += next == QLatin1Char('n') ? QChar(QLatin1Char('\n')) : next;
        } else {
            result += text[i];
        }
    }
    return result;
}

QString read(const IniFile &ini, const char *key, const QString &fallback = {}) {
    const std::optional<std::string> value = ini.value(kLabSection, key);
    // The fallback stands in only for a missing key; a key with an empty value reads as empty.
    return value ? unescaped(*value) : fallback;
}

bool readFlag(const IniFile &ini, const char *key) {
    return read(ini, key).trimmed() == QLatin1String("1");
}

}  // namespace

QStringList labDetailsProblems(const LabDetails &lab) {
    QStringList problems;
    if (lab.name.trimmed().isEmpty()) {
        problems << QStringLiteral("The lab details name no lab.");
    }
    if (lab.address.trimmed().isEmpty()) {
        problems << QStringLiteral("The lab details give no address.");
    }
    const QString country = lab.countryCode.trimmed();
    // The size is tested before the characters are indexed. isUpper() also accepts capitals beyond
    // ASCII, such as U+00C4, which the comparison with 'Z' rules out.
    if (country.size() != 2 || !country[0].isUpper() || !country[1].isUpper() || country[0].unicode() > 'Z' ||
        country[1].unicode() > 'Z') {
        problems << QStringLiteral("The lab's country code \"%1\" is not two capital letters (ISO 3166-1).")
                        .arg(lab.countryCode);
    }
    // Read while a certificate is issued, in the records' transaction: a file, never a pipe or a device.
    if (!lab.logoPath.isEmpty() && !QFileInfo(lab.logoPath).isFile()) {
        problems << QStringLiteral("The lab's logo %1 is not a file.").arg(lab.logoPath);
    }
    QString patternProblem;
    if (!parseNumberPattern(lab.numberPattern, patternProblem)) {
        problems << patternProblem;
    }
    return problems;
}

LabDetails labDetailsOf(const IniFile &ini) {
    LabDetails lab;
    lab.name = read(ini, "Name");
    lab.address = read(ini, "Address");
    lab.countryCode = read(ini, "Country");
    lab.place = read(ini, "Place");
    lab.accreditation = read(ini, "Accreditation");
    lab.logoPath = read(ini, "Logo");
    // The fallback is the default pattern that the new LabDetails already holds.
    lab.numberPattern = read(ini, "NumberPattern", lab.numberPattern);
    lab.approvalRequired = readFlag(ini, "ApprovalRequired");
    lab.statesDueDate = readFlag(ini, "StatesDueDate");
    return lab;
}

void writeLabDetails(IniFile &ini, const LabDetails &lab) {
    ini.writeString(kLabSection, "Name", escaped(lab.name));
    ini.writeString(kLabSection, "Address", escaped(lab.address));
    ini.writeString(kLabSection, "Country", escaped(lab.countryCode));
    ini.writeString(kLabSection, "Place", escaped(lab.place));
    ini.writeString(kLabSection, "Accreditation", escaped(lab.accreditation));
    ini.writeString(kLabSection, "Logo", escaped(lab.logoPath));
    ini.writeString(kLabSection, "NumberPattern", escaped(lab.numberPattern));
    // readFlag takes nothing but "1" for true, so the flags have to be written in this form.
    ini.writeString(kLabSection, "ApprovalRequired", lab.approvalRequired ? "1" : "0");
    ini.writeString(kLabSection, "StatesDueDate", lab.statesDueDate ? "1" : "0");
}

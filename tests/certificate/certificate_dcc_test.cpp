// The Digital Calibration Certificate: valid against the DCC and D-SI schemas for every sample, and stating the
// numbers, persons and dates the certificate states.
#include "certificate/certificate_dcc.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <map>

#include "tests/support/certificate_samples.h"

namespace {

// xmllint's complaints about the document; empty when it is valid.
std::string schemaProblems(const QByteArray &dcc) {
    // Removes the directory and the certificate in it when the function returns, by which time
    // xmllint has finished with the file.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("certificate.xml"));
    QFile file(path);
    // A short write counts as a failure too; otherwise xmllint would complain about a document
    // that was merely cut off.
    if (!file.open(QIODevice::WriteOnly) || file.write(dcc) != dcc.size()) {
        return "cannot write " + path.toStdString();
    }
    // Closing flushes what QFile still buffers. Without it the other process could read an
    // incomplete document.
    file.close();
    QProcess xmllint;
    // With --nonet xmllint fetches nothing from the network, so the schemas have to be found from
    // the local import file. With --noout it does not echo the document.
    xmllint.start(QStringLiteral("xmllint"),
                  {QStringLiteral("--nonet"), QStringLiteral("--noout"), QStringLiteral("--schema"),
                   QStringLiteral(PRESVIK_SOURCE_DIR "/tests/data/dcc/dcc_localimport.xsd"), path});
    // waitForFinished also returns false when the program could not be started, so a machine
    // without xmllint fails the test with a message instead of passing as valid.
    if (!xmllint.waitForFinished(30000) || xmllint.exitStatus() != QProcess::NormalExit) {
        return "xmllint did not run: " + xmllint.errorString().toStdString();
    }
    return xmllint.exitCode() == 0 ? std::string() : xmllint.readAllStandardError().toStdString();
}

// What a reader of the DCC finds: every si: leaf under the names of its section (result, standard, influence
// condition) and quantity, and the dcc: leaves by their path below administrativeData.
struct ReadDcc {
    std::map<QString, std::map<QString, std::map<QString, QString>>> si;  // section, quantity, element: text
    std::multimap<QString, QString> administrative;                       // path: text, in document order
    std::multimap<QString, QString> results;                              // the same below measurementResults

    QStringList administrativeAt(const QString &path) const { return textsAt(administrative, path); }
    QStringList resultsAt(const QString &path) const { return textsAt(results, path); }

private:
    static QStringList textsAt(const std::multimap<QString, QString> &leaves, const QString &path) {
        QStringList texts;
        // A multimap keeps equal keys in the order they were inserted, so the texts come in
        // document order, and tests can compare them with ordered lists. A path that does not
        // occur gives an empty list.
        for (auto [at, end] = leaves.equal_range(path); at != end; ++at) {
            texts << at->second;
        }
        return texts;
    }
};

// Goes through the document once, keeping the names of the open elements in path. Values are filed
// under the section and quantity named last, so a name has to come before the values it belongs
// to.
ReadDcc readDcc(const QByteArray &dcc) {
    const QStringList sections{QStringLiteral("result"), QStringLiteral("measuringEquipment"),
                               QStringLiteral("influenceCondition")};
    const QStringList quantities{QStringLiteral("quantity"), QStringLiteral("measuringEquipmentQuantity")};
    ReadDcc read;
    QXmlStreamReader xml(dcc);
    QStringList path;
    QString text;
    QString section;
    QString quantity;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            path << xml.name().toString();
            text.clear();
            // Forgets the name of the quantity before. A quantity without a name of its own is
            // then filed under the empty key, where the ambient values are looked up later, and
            // not under its predecessor's name.
            if (quantities.contains(path.last())) {
                quantity.clear();
            }
        } else if (xml.isCharacters()) {
            // The reader may hand over one text in several pieces, so they are added up until the
            // element ends.
            text += xml.text();
        } else if (xml.isEndElement()) {
            // Skips the white space that indents the document. An element with empty text
            // therefore leaves no entry at all in what is read.
            if (!text.trimmed().isEmpty()) {
                const qsizetype n = path.size();
                // The element three from the end owns the name. For result/name/content with "As
                // found" the section becomes "As found"; for quantity/name/content with
                // "Deviation" the quantity becomes "Deviation". Names of other elements change
                // neither.
                if (n >= 3 && path[n - 1] == u"content" && path[n - 2] == u"name") {
                    if (sections.contains(path[n - 3])) {
                        section = text;
                    } else if (quantities.contains(path[n - 3])) {
                        quantity = text;
                    }
                }
                if (xml.namespaceUri() == u"https://ptb.de/si") {
                    read.si[section][quantity][path.last()] = text;
                } else if (n > 2 && path[1] == u"administrativeData") {
                    // Drops the root and administrativeData from the path, so the customer's name
                    // is found at "customer/name/content".
                    read.administrative.emplace(path.mid(2).join(QLatin1Char('/')), text);
                } else if (n > 2 && path[1] == u"measurementResults") {
                    read.results.emplace(path.mid(2).join(QLatin1Char('/')), text);
                }
            }
            // The text is dropped with its element; otherwise the parent's end would find it and
            // file it a second time under the parent's path.
            text.clear();
            path.removeLast();
        }
    }
    // The loop also ends at the first error. Without this check a malformed document would be read
    // up to that point and look merely incomplete.
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    return read;
}

// Takes one value from each point and joins them with single spaces, the form in which the DCC's
// XMLList elements carry a phase. The order is that of the points.
template <typename Of>
QString statedList(const CertificatePhase &phase, Of of) {
    QStringList values;
    for (const CertificatePoint &point : phase.points) {
        values << of(point);
    }
    return values.join(QLatin1Char(' '));
}

TEST(CertificateDccTest, EverySampleIsValidAgainstTheSchemas) {
    for (const CertificateSample &sample : certificateSamples()) {
        SCOPED_TRACE(sample.name);
        EXPECT_EQ(schemaProblems(certificateDcc(sample.content)), "");
    }
}

TEST(CertificateDccTest, StatesTheNumbersAsTheCertificateStatesThem) {
    for (const CertificateSample &sample : certificateSamples()) {
        SCOPED_TRACE(sample.name);
        const CertificateContent &c = sample.content;
        // Pressures, deviations and uncertainties are all written with the decimals of this
        // certificate, so the expected texts have to use the same number.
        const int d = pressureDecimals(c);
        const ReadDcc read = readDcc(certificateDcc(c));
        for (const auto &[title, phase] :
             {std::pair{QStringLiteral("As found"), c.asFound}, std::pair{QStringLiteral("As left"), c.asLeft}}) {
            SCOPED_TRACE(title.toStdString());
            // A phase the certificate does not have must be left out altogether, not stated as an
            // empty result.
            ASSERT_EQ(read.si.count(title), phase ? 1u : 0u);
            if (!phase) {
                continue;
            }
            const auto &quantities = read.si.at(title);
            const auto stated = [&](auto of) { return statedList(*phase, of); };
            EXPECT_EQ(quantities.at(QStringLiteral("Nominal pressure")).at(QStringLiteral("valueXMLList")),
                      stated([&](auto &p) { return statedNumber(p.nominal, d); }));
            EXPECT_EQ(quantities.at(QStringLiteral("Indication")).at(QStringLiteral("valueXMLList")),
                      stated([&](auto &p) { return statedNumber(p.indication, d); }));
            const auto &deviation = quantities.at(QStringLiteral("Deviation"));
            EXPECT_EQ(deviation.at(QStringLiteral("valueXMLList")),
                      stated([&](auto &p) { return statedNumber(p.deviation, d); }));
            // The uncertainty goes through statedUncertainty first and is then written with d
            // decimals. Formatting the raw value alone could give another last digit than the
            // certificate states.
            EXPECT_EQ(deviation.at(QStringLiteral("uncertaintyXMLList")),
                      stated([&](auto &p) { return statedNumber(statedUncertainty(p.expanded, d), d); }));
            EXPECT_EQ(deviation.at(QStringLiteral("coverageFactorXMLList")),
                      stated([](auto &p) { return statedNumber(p.k, 1); }));
        }
        ASSERT_EQ(read.si.count(QStringLiteral("Adjustment")), c.adjust ? 1u : 0u);
        if (c.adjust) {
            const auto &adjust = read.si.at(QStringLiteral("Adjustment"));
            // Each quantity of the adjustment is a list of two values, the one before the adjust
            // first and the one after it second.
            EXPECT_EQ(adjust.at(QStringLiteral("Zero offset")).at(QStringLiteral("valueXMLList")),
                      statedFactor(c.adjust->zeroBefore) + " " + statedFactor(c.adjust->zeroAfter));
            EXPECT_EQ(adjust.at(QStringLiteral("Gain")).at(QStringLiteral("valueXMLList")),
                      statedFactor(c.adjust->gainBefore) + " " + statedFactor(c.adjust->gainAfter));
        }
        // The section is the maker and model, so two standards with the same ones would overwrite
        // each other in what readDcc collects. A sample needs them to differ for this check to
        // hold.
        for (const CertificateStandard &standard : c.standards) {
            const auto &quantities = read.si.at(standard.maker + " " + standard.model);
            EXPECT_EQ(quantities.at(QStringLiteral("Expanded uncertainty")).at(QStringLiteral("value")),
                      statedNumber(statedUncertainty(standard.expanded, d), d));
        }
        // An influence condition's quantity has no name of its own, hence the empty key. A
        // condition that is absent gives an empty text, which the checks below expect when the
        // sample has no value.
        const auto ambient = [&](const char *name) {
            const auto found = read.si.find(QLatin1String(name));
            return found == read.si.end() ? QString() : found->second.at(QString()).at(QStringLiteral("value"));
        };
        EXPECT_EQ(ambient("Ambient temperature"), c.ambient.temperature ? statedNumber(*c.ambient.temperature, 1) : "");
        EXPECT_EQ(ambient("Ambient pressure (absolute)"),
                  c.ambient.pressure ? statedNumber(*c.ambient.pressure, d) : "");
    }
}

TEST(CertificateDccTest, NamesTheApproverTheReplacedCertificateAndTheDatesStated) {
    for (const CertificateSample &sample : certificateSamples()) {
        SCOPED_TRACE(sample.name);
        const CertificateContent &c = sample.content;
        const ReadDcc read = readDcc(certificateDcc(c));
        // Roles and names are read as two parallel lists in document order, so comparing both also
        // ties each name to its role.
        const QStringList roles = read.administrativeAt(QStringLiteral("respPersons/respPerson/role"));
        const QStringList names = read.administrativeAt(QStringLiteral("respPersons/respPerson/person/name/content"));
        QStringList expectedRoles{QStringLiteral("Calibrated by"), QStringLiteral("Authorised by")};
        QStringList expectedNames{c.calibratedBy, c.authorisedBy};
        if (!c.approvedBy.isEmpty()) {
            expectedRoles << QStringLiteral("Approved by");
            expectedNames << c.approvedBy;
        }
        EXPECT_EQ(roles, expectedRoles);
        EXPECT_EQ(names, expectedNames);
        // The list has to hold this one entry, so exactly one person is marked as main signer.
        // Which person it is, is not checked here.
        EXPECT_EQ(read.administrativeAt(QStringLiteral("respPersons/respPerson/mainSigner")),
                  QStringList{QStringLiteral("true")});

        // A revision refers to the number of the certificate it replaces; a first issue, with
        // revision 0, must have no reference at all.
        EXPECT_EQ(read.administrativeAt(QStringLiteral("statements/statement/reference")),
                  c.revision > 0 ? QStringList{c.replacesNumber} : QStringList{});
        // The lists are compared whole: the date of issue comes first, the due date follows if
        // there is one, and a statement with any further date would fail the test.
        QStringList dates{c.issued.toString(Qt::ISODate)};
        if (c.dueDate) {
            dates << c.dueDate->toString(Qt::ISODate);
        }
        EXPECT_EQ(read.administrativeAt(QStringLiteral("statements/statement/date")), dates);
    }
}

// Each standard is an equipment with its serial number, certificate and, as a gauge of this family, its device type;
// the instrument the reference values were read from is one of its own, identified as it identified itself.
TEST(CertificateDccTest, NamesTheStandardsAndTheInstrumentTheReferenceWasReadFrom) {
    const QString equipment = QStringLiteral("measurementResult/measuringEquipments/measuringEquipment/");
    // Guards against a test that checks nothing: if no sample had an instrument read, the branch
    // for it would never run and the test would still pass.
    bool someRead = false;
    for (const CertificateSample &sample : certificateSamples()) {
        SCOPED_TRACE(sample.name);
        const CertificateContent &c = sample.content;
        QStringList names;
        QStringList identifications;
        // The identifications of all equipment end up in one flat list, so the order counts:
        // serial number, certificate number, then the device type if there is one.
        for (const CertificateStandard &standard : c.standards) {
            names << standard.maker + QLatin1Char(' ') + standard.model;
            identifications << standard.serialNumber << standard.certificateNumber;
            if (standard.deviceType) {
                identifications << QString::number(*standard.deviceType);
            }
        }
        // The instrument read comes after all the standards. Its firmware must not be empty in the
        // samples, since readDcc leaves out empty texts and the lists would differ in length.
        if (const std::optional<CertificateInstrumentRead> &read = c.referenceRead) {
            someRead = true;
            names << QStringLiteral("Reference gauge read");
            identifications << read->serialNumber << QString::number(read->deviceType) << read->firmware;
        }
        const ReadDcc read = readDcc(certificateDcc(c));
        EXPECT_EQ(read.resultsAt(equipment + QStringLiteral("name/content")), names);
        EXPECT_EQ(read.resultsAt(equipment + QStringLiteral("identifications/identification/value")), identifications);
    }
    EXPECT_TRUE(someRead);
}

// A statement names the points whose U and error span are the least their sequence allows, when any are.
TEST(CertificateDccTest, NamesThePointsStatedAtTheSequencesFloor) {
    for (const CertificateSample &sample : certificateSamples()) {
        SCOPED_TRACE(sample.name);
        // The sample is picked by its name, so renaming it would make this test expect the
        // statement nowhere.
        const bool floored = std::string(sample.name) == "at_floor";
        const ReadDcc read = readDcc(certificateDcc(sample.content));
        EXPECT_EQ(
            read.administrativeAt(QStringLiteral("statements/statement/norm")).contains(QStringLiteral("DKD-R 6-1")),
            floored);
        // The nominal pressures in this sentence are those of the at_floor sample, written with
        // its four decimals. Changing that sample's points means changing this text.
        const QString said = QStringLiteral(
            "U and error span stated at the least the sequence allows (DKD-R 6-1): as found at 0.0000, 4.0000, 8.0000 "
            "bar.");
        EXPECT_EQ(read.administrativeAt(QStringLiteral("statements/statement/declaration/content")).contains(said),
                  floored);
    }
}

TEST(CertificateDccTest, TextFromTheRecordsStaysValidXml) {
    CertificateContent c = certificateSamples().front().content;
    // A control character, and half of a surrogate pair as broken text would leave it.
    c.customerName = QStringLiteral("Fjord <&> \"Service\"\x01 AS") + QChar(0xD800);
    // XML 1.0 does not allow the escape character even as a character reference, so it has to be
    // dropped. The line break separates two lines of the address.
    c.customerAddress = QStringLiteral("Havnegata 3\x1b\n5003 Bergen");
    // The sequence "]]>" may not stand as it is in XML text, so its last character has to be
    // escaped.
    c.lab.name = QStringLiteral("Nordlys ]]> Trykk");
    const QByteArray dcc = certificateDcc(c);

    EXPECT_EQ(schemaProblems(dcc), "");
    const ReadDcc read = readDcc(dcc);
    // The markup characters and quotes come back unchanged, while the control character and the
    // half surrogate are gone. Nothing is put in their place, and the space before AS stays.
    EXPECT_EQ(read.administrativeAt(QStringLiteral("customer/name/content")),
              QStringList{QStringLiteral("Fjord <&> \"Service\" AS")});
    // Each line of the address becomes a content element of its own.
    EXPECT_EQ(read.administrativeAt(QStringLiteral("customer/location/further/content")),
              (QStringList{QStringLiteral("Havnegata 3"), QStringLiteral("5003 Bergen")}));
    EXPECT_EQ(read.administrativeAt(QStringLiteral("calibrationLaboratory/contact/name/content")),
              QStringList{QStringLiteral("Nordlys ]]> Trykk")});
}

}  // namespace

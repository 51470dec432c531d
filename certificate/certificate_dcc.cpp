/*
 * Serialises one CertificateContent into a DCC XML byte array in a single forward pass.
 * certificateDcc owns the buffer; DccWriter streams into it and reads the content by reference.
 * write() opens the root, then the administrative data, then the measurement results, and its
 * helpers append their own elements where they are called, so the order of calls is the order of
 * elements in the document. The helpers share one open-element stack through xml_, which means
 * that each start has to meet its end before control returns to write().
 */
#include "certificate/certificate_dcc.h"

#include "certificate/dcc_quantities.h"

namespace {

// Splits free text into trimmed lines and drops the blank ones: "Main Road 1\n\n Town " gives
// "Main Road 1" and "Town". Trimming also takes off a carriage return before the line feed. Empty
// or blank text gives an empty list, which location() handles.
QStringList linesOf(const QString &text) {
    QStringList lines;
    for (const QString &line : text.split(QLatin1Char('\n'))) {
        if (!line.trimmed().isEmpty()) {
            lines << line.trimmed();
        }
    }
    return lines;
}

// Holds no state of its own beyond the stream position, so write() is meant to run once for a
// writer. The content is not copied and has to outlive the object, as does the output array.
class DccWriter {
public:
    DccWriter(QByteArray *out, const CertificateContent &content) : xml_(out), c_(content) {}

    void write() {
        QXmlStreamWriter &writer = xml_.writer();
        writer.setAutoFormatting(true);
        writer.setAutoFormattingIndent(1);
        writer.writeStartDocument();
        // Both namespaces are declared before the root is opened: QXmlStreamWriter holds them back
        // and writes them on the next start element, so they land on the root and hold for
        // everything below it.
        writer.writeNamespace(QStringLiteral("https://ptb.de/dcc"), QStringLiteral("dcc"));
        writer.writeNamespace(QStringLiteral("https://ptb.de/si"), QStringLiteral("si"));
        xml_.start("digitalCalibrationCertificate");
        // An attribute can only be added while the start tag is still open, so this has to come
        // before the first child element.
        writer.writeAttribute(QStringLiteral("schemaVersion"), QStringLiteral("3.1.2"));
        xml_.start("administrativeData");
        software("dccSoftware");
        coreData();
        item();
        xml_.start("calibrationLaboratory");
        contact("contact", c_.lab.name, linesOf(c_.lab.address), c_.lab.countryCode.trimmed());
        xml_.end();
        respPersons();
        // The customer goes in with an empty country code, so its location holds just the address
        // lines, or one empty entry when there are none.
        contact("customer", c_.customerName, linesOf(c_.customerAddress), {});
        statements();
        xml_.end();
        xml_.start("measurementResults");
        measurementResult();
        xml_.end();
        xml_.end();
        writer.writeEndDocument();
    }

private:
    // Pressures in the statements share one number of decimals, taken from the whole content and
    // not from the single value, so that they read alike.
    QString pressure(double value) const { return statedNumber(value, pressureDecimals(c_)); }

    // Writes the same program entry under two different list elements: dccSoftware for what made
    // the document, and usedSoftware for what took part in the measurement.
    void software(const char *listName) {
        xml_.start(listName);
        xml_.start("software");
        xml_.text("name", QStringLiteral("Presvik"), false);
        xml_.element("release", QStringLiteral(PRESVIK_VERSION));
        xml_.element("type", QStringLiteral("application"));
        xml_.end();
        xml_.end();
    }

    void coreData() {
        xml_.start("coreData");
        xml_.element("countryCodeISO3166_1", c_.lab.countryCode.trimmed());
        xml_.element("usedLangCodeISO639_1", QStringLiteral("en"));
        xml_.element("mandatoryLangCodeISO639_1", QStringLiteral("en"));
        xml_.element("uniqueIdentifier", c_.number);
        // The list is left out as a whole when there is no id, so that no empty identifications
        // element appears.
        if (!c_.calibrationId.isEmpty()) {
            xml_.start("identifications");
            xml_.identification("calibrationLaboratory", c_.calibrationId, QStringLiteral("Calibration"));
            xml_.end();
        }
        // An invalid QDate turns into an empty string, so the optional receipt date is tested
        // first. The begin and end dates below are written without a test and have to be valid.
        if (c_.received.isValid()) {
            xml_.element("receiptDate", c_.received.toString(Qt::ISODate));
        }
        xml_.element("beginPerformanceDate", c_.calibrationBegin.toString(Qt::ISODate));
        xml_.element("endPerformanceDate", c_.calibrationEnd.toString(Qt::ISODate));
        // The schema names no place; another place than the lab's own is stated among the statements.
        xml_.element("performanceLocation",
                     c_.lab.place.trimmed().isEmpty() ? QStringLiteral("laboratory") : QStringLiteral("other"));
        xml_.end();
    }

    // The records do not name the gauge's maker apart from its description, which the schema's manufacturer
    // requires; the description stands for both.
    void item() {
        const CertificateGauge &gauge = c_.gauge;
        xml_.start("items");
        xml_.start("item");
        xml_.text("name", gauge.description);
        // The range line is always present and the others join it when known, so the description
        // has one to four lines.
        QStringList description{QStringLiteral("Measuring range %1 bar to %2 bar")
                                    .arg(plainNumber(gauge.rangeMin), plainNumber(gauge.rangeMax))};
        // A resolution of zero counts as not stated.
        if (gauge.resolution > 0.0) {
            description << QStringLiteral("Resolution %1 bar").arg(plainNumber(gauge.resolution));
        }
        if (!gauge.channel.isEmpty()) {
            description << QStringLiteral("Channel %1").arg(gauge.channel);
        }
        if (!gauge.condition.isEmpty()) {
            description << QStringLiteral("Condition as received: %1").arg(gauge.condition);
        }
        xml_.texts("description", description);
        xml_.start("manufacturer");
        xml_.text("name", gauge.description);
        xml_.end();
        xml_.start("identifications");
        xml_.identification("manufacturer", gauge.serialNumber, QStringLiteral("Serial number"));
        xml_.identification("manufacturer", gauge.firmware, QStringLiteral("Firmware version"));
        xml_.identification("manufacturer", QString::number(gauge.deviceType), QStringLiteral("Device type"));
        xml_.end();
        xml_.end();
        xml_.end();
    }

    // Address lines are free text, each a dcc:further: they do not say which is the street and which the city.
    void location(const QStringList &lines, const QString &countryCode) {
        xml_.start("location");
        // With neither an address line nor a country there would be no child at all; one empty
        // further keeps the location element from being empty.
        if (lines.isEmpty() && countryCode.isEmpty()) {
            xml_.start("further");
            xml_.end();
        }
        for (const QString &line : lines) {
            xml_.texts("further", {line}, false);
        }
        if (!countryCode.isEmpty()) {
            xml_.element("countryCode", countryCode);
        }
        xml_.end();
    }

    // dcc:contactType requires an e-mail address; the records hold none, so it stays empty.
    void contact(const char *element, const QString &name, const QStringList &address, const QString &countryCode) {
        xml_.start(element);
        xml_.text("name", name, false);
        xml_.element("eMail", {});
        location(address, countryCode);
        xml_.end();
    }

    // mainSigner is written just for the person who signs; for the others the element is absent
    // rather than "false".
    void respPerson(const QString &name, const QString &role, bool mainSigner) {
        xml_.start("respPerson");
        xml_.start("person");
        xml_.text("name", name, false);
        xml_.end();
        xml_.element("role", role);
        if (mainSigner) {
            xml_.element("mainSigner", QStringLiteral("true"));
        }
        xml_.end();
    }

    void respPersons() {
        xml_.start("respPersons");
        // certificateContentOf puts the approver in authorisedBy too when there is an approval.
        // The same name then appears twice, once for each role, and the main signer mark stays on
        // the authorising entry.
        respPerson(c_.calibratedBy, QStringLiteral("Calibrated by"), false);
        respPerson(c_.authorisedBy, QStringLiteral("Authorised by"), true);
        if (!c_.approvedBy.isEmpty()) {
            respPerson(c_.approvedBy, QStringLiteral("Approved by"), false);
        }
        xml_.end();
    }

    // Names the parts of the limit that are not zero, as a sum: no bar part, 0.1 % of span and
    // 0.05 % of reading give "0.1 % of span + 0.05 % of reading". When all parts are zero, a limit
    // of zero bar is stated, so the sentence that takes this text keeps its number.
    QString permissibleErrorText() const {
        const PermissibleError &error = c_.permissibleError;
        QStringList parts;
        if (error.bar != 0.0) {
            parts << QStringLiteral("%1 bar").arg(pressure(error.bar));
        }
        if (error.percentOfSpan != 0.0) {
            parts << QStringLiteral("%1 % of span").arg(QString::number(error.percentOfSpan));
        }
        if (error.percentOfReading != 0.0) {
            parts << QStringLiteral("%1 % of reading").arg(QString::number(error.percentOfReading));
        }
        return parts.isEmpty() ? QStringLiteral("%1 bar").arg(pressure(0.0)) : parts.join(QStringLiteral(" + "));
    }

    // The general statement, the conformity statement and the date of issue come from fixed calls;
    // the floor, revision, accreditation, place and due date statements depend on the content.
    void statements() {
        xml_.start("statements");
        xml_.start("statement");
        xml_.text("declaration", QStringLiteral("The results relate only to the item calibrated."));
        xml_.end();

        xml_.start("statement");
        xml_.element("convention", decisionRuleName(c_.rule));
        xml_.element("norm", QStringLiteral("ILAC-G8:09/2019"));
        xml_.text("declaration", QStringLiteral("%1 with the maximum permissible error of %2, decided by %3.")
                                     .arg(c_.conforms ? QStringLiteral("The gauge conforms")
                                                      : QStringLiteral("The gauge does not conform"),
                                          permissibleErrorText(), decisionRuleText(c_.rule)));
        // Taken from the same flag as the sentence above, so that the machine-readable verdict and
        // the text cannot disagree.
        xml_.element("conformity", dccConformity(c_.conforms));
        xml_.end();

        floorStatement();
        // Revision 0 is a first issue and replaces nothing, so it has neither a reference nor a
        // reason to state.
        if (c_.revision > 0) {
            xml_.start("statement");
            xml_.element("reference", c_.replacesNumber);
            // All three texts go into one arg() call, which fills the markers in a single pass. A
            // reason that itself holds "%2" stays as typed; chained calls would replace it.
            xml_.text("declaration", QStringLiteral("Revision %1: this certificate replaces certificate %2. Reason: %3")
                                         .arg(QString::number(c_.revision), c_.replacesNumber, c_.revisionReason));
            xml_.end();
        }
        if (!c_.lab.accreditation.isEmpty()) {
            xml_.start("statement");
            xml_.text("declaration", c_.lab.accreditation);
            xml_.end();
        }
        if (!c_.lab.place.trimmed().isEmpty()) {
            xml_.start("statement");
            xml_.text("declaration", QStringLiteral("Place of calibration"));
            // The trimmed place is not empty here, so linesOf() gives at least one line and
            // location() does not fall back to its empty entry.
            location(linesOf(c_.lab.place), {});
            xml_.end();
        }
        dated(QStringLiteral("Date of issue"), c_.issued);
        if (c_.dueDate) {
            dated(QStringLiteral("Recommended date of the next calibration, as the customer asked for one"),
                  *c_.dueDate);
        }
        xml_.end();
    }

    // Which points state U and the error span at the least their sequence allows, when any do.
    void floorStatement() {
        QStringList phases;
        // Pointers, because a list of the optionals themselves would copy both phases with all
        // their points. This is why the loop needs *phase for the optional and **phase for the
        // phase.
        for (const std::optional<CertificatePhase> *phase : {&c_.asFound, &c_.asLeft}) {
            // A phase without such a point is passed over, so no text with an empty list of
            // pressures arises. With floors at two as-found points and none as left, a single "as
            // found at ..." text remains.
            if (!*phase || !anyFloorApplied(**phase)) {
                continue;
            }
            QStringList nominals;
            for (const CertificatePoint &p : (*phase)->points) {
                if (p.floorApplied) {
                    nominals << pressure(p.nominal);
                }
            }
            phases << QStringLiteral("%1 at %2 bar")
                          .arg((*phase)->phase == CalibrationPhase::AsFound ? QStringLiteral("as found")
                                                                            : QStringLiteral("as left"),
                               nominals.join(QStringLiteral(", ")));
        }
        if (phases.isEmpty()) {
            return;
        }
        xml_.start("statement");
        xml_.element("norm", QStringLiteral("DKD-R 6-1"));
        xml_.text("declaration", QStringLiteral("%1: %2.").arg(floorNote(), phases.join(QStringLiteral("; "))));
        xml_.end();
    }

    // Writes no statement at all for an invalid date, so callers need not test theirs.
    void dated(const QString &declaration, const QDate &date) {
        if (!date.isValid()) {
            return;
        }
        xml_.start("statement");
        xml_.text("declaration", declaration);
        xml_.element("date", date.toString(Qt::ISODate));
        xml_.end();
    }

    void measurementResult() {
        xml_.start("measurementResult");
        xml_.text("name", QStringLiteral("Calibration of a pressure gauge"));
        xml_.start("usedMethods");
        xml_.start("usedMethod");
        xml_.text("name", c_.methodTitle);
        QStringList description{QStringLiteral("Version %1").arg(c_.methodVersion)};
        if (!c_.methodDeviations.isEmpty()) {
            description << QStringLiteral("Deviations from the method: %1").arg(c_.methodDeviations);
        }
        xml_.texts("description", description);
        xml_.end();
        xml_.end();
        software("usedSoftware");
        // These three functions write into the same stream inside the open measurementResult, so
        // they must close whatever they open, or the end below would close the wrong element.
        writeMeasuringEquipments(xml_, c_);
        writeInfluenceConditions(xml_, c_);
        writeResults(xml_, c_);
        xml_.end();
    }

    DccXml xml_;
    const CertificateContent &c_;
};

}  // namespace

QByteArray certificateDcc(const CertificateContent &content) {
    QByteArray bytes;
    // The writer is a temporary that is gone at the end of this statement, before the array it
    // points to is returned.
    DccWriter(&bytes, content).write();
    return bytes;
}

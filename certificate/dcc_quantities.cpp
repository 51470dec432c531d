/*
 * Writes a certificate's quantities as XML in the dcc and si namespaces: the equipment used, the
 * ambient conditions and the results. The three functions for these take the whole content and
 * leave the writer at the depth where they found it. Elements stream out in the order of the calls
 * with no tree behind them, so each start or startSi needs its own end, and reordering calls
 * reorders the document. One formatter, built from the content, fixes the decimals of the stated
 * pressures and uncertainties.
 */
#include "certificate/dcc_quantities.h"

#include <algorithm>
#include <functional>
#include <tuple>

namespace {

const QString kDcc = QStringLiteral("https://ptb.de/dcc");
const QString kSi = QStringLiteral("https://ptb.de/si");
const QString kBar = QStringLiteral("\\bar");
const QString kOne = QStringLiteral("\\one");
const QString kCoverageProbability = QStringLiteral("0.95");

// How the certificate states the numbers of one calibration (certificate_content.h).
class Stated {
public:
    // The decimals come from the whole content, not from one phase, so as-found and as-left values
    // are stated alike and can be compared.
    explicit Stated(const CertificateContent &content) : decimals_(pressureDecimals(content)) {}
    QString pressure(double value) const { return statedNumber(value, decimals_); }
    // Goes through statedUncertainty first and is then printed with the decimals of the pressures,
    // so that a value and its uncertainty end at the same place.
    QString uncertainty(double expanded) const {
        return statedNumber(statedUncertainty(expanded, decimals_), decimals_);
    }
    static QString coverageFactor(double k) { return statedNumber(k, 1); }
    static QString temperature(double celsius) { return statedNumber(celsius, 1); }

private:
    int decimals_;
};

// One text per point, separated by spaces as the XML lists of D-SI are.
QString pointList(const CertificatePhase &phase, const std::function<QString(const CertificatePoint &)> &of) {
    // Entries follow the order of phase.points, so the nth entry of each list belongs to the same
    // point. An entry must hold no space itself, or the later ones would shift. A phase without
    // points gives an empty text.
    QStringList values;
    for (const CertificatePoint &point : phase.points) {
        values << of(point);
    }
    return values.join(QLatin1Char(' '));
}

// Wraps one si:real in the given dcc element; the two ends at the bottom close si:real first, then
// the element. An empty name leaves the name element out, for a parent that already carries it.
void realQuantity(DccXml &xml, const char *element, const QString &name, const QString &value, const QString &unit) {
    xml.start(element);
    if (!name.isEmpty()) {
        xml.text("name", name);
    }
    xml.startSi("real");
    xml.si("value", value);
    xml.si("unit", unit);
    xml.end();
    xml.end();
}

// A dcc:quantity holding an si:realListXMLList; the caller may add an uncertainty, then closes both.
void startListQuantity(DccXml &xml, const QString &name, const QString &values, const QString &unit) {
    xml.start("quantity");
    xml.text("name", name);
    xml.startSi("realListXMLList");
    xml.si("valueXMLList", values);
    xml.si("unitXMLList", unit);
}

// For a list without uncertainty: closes the two elements that startListQuantity leaves open, the
// list and then the quantity.
void listQuantity(DccXml &xml, const QString &name, const QString &values, const QString &unit) {
    startListQuantity(xml, name, values, unit);
    xml.end();
    xml.end();
}

// The conformity at each point, then of the phase as a whole, under the certificate's decision rule.
void conformityQuantity(DccXml &xml, const CertificatePhase &phase, DecisionRule rule) {
    // A verdict is no number with a unit, so the quantity holds a noQuantity text and the verdicts
    // stand in its metadata, in two metaData blocks told apart by their declaration.
    xml.start("quantity");
    xml.text("name", QStringLiteral("Conformity"));
    xml.text(
        "noQuantity",
        QStringLiteral("Conformity with the maximum permissible error, decided by %1").arg(decisionRuleText(rule)));
    xml.start("measurementMetaData");
    xml.start("metaData");
    xml.element("convention", decisionRuleName(rule));
    xml.text("declaration", QStringLiteral("At each point"));
    // Points that conform, fail and conform give "pass fail pass".
    xml.element("conformityXMLList",
                pointList(phase, [](const CertificatePoint &p) { return dccConformity(p.conforms); }));
    xml.end();
    xml.start("metaData");
    xml.element("convention", decisionRuleName(rule));
    xml.text("declaration", QStringLiteral("Of the phase"));
    // The phase's verdict is taken from the content as it stands, not derived here from the
    // points.
    xml.element("conformity", dccConformity(phase.conforms));
    xml.end();
    xml.end();
    xml.end();
}

void phaseResult(DccXml &xml, const CertificatePhase &phase, const Stated &stated, DecisionRule rule) {
    using Point = const CertificatePoint &;
    // Turns a getter for one field into the list of that field over the phase, each value with the
    // certificate's decimals.
    const auto pressures = [&](const std::function<double(Point)> &of) {
        return pointList(phase, [&](Point p) { return stated.pressure(of(p)); });
    };
    // all_of is true for an empty range, so emptiness is tested first; otherwise a phase without
    // points would get hysteresis and repeatability quantities with empty lists.
    const auto everyPoint = [&phase](const std::function<bool(Point)> &has) {
        return !phase.points.empty() && std::all_of(phase.points.begin(), phase.points.end(), has);
    };
    xml.start("result");
    xml.text("name", phase.phase == CalibrationPhase::AsFound ? QStringLiteral("As found") : QStringLiteral("As left"));
    xml.start("data");
    listQuantity(xml, QStringLiteral("Nominal pressure"), pressures([](Point p) { return p.nominal; }), kBar);
    listQuantity(xml, QStringLiteral("Reference pressure"), pressures([](Point p) { return p.reference; }), kBar);
    listQuantity(xml, QStringLiteral("Indication"), pressures([](Point p) { return p.indication; }), kBar);

    // Left open on purpose: the expanded uncertainty belongs inside the deviation's list. The
    // three ends below close the uncertainty, the list and the quantity, in that order.
    startListQuantity(xml, QStringLiteral("Deviation"), pressures([](Point p) { return p.deviation; }), kBar);
    xml.startSi("expandedUncXMLList");
    xml.si("uncertaintyXMLList", pointList(phase, [&](Point p) { return stated.uncertainty(p.expanded); }));
    xml.si("coverageFactorXMLList", pointList(phase, [](Point p) { return Stated::coverageFactor(p.k); }));
    // Probability and distribution are the same for each point but are repeated to keep the lists
    // equally long: two points give "0.95 0.95".
    xml.si("coverageProbabilityXMLList", pointList(phase, [](Point) { return kCoverageProbability; }));
    xml.si("distributionXMLList", pointList(phase, [](Point) { return QStringLiteral("normal"); }));
    xml.end();
    xml.end();
    xml.end();

    // A gap in a space-separated list would move later values to the wrong points, so one point
    // without a value drops the whole quantity. The test also lets the getter dereference the
    // optional.
    if (everyPoint([](Point p) { return p.hysteresis.has_value(); })) {
        listQuantity(xml, QStringLiteral("Hysteresis"), pressures([](Point p) { return *p.hysteresis; }), kBar);
    }
    if (everyPoint([](Point p) { return p.repeatability.has_value(); })) {
        listQuantity(xml, QStringLiteral("Repeatability"), pressures([](Point p) { return *p.repeatability; }), kBar);
    }
    listQuantity(xml, QStringLiteral("Maximum permissible error"),
                 pressures([](Point p) { return p.permissibleError; }), kBar);
    conformityQuantity(xml, phase, rule);
    xml.end();
    xml.end();
}

// Zero offset and gain, each before and after the adjustment.
void adjustResult(DccXml &xml, const CertificateAdjust &adjust) {
    xml.start("result");
    xml.text("name", QStringLiteral("Adjustment"));
    xml.start("data");
    // Both tuples must deduce the same type, or the braced list does not compile. The offset is in
    // bar, the gain a plain ratio with the unit one.
    for (const auto &[name, before, after, unit] :
         {std::tuple{QStringLiteral("Zero offset"), adjust.zeroBefore, adjust.zeroAfter, kBar},
          std::tuple{QStringLiteral("Gain"), adjust.gainBefore, adjust.gainAfter, kOne}}) {
        xml.start("quantity");
        xml.text("name", name);
        xml.startSi("realListXMLList");
        // The labels name the values by position, so the value list below must keep the order
        // before, then after.
        xml.si("labelXMLList", QStringLiteral("before after"));
        xml.si("valueXMLList", statedFactor(before) + QLatin1Char(' ') + statedFactor(after));
        xml.si("unitXMLList", unit);
        xml.end();
        xml.end();
    }
    xml.end();
    xml.end();
}

}  // namespace

// The writer appends to the caller's buffer and does not own it: the buffer must outlive this
// object.
DccXml::DccXml(QByteArray *out) : xml_(out) {}

// Takes the namespace, not a prefix: QXmlStreamWriter uses the prefix declared for it and invents
// one when none is declared, so the declarations have to be written first, through writer().
void DccXml::start(const char *name) {
    xml_.writeStartElement(kDcc, QLatin1String(name));
}

void DccXml::startSi(const char *name) {
    xml_.writeStartElement(kSi, QLatin1String(name));
}

// Closes the innermost open element, whichever of the two starts opened it.
void DccXml::end() {
    xml_.writeEndElement();
}

void DccXml::element(const char *name, const QString &text) {
    xml_.writeTextElement(kDcc, QLatin1String(name), xmlSafe(text));
}

// Unlike element(), this does not pass the text through xmlSafe: the callers here hand over
// formatted numbers, units and fixed words. Free text from the records must not take this way.
void DccXml::si(const char *name, const QString &text) {
    xml_.writeTextElement(kSi, QLatin1String(name), text);
}

void DccXml::texts(const char *name, const QStringList &contents, bool english) {
    start(name);
    for (const QString &text : contents) {
        start("content");
        if (english) {
            // An attribute can only be written straight after its start tag, so this comes before
            // the characters.
            xml_.writeAttribute(QStringLiteral("lang"), QStringLiteral("en"));
        }
        xml_.writeCharacters(xmlSafe(text));
        end();
    }
    end();
}

void DccXml::text(const char *name, const QString &content, bool english) {
    texts(name, {content}, english);
}

void DccXml::identification(const char *issuer, const QString &value, const QString &name) {
    start("identification");
    element("issuer", QLatin1String(issuer));
    element("value", value);
    text("name", name);
    end();
}

// XML 1.0 allows tab, line feed, carriage return and the characters from U+0020 on, except lone surrogates and
// U+FFFE/U+FFFF.
QString xmlSafe(const QString &text) {
    QString safe;
    safe.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        // A complete pair is one character beyond U+FFFF and is copied whole, with the index moved
        // past its second half. A high surrogate at the very end fails the bounds test and is
        // dropped by the range test below.
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            safe += c;
            safe += text[++i];
            continue;
        }
        const char16_t u = c.unicode();
        // The hole between 0xD800 and 0xE000 drops lone surrogates, and the upper limit drops
        // U+FFFE and U+FFFF. "A", U+0001, "B" becomes "AB".
        if (u == 0x9 || u == 0xA || u == 0xD || (u >= 0x20 && u < 0xD800) || (u >= 0xE000 && u <= 0xFFFD)) {
            safe += c;
        }
    }
    return safe;
}

QString dccConformity(bool conforms) {
    return conforms ? QStringLiteral("pass") : QStringLiteral("fail");
}

QString decisionRuleText(DecisionRule rule) {
    // Only words the rule; the verdicts come with the content. With a permissible error of 0.10, a
    // deviation of 0.08 and U of 0.03, simple acceptance passes (0.08 <= 0.10) and the guard band
    // fails (0.11 > 0.10).
    switch (rule) {
        case DecisionRule::SimpleAcceptance:
            return QStringLiteral(
                "simple acceptance: a point conforms when |deviation| <= the maximum permissible error (risk of a "
                "false accept up to 50 % at the limit)");
        case DecisionRule::GuardBandU:
            return QStringLiteral(
                "a guard band equal to U: a point conforms when |deviation| + U <= the maximum permissible error "
                "(risk of a false accept under 2.5 %)");
    }
    return {};
}

void writeMeasuringEquipments(DccXml &xml, const CertificateContent &content) {
    // Returns before the element is opened, so that no empty measuringEquipments is written. A
    // reference that was read is enough by itself.
    if (content.standards.empty() && !content.referenceRead) {
        return;
    }
    const Stated stated(content);
    xml.start("measuringEquipments");
    for (const CertificateStandard &standard : content.standards) {
        xml.start("measuringEquipment");
        // The two-argument arg() replaces both places in one pass, so a "%2" within the maker's
        // name stays as it is. No language is given, as these are names.
        xml.text("name", QStringLiteral("%1 %2").arg(standard.maker, standard.model), false);
        QStringList description{QStringLiteral("Measuring range %1 bar to %2 bar")
                                    .arg(plainNumber(standard.rangeMin), plainNumber(standard.rangeMax))};
        // Each optional remark becomes a content element of its own in the description, after the
        // measuring range.
        if (standard.dueDate.isValid()) {
            description << QStringLiteral("Calibration due %1").arg(standard.dueDate.toString(Qt::ISODate));
        }
        if (!standard.overrideReason.isEmpty()) {
            description << QStringLiteral("Used with an override: %1").arg(standard.overrideReason);
        }
        xml.texts("description", description);
        xml.start("manufacturer");
        xml.text("name", standard.maker, false);
        xml.end();
        xml.element("model", standard.model);
        xml.start("identifications");
        xml.identification("manufacturer", standard.serialNumber, QStringLiteral("Serial number"));
        xml.identification("other", standard.certificateNumber, QStringLiteral("Calibration certificate"));
        if (standard.deviceType) {
            xml.identification("manufacturer", QString::number(*standard.deviceType), QStringLiteral("Device type"));
        }
        xml.end();
        xml.start("measuringEquipmentQuantities");
        // Stated with the decimals of this certificate's pressures, whatever the standard's own
        // certificate used.
        realQuantity(xml, "measuringEquipmentQuantity", QStringLiteral("Expanded uncertainty"),
                     stated.uncertainty(standard.expanded), kBar);
        realQuantity(xml, "measuringEquipmentQuantity", QStringLiteral("Coverage factor"),
                     Stated::coverageFactor(standard.k), kOne);
        xml.end();
        xml.end();
    }
    // The instrument the reference values were read from, as it identified itself on the reference port.
    if (const std::optional<CertificateInstrumentRead> &read = content.referenceRead) {
        xml.start("measuringEquipment");
        xml.text("name", QStringLiteral("Reference gauge read"));
        xml.text("description", QStringLiteral("Reference values read from: ") + instrumentReadText(*read));
        xml.start("identifications");
        xml.identification("manufacturer", read->serialNumber, QStringLiteral("Serial number"));
        xml.identification("manufacturer", QString::number(read->deviceType), QStringLiteral("Device type"));
        // An instrument that reported no firmware gets no identification, rather than one with an
        // empty value.
        if (!read->firmware.isEmpty()) {
            xml.identification("manufacturer", read->firmware, QStringLiteral("Firmware version"));
        }
        xml.end();
        xml.end();
    }
    xml.end();
}

void writeInfluenceConditions(DccXml &xml, const CertificateContent &content) {
    const CertificateAmbient &ambient = content.ambient;
    // Each condition may be missing on its own; the element is left out only when all three are.
    if (!ambient.temperature && !ambient.humidity && !ambient.pressure) {
        return;
    }
    const Stated stated(content);
    // The condition carries the name, so the quantity within it is given none.
    const auto condition = [&xml](const QString &name, const QString &value, const QString &unit) {
        xml.start("influenceCondition");
        xml.text("name", name);
        xml.start("data");
        realQuantity(xml, "quantity", {}, value, unit);
        xml.end();
        xml.end();
    };
    xml.start("influenceConditions");
    if (ambient.temperature) {
        condition(QStringLiteral("Ambient temperature"), Stated::temperature(*ambient.temperature),
                  QStringLiteral("\\degreecelsius"));
    }
    if (ambient.humidity) {
        condition(QStringLiteral("Relative humidity"), statedNumber(*ambient.humidity, 1), QStringLiteral("\\percent"));
    }
    if (ambient.pressure) {
        // Ambient pressure follows the decimals of the calibration's pressures, while temperature
        // and humidity have a fixed single decimal.
        condition(QStringLiteral("Ambient pressure (absolute)"), stated.pressure(*ambient.pressure), kBar);
    }
    xml.end();
}

void writeResults(DccXml &xml, const CertificateContent &content) {
    const Stated stated(content);
    // Opened without a test, unlike the equipment and the conditions: the results element is there
    // even when no phase is.
    xml.start("results");
    if (content.asFound) {
        phaseResult(xml, *content.asFound, stated, content.rule);
    }
    if (content.adjust) {
        adjustResult(xml, *content.adjust);
    }
    if (content.asLeft) {
        phaseResult(xml, *content.asLeft, stated, content.rule);
    }
    xml.end();
}

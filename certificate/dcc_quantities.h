#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QXmlStreamWriter>

#include "certificate/certificate_content.h"

// The parts of a Digital Calibration Certificate (certificate_dcc.h) that hold quantities in D-SI: the standards,
// the ambient conditions and the results of each phase, each number as the certificate states it.

// Elements of the dcc: and si: namespaces. Text from the records may hold characters XML 1.0 does not allow
// (control characters); they are dropped, so that the document stays well-formed.
class DccXml {
public:
    explicit DccXml(QByteArray *out);
    QXmlStreamWriter &writer() { return xml_; }
    void start(const char *name);
    void startSi(const char *name);
    void end();
    void element(const char *name, const QString &text);
    void si(const char *name, const QString &text);
    // A dcc:textType or dcc:richContentType: one content per text, English unless it is a name or an address.
    void texts(const char *name, const QStringList &contents, bool english = true);
    void text(const char *name, const QString &content, bool english = true);
    void identification(const char *issuer, const QString &value, const QString &name);

private:
    QXmlStreamWriter xml_;
};

QString xmlSafe(const QString &text);

// "pass" or "fail", as dcc:conformity says it.
QString dccConformity(bool conforms);
// How the rule decides, in a sentence's words.
QString decisionRuleText(DecisionRule rule);

// Each only when the content has some.
void writeMeasuringEquipments(DccXml &xml, const CertificateContent &content);
void writeInfluenceConditions(DccXml &xml, const CertificateContent &content);
// A dcc:result for each phase (as found, as left) and, between them, for the adjustment.
void writeResults(DccXml &xml, const CertificateContent &content);

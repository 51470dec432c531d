#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>

// A reference standard as its calibration certificate states it. A standard with a new certificate is a new
// standard of the same maker, model and serial number: what a calibration used stays as it was.
struct ReferenceStandard {
    QString id;  // a UUID as text, without braces; made when recorded if empty
    QString maker;
    QString model;
    QString serialNumber;
    double rangeMin = 0.0;  // bar
    double rangeMax = 0.0;
    double expandedUncertainty = 0.0;  // U, bar
    double k = 2.0;
    QString certificateNumber;
    QDate dueDate;      // due for calibration again: it serves up to this day
    QDateTime created;  // UTC; when it was recorded
};

// "Maker Model, serial number 123"
QString referenceStandardName(const ReferenceStandard &standard);

bool isPastDue(const ReferenceStandard &standard, const QDate &on);

// Why the standard may not serve a calibration over rangeMin to rangeMax (bar) on the day `on` unless the operator
// overrides it with a reason: past its due date, or a range that does not hold the calibration's. One sentence
// each; empty when it may serve.
QStringList standardRefusals(const ReferenceStandard &standard, const QDate &on, double rangeMin, double rangeMax);

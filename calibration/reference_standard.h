#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <optional>

// A reference standard as its calibration certificate states it. A standard with a new certificate is a new
// standard of the same maker, model and serial number: what a calibration used stays as it was.
struct ReferenceStandard {
    QString id;  // a UUID as text, without braces; made when recorded if empty
    QString maker;
    QString model;
    QString serialNumber;   // of a reference gauge of this family: its numeric serial, "41288"
    double rangeMin = 0.0;  // bar
    double rangeMax = 0.0;
    double expandedUncertainty = 0.0;  // U, bar
    double k = 2.0;
    QString certificateNumber;
    QDate dueDate;      // due for calibration again: it serves up to this day
    QDateTime created;  // UTC; when it was recorded
    // 1 to 12 for a reference gauge of this family, which a calibration reads over the bus; none for another kind
    // of instrument (a piston gauge, a gauge of another maker), whose values are typed.
    std::optional<int> deviceType;
};

// The instrument a calibration read its reference values from, as it identified itself on the reference port.
struct ReferenceInstrument {
    int deviceType = 0;
    std::int32_t serialNumber = 0;
    std::optional<std::array<std::uint8_t, 4>> identity;  // class, group, firmware year and week, when at hand

    bool operator==(const ReferenceInstrument &) const = default;
};

// "Maker Model, serial number 123"
QString referenceStandardName(const ReferenceStandard &standard);

// "device type 4, serial number 999"
QString referenceInstrumentName(const ReferenceInstrument &instrument);

// The serial number of a standard that is a reference gauge of this family; nullopt for another instrument, or when
// its serial number is no gauge's serial (a whole number 0 to 2147483647).
std::optional<std::int32_t> referenceGaugeSerial(const ReferenceStandard &standard);

bool isPastDue(const ReferenceStandard &standard, const QDate &on);

// Why the instrument read on the reference port is not the standard's, in one sentence naming both; empty when it
// is. A standard without a device type is never read from a port, so any instrument read there is not it.
QString referenceInstrumentMismatch(const ReferenceStandard &standard, const ReferenceInstrument &read);

// Why a calibration that goes on may not take its reference values as they come now: it began reading the reference
// gauge `began` (nullopt: typed or filed) and reads `now`; empty when they are the same instrument or both none.
QString resumedReferenceMismatch(const std::optional<ReferenceInstrument> &began,
                                 const std::optional<ReferenceInstrument> &now);

// Why the standard may not serve a calibration over rangeMin to rangeMax (bar) on the day `on` unless the operator
// overrides it with a reason: past its due date, a range that does not hold the calibration's, or (given `read`,
// the instrument read on the reference port) another instrument than the standard's. One sentence each; empty when
// it may serve.
QStringList standardRefusals(const ReferenceStandard &standard, const QDate &on, double rangeMin, double rangeMax,
                             const std::optional<ReferenceInstrument> &read = std::nullopt);

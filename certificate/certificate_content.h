#pragma once

#include <QDate>
#include <QString>
#include <optional>
#include <vector>

#include "calibration/calibration_json.h"
#include "calibration/permissible_error.h"
#include "certificate/lab_details.h"

// Everything a calibration certificate states, in the units it states them (pressures in bar, temperatures in
// °C), gathered once from the records so that the PDF and the DCC say the same. Both writers take it as it is.

struct CertificatePoint {
    double nominal = 0.0;
    double reference = 0.0;   // the mean of the reference's values
    double indication = 0.0;  // the mean of the gauge's indications
    double deviation = 0.0;   // indication - reference
    std::optional<double> hysteresis;
    std::optional<double> repeatability;
    double expanded = 0.0;  // U
    double k = 2.0;
    bool floorApplied = false;      // U and the error span stated at the least the sequence allows
    double permissibleError = 0.0;  // the limit at the point
    bool conforms = false;
};

struct CertificatePhase {
    CalibrationPhase phase = CalibrationPhase::AsFound;
    std::vector<CertificatePoint> points;
    bool conforms = false;
};

struct CertificateStandard {
    QString maker;
    QString model;
    QString serialNumber;
    QString certificateNumber;
    QDate dueDate;
    double rangeMin = 0.0;
    double rangeMax = 0.0;
    double expanded = 0.0;  // its U, bar
    double k = 2.0;
    QString overrideReason;         // empty unless it was used with an override
    std::optional<int> deviceType;  // a reference gauge of this family; none for another instrument
};

// The reference gauge the reference values were read from over the bus, as it identified itself.
struct CertificateInstrumentRead {
    int deviceType = 0;
    QString serialNumber;
    QString firmware;  // "08.12"; empty when not recorded
};

struct CertificateGauge {
    QString description;  // "Digital manometer, device type 4"
    int deviceType = 0;
    QString serialNumber;
    QString firmware;  // "08.12"
    QString channel;   // "P1"
    double rangeMin = 0.0;
    double rangeMax = 0.0;
    double resolution = 0.0;  // one step of its display, bar
    QString condition;        // as received; empty when not stated
};

struct CertificateAdjust {
    double zeroBefore = 0.0;
    double gainBefore = 1.0;
    double zeroAfter = 0.0;
    double gainAfter = 1.0;
};

struct CertificateAmbient {
    std::optional<double> temperature;  // °C
    std::optional<double> humidity;     // % relative humidity
    std::optional<double> pressure;     // bar, absolute
};

struct CertificateContent {
    QString number;          // unique; on every page
    int revision = 0;        // 0 for the first issue
    QString replacesNumber;  // the certificate this revision replaces; empty for the first
    QString revisionReason;  // why it was revised; empty for the first
    QString calibrationId;
    LabDetails lab;
    QString customerName;
    QString customerAddress;  // lines separated by '\n'
    QDate received;
    QDate calibrationBegin;  // local days
    QDate calibrationEnd;
    QDate issued;
    QString methodTitle;       // the sequence's title
    QString methodVersion;     // the sequence's version, "C.1"
    QString methodDeviations;  // deviations from the method; empty: none
    CertificateGauge gauge;
    CertificateAmbient ambient;
    std::vector<CertificateStandard> standards;
    std::optional<CertificateInstrumentRead> referenceRead;  // none when the reference was typed or from a file
    std::optional<CertificatePhase> asFound;
    std::optional<CertificateAdjust> adjust;  // only when the gauge was adjusted
    std::optional<CertificatePhase> asLeft;
    PermissibleError permissibleError;
    DecisionRule rule = DecisionRule::GuardBandU;
    bool conforms = false;  // as the last phase does
    QString calibratedBy;
    QString authorisedBy;          // the approver when approval is required, else the person who issued it
    QString approvedBy;            // empty when not approved
    std::optional<QDate> dueDate;  // only when the lab details say the customer asked for one
    bool draft = false;            // shown before approval or issue, never issued: marked "Draft" on every page
};

// "device type 4, serial number 999, firmware 08.12", as both documents name the instrument read.
QString instrumentReadText(const CertificateInstrumentRead &read);

// The last phase evaluated: as left when there is one, else as found.
const CertificatePhase *finalPhase(const CertificateContent &content);

// Whether a point of the phase states U and the error span at the least its sequence allows; and the note both
// documents give when one does.
bool anyFloorApplied(const CertificatePhase &phase);
QString floorNote();

// How the certificate states its numbers, the same in the PDF and the DCC: pressures with one decimal more than
// the gauge's resolution has (1 to 6); U rounded up to that many decimals, the others to the nearest; k with one
// decimal; temperatures with one decimal. Texts are the C locale's ("-0.0123"), whatever the program's locale.
int pressureDecimals(const CertificateContent &content);
double statedUncertainty(double expanded, int decimals);  // rounded up
QString statedNumber(double value, int decimals);
// A number as written in a description, not a result (a range, a resolution, a percentage): "16", "0.001", "0.1".
QString plainNumber(double value);
// The adjust's zero and gain: the gauge holds them as 32-bit reals, stated with 6 decimals.
constexpr int kFactorDecimals = 6;
inline QString statedFactor(double value) {
    return statedNumber(value, kFactorDecimals);
}

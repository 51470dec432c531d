/*
 * Makes complete certificates with fixed contents, each a variation on one of two bases.
 * asFoundOnly fills in a passing certificate; adjusted copies it, turns the as-found phase into a
 * failing one and adds the adjustment and a passing as-left phase. The others copy one of these
 * and change what their case is about, so an edit to a base reaches the variants built on it. Each
 * sample has its own certificate number.
 */
#include "tests/support/certificate_samples.h"

#include <cmath>

namespace {

LabDetails sampleLab() {
    LabDetails lab;
    lab.name = QStringLiteral("Nordlys Trykk Kalibrering AS");
    lab.address = QStringLiteral("Verkstedveien 12\n7041 Trondheim\nNorway");
    lab.countryCode = QStringLiteral("NO");
    lab.accreditation = QStringLiteral("Accredited calibration laboratory K 999");
    return lab;
}

CertificatePhase phase(CalibrationPhase which, double zero, double gainError, double expanded, double limit) {
    CertificatePhase result;
    result.phase = which;
    result.conforms = true;
    for (const double nominal : {0.0, 4.0, 8.0, 12.0, 16.0}) {
        CertificatePoint point;
        point.nominal = nominal;
        point.reference = nominal + 0.0003;
        point.deviation = zero + gainError * nominal;
        point.indication = point.reference + point.deviation;
        point.hysteresis = 0.0004;
        point.expanded = expanded;
        point.k = 2.0;
        point.permissibleError = limit;
        // The deviation counts with its uncertainty added. For asFoundOnly at 16 bar that is
        // 0.0021 + 0.0004 * 16 = 0.0085, plus 0.0008 = 0.0093, within 0.016. One failing point
        // fails the whole phase.
        point.conforms = std::abs(point.deviation) + expanded <= limit;
        result.conforms = result.conforms && point.conforms;
        result.points.push_back(point);
    }
    return result;
}

CertificateContent asFoundOnly() {
    CertificateContent c;
    c.number = QStringLiteral("2026-0001");
    c.calibrationId = QStringLiteral("3f0c7f8e-52a4-4f5c-9a53-0d2f6d1c7a01");
    c.lab = sampleLab();
    c.customerName = QStringLiteral("Fjordkraft Service");
    c.customerAddress = QStringLiteral("Havnegata 3\n5003 Bergen");
    c.received = QDate(2026, 12, 14);
    c.calibrationBegin = QDate(2026, 12, 15);
    c.calibrationEnd = QDate(2026, 12, 15);
    c.issued = QDate(2026, 12, 16);
    c.methodTitle = QStringLiteral("Sequence C of DKD-R 6-1 (2014)");
    c.methodVersion = QStringLiteral("C.1");
    c.gauge.description = QStringLiteral("Digital manometer, device type 4");
    c.gauge.deviceType = 4;
    c.gauge.serialNumber = QStringLiteral("123456");
    c.gauge.firmware = QStringLiteral("08.12");
    c.gauge.channel = QStringLiteral("P1");
    c.gauge.rangeMin = 0.0;
    c.gauge.rangeMax = 16.0;
    c.gauge.resolution = 0.001;
    c.gauge.condition = QStringLiteral("No visible damage");
    c.ambient.temperature = 20.4;
    c.ambient.humidity = 41.0;
    CertificateStandard standard;
    standard.maker = QStringLiteral("Kvarts");
    standard.model = QStringLiteral("RPM-20");
    standard.serialNumber = QStringLiteral("K-7781");
    standard.certificateNumber = QStringLiteral("DAkkS-4410/2026");
    standard.dueDate = QDate(2027, 6, 30);
    standard.rangeMax = 20.0;
    standard.expanded = 0.0005;
    c.standards.push_back(standard);
    // The limit of 0.016 is 0.1 % of the 16 bar span, the percentage stated just below. phase()
    // takes it as a plain number, so the two must be changed together.
    c.asFound = phase(CalibrationPhase::AsFound, 0.0021, 0.0004, 0.0008, 0.016);
    c.permissibleError.percentOfSpan = 0.1;
    c.rule = DecisionRule::GuardBandU;
    c.conforms = c.asFound->conforms;
    c.calibratedBy = QStringLiteral("ingrid");
    c.authorisedBy = QStringLiteral("ingrid");
    return c;
}

CertificateContent adjusted() {
    CertificateContent c = asFoundOnly();
    c.number = QStringLiteral("2026-0002");
    // Fails at each point: already at zero pressure 0.05 + 0.0008 is over 0.016, and at 16 bar the
    // deviation grows to 0.114.
    c.asFound = phase(CalibrationPhase::AsFound, 0.05, 0.004, 0.0008, 0.016);
    c.adjust = CertificateAdjust{0.0, 1.0, -0.04994, 0.99604};
    c.asLeft = phase(CalibrationPhase::AsLeft, -0.0001, 0.00001, 0.0008, 0.016);
    // The copied verdict belonged to the as-found phase of the base; after an adjustment the
    // as-left phase decides.
    c.conforms = c.asLeft->conforms;
    return c;
}

CertificateContent twoStandards() {
    CertificateContent c = adjusted();
    c.number = QStringLiteral("2026-0003");
    CertificateStandard barometer;
    barometer.maker = QStringLiteral("Luftig");
    barometer.model = QStringLiteral("B-1100");
    barometer.serialNumber = QStringLiteral("L-0042");
    barometer.certificateNumber = QStringLiteral("NO-117-2026");
    barometer.dueDate = QDate(2027, 3, 1);
    barometer.rangeMin = 0.8;
    barometer.rangeMax = 1.1;
    barometer.expanded = 0.0001;
    barometer.overrideReason = QStringLiteral("Range below the calibration's; used for the ambient pressure only");
    // Appended, so the pressure standard stays at the front. The barometer's range ends far below
    // 16 bar, which is why it carries an override reason.
    c.standards.push_back(barometer);
    c.ambient.pressure = 1.0132;
    return c;
}

CertificateContent approved() {
    CertificateContent c = asFoundOnly();
    c.number = QStringLiteral("2026-0004");
    c.lab.approvalRequired = true;
    c.lab.statesDueDate = true;
    c.approvedBy = QStringLiteral("magnus");
    // Replaces the copied name, while calibratedBy keeps its own: calibration and authorisation
    // are then by two people.
    c.authorisedBy = QStringLiteral("magnus");
    c.dueDate = QDate(2027, 12, 15);
    return c;
}

CertificateContent revision() {
    CertificateContent c = adjusted();
    c.number = QStringLiteral("2026-0005");
    c.revision = 1;
    // The replaced number is the one adjusted() gives itself, so a change there has to be repeated
    // here.
    c.replacesNumber = QStringLiteral("2026-0002");
    c.revisionReason = QStringLiteral("The customer's address was wrong");
    c.customerAddress = QStringLiteral("Havnegata 5\n5003 Bergen");
    return c;
}

// The reference values read from the standard itself, a reference gauge of this family on the reference port.
CertificateContent referenceGaugeRead() {
    CertificateContent c = adjusted();
    c.number = QStringLiteral("2026-0006");
    // A reference into c's own list, so the edits land in the certificate. Type and serial number
    // must equal those in referenceRead, which describes the same instrument; fields not set here
    // stay as copied.
    CertificateStandard &gauge = c.standards.front();
    gauge.maker = QStringLiteral("Halden");
    gauge.model = QStringLiteral("DPR 16");
    gauge.serialNumber = QStringLiteral("41288");
    gauge.deviceType = 4;
    c.referenceRead = CertificateInstrumentRead{4, QStringLiteral("41288"), QStringLiteral("09.30")};
    return c;
}

// Sequence B on the 16 bar gauge: U stated at B's floor, 0.04 % of span, at the points whose budget came to less.
CertificateContent atFloor() {
    CertificateContent c = asFoundOnly();
    c.number = QStringLiteral("2026-0007");
    c.methodTitle = QStringLiteral("DKD-R 6-1 sequence B");
    c.methodVersion = QStringLiteral("B.1");
    for (CertificatePoint &point : c.asFound->points) {
        // 0.04 % of 16 bar is 0.0064, given to the points at 0, 4 and 8 bar; 12 and 16 bar keep
        // 0.0071. The copied conforms flags are not worked out again but still hold: the tightest
        // point, 16 bar, has 0.0085 + 0.0071 = 0.0156 against 0.016.
        point.floorApplied = point.nominal < 10.0;
        point.expanded = point.floorApplied ? 0.0064 : 0.0071;
    }
    return c;
}

}  // namespace

std::vector<CertificateSample> certificateSamples() {
    return {{"as_found_only", asFoundOnly()}, {"adjusted", adjusted()}, {"two_standards", twoStandards()},
            {"approved", approved()},         {"revision", revision()}, {"reference_gauge_read", referenceGaugeRead()},
            {"at_floor", atFloor()}};
}

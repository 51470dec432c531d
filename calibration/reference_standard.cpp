#include "calibration/reference_standard.h"

#include <algorithm>
#include <limits>

QString referenceStandardName(const ReferenceStandard &standard) {
    return QStringLiteral("%1 %2, serial number %3").arg(standard.maker, standard.model, standard.serialNumber);
}

QString referenceInstrumentName(const ReferenceInstrument &instrument) {
    return QStringLiteral("device type %1, serial number %2").arg(instrument.deviceType).arg(instrument.serialNumber);
}

std::optional<std::int32_t> referenceGaugeSerial(const ReferenceStandard &standard) {
    const QString &text = standard.serialNumber;
    if (!standard.deviceType || text.isEmpty() ||
        !std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; })) {
        return std::nullopt;
    }
    bool ok = false;
    const qlonglong serial = text.toLongLong(&ok);
    if (!ok || serial > std::numeric_limits<std::int32_t>::max()) {
        return std::nullopt;
    }
    return static_cast<std::int32_t>(serial);
}

bool isPastDue(const ReferenceStandard &standard, const QDate &on) {
    return !standard.dueDate.isValid() || on > standard.dueDate;
}

QString referenceInstrumentMismatch(const ReferenceStandard &standard, const ReferenceInstrument &read) {
    if (!standard.deviceType) {
        return QStringLiteral(
                   "The reference standard %1 has no device type and is not read from a port, but %2 was read on the "
                   "reference port.")
            .arg(referenceStandardName(standard), referenceInstrumentName(read));
    }
    if (*standard.deviceType == read.deviceType && referenceGaugeSerial(standard) == read.serialNumber) {
        return {};
    }
    return QStringLiteral(
               "The instrument read on the reference port is %1, not the reference standard %2 of device "
               "type %3.")
        .arg(referenceInstrumentName(read), referenceStandardName(standard))
        .arg(*standard.deviceType);
}

QString resumedReferenceMismatch(const std::optional<ReferenceInstrument> &began,
                                 const std::optional<ReferenceInstrument> &now) {
    if (!began && !now) {
        return {};
    }
    if (!began) {
        return QStringLiteral(
                   "The calibration began with reference values typed or from a file, not with %1 read on "
                   "the reference port.")
            .arg(referenceInstrumentName(*now));
    }
    if (!now) {
        return QStringLiteral("The calibration began reading the reference values from %1, not typed or from a file.")
            .arg(referenceInstrumentName(*began));
    }
    if (began->deviceType == now->deviceType && began->serialNumber == now->serialNumber) {
        return {};
    }
    return QStringLiteral("The instrument read on the reference port is %1, not %2 that the calibration began with.")
        .arg(referenceInstrumentName(*now), referenceInstrumentName(*began));
}

QStringList standardRefusals(const ReferenceStandard &standard, const QDate &on, double rangeMin, double rangeMax,
                             const std::optional<ReferenceInstrument> &read) {
    QStringList refusals;
    if (!standard.dueDate.isValid()) {
        refusals << QStringLiteral("The reference standard %1 has no due date.").arg(referenceStandardName(standard));
    } else if (isPastDue(standard, on)) {
        refusals << QStringLiteral("The reference standard %1 was due for calibration on %2.")
                        .arg(referenceStandardName(standard), standard.dueDate.toString(Qt::ISODate));
    }
    if (rangeMin < standard.rangeMin || rangeMax > standard.rangeMax) {
        refusals << QStringLiteral("The reference standard %1 covers %2 to %3 bar, not the calibration's %4 to %5 bar.")
                        .arg(referenceStandardName(standard))
                        .arg(standard.rangeMin)
                        .arg(standard.rangeMax)
                        .arg(rangeMin)
                        .arg(rangeMax);
    }
    if (read) {
        if (const QString mismatch = referenceInstrumentMismatch(standard, *read); !mismatch.isEmpty()) {
            refusals << mismatch;
        }
    }
    return refusals;
}

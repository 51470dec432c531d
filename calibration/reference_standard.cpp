#include "calibration/reference_standard.h"

QString referenceStandardName(const ReferenceStandard &standard) {
    return QStringLiteral("%1 %2, serial number %3").arg(standard.maker, standard.model, standard.serialNumber);
}

bool isPastDue(const ReferenceStandard &standard, const QDate &on) {
    return !standard.dueDate.isValid() || on > standard.dueDate;
}

QStringList standardRefusals(const ReferenceStandard &standard, const QDate &on, double rangeMin, double rangeMax) {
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
    return refusals;
}

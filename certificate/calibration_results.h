#pragma once

#include <QString>
#include <optional>

#include "calibration/calibration_evaluation.h"
#include "records/calibration_records.h"

// The results of a closed calibration as its recorded points give them: each phase evaluated again from the points
// that count (those not withdrawn) with the setup the calibration was recorded with, through the evaluation the run
// uses. A certificate states these, never what was stored alone; what was stored when the calibration closed (its
// evaluation and whether it conforms) must say the same, or nothing is approved or issued.
struct CalibrationResults {
    PhaseEvaluation asFound;
    std::optional<PhaseEvaluation> asLeft;  // when as-left points are recorded

    // The phase the verdict is of: as left when there is one, else as found.
    const PhaseEvaluation &last() const { return asLeft ? *asLeft : asFound; }
};

// nullopt with the reason when the calibration is not closed, its points cannot be evaluated, or what was stored
// does not follow from them: "The recorded evaluation of calibration ID does not follow from its points: as-left
// point 3 deviation stored 0.0123, computed 0.0021."
std::optional<CalibrationResults> resultsFromPoints(const CalibrationRecord &calibration, QString &problem);

// A closed calibration as recorded, with the results its points give.
struct CertifiableCalibration {
    CalibrationRecord calibration;
    CalibrationResults results;
};

// Reads the calibration and checks it as resultsFromPoints does; nullopt with the reason.
std::optional<CertifiableCalibration> certifiableCalibration(CalibrationRecords &calibrations,
                                                             const QString &calibrationId, QString &problem);

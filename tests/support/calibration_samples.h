#pragma once

// A calibration of sequence C worked through without a gauge: its standard, setup, start, points and outcome, for
// the tests of the calibration records.
#include <QDate>
#include <QDateTime>
#include <cstdint>
#include <vector>

#include "calibration/calibration_run.h"
#include "calibration/reference_standard.h"
#include "records/calibration_records.h"

namespace calibration_samples {

constexpr int kDeviceType = 2;
constexpr std::int32_t kSerial = 4711;
constexpr double kRangeMax = 10.0;

QDateTime utc(const char *text);
QDate day(const char *text);
ReferenceStandard standard(const char *serial, const char *due, const char *created = "2024-01-10T08:00:00Z");
CalibrationSetup setupC();
GaugeSnapshot snapshotWith(std::uint8_t unit);
CalibrationStart startOf(const std::vector<QString> &standardIds, std::int32_t serial = kSerial);
// Every reading step of the sequence taken: the reference a millibar over the nominal pressure, the gauge `offset`
// above the reference and a little more at each step, so that no two values are alike.
std::vector<TakenPoint> phasePoints(double offset, const CalibrationSequence &sequence = sequenceC());
// The points evaluated with the setup, as the run evaluates them.
PhaseEvaluation evaluated(const std::vector<TakenPoint> &points, const CalibrationSetup &setup = setupC());
// A whole calibration as the run ends it: found 50 mbar high, adjusted, left within its permissible error.
CalibrationOutcome finishedOutcome();

}  // namespace calibration_samples

#pragma once

#include <cstdint>
#include <vector>

#include "calibration/calibration_run.h"

// What a calibration still asks for, in order, from what it has taken: every pressure runCalibration brings the
// gauge to, as it walks its plan from `progress`. A phase with no points begins with its pre-loads (full scale, held,
// and back to zero), a phase with some goes on from the first step not taken; the adjust takes its zero and full
// scale unless it has them. A face follows a run with it: which point a pressure is for, and the time left.
struct OutlinedRequest {
    RunStage stage = RunStage::AsFound;
    bool point = false;  // a point taken; else a pre-load's pressure, read and not kept
    double bar = 0.0;
    std::int64_t holdMs = 0;  // at the pressure before it is read
};

std::vector<OutlinedRequest> requestsAhead(const CalibrationSetup &setup, const CalibrationProgress &progress = {});

// The points among the requests.
int pointCount(const std::vector<OutlinedRequest> &requests);

// The least time a request takes: its hold, and at least a stability window of readings; what the pressure takes to
// be set and to settle comes on top.
std::int64_t leastDurationMs(const OutlinedRequest &request, const StabilityRule &stability);
std::int64_t leastDurationMs(const std::vector<OutlinedRequest> &requests, const StabilityRule &stability);

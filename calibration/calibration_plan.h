#pragma once

#include <cstdint>
#include <vector>

#include "calibration/calibration_sequence.h"

// What a procedure does, one step after the other, to run a sequence. Pressures are fractions of the range.
//
// Pre-loads: to full scale, held for the point hold, and back to zero.
// A rising series starts at the zero point and climbs to full scale; a falling series starts at full scale after
// the full-scale hold and ends at the zero point. Each series is read at every point once; its reading at the
// zero point is its zero reading. A rising series and the falling one after it form a cycle between two zero
// readings; a rising series with no falling one after it closes its cycle with a zero reading after it, read at
// the zero point once the pressure is released. The zero deviation compares the two zero readings of each cycle.
//
// Why a rising series does not end with a zero reading when a falling one follows: the falling series must
// approach every point from above, straight from full scale; releasing to zero in between would lose the
// hysteresis it is there to show.
enum class PlanStepKind {
    PreLoad,   // raise to full scale, hold, release to zero
    ReadZero,  // at the zero point: read the zero
    SetPoint,  // set the point, hold, read
};

struct PlanStep {
    PlanStepKind kind;
    int series = -1;          // index into the sequence's series; -1 for a pre-load
    int point = -1;           // index into the sequence's points; -1 for a pre-load and a closing zero reading
    double fraction = 0.0;    // of the range
    std::int64_t holdMs = 0;  // at least this long at the pressure before the reading
    int cycle = -1;           // ReadZero: the cycle whose start or end it reads
    bool endsCycle = false;   // ReadZero: the second zero reading of its cycle

    friend bool operator==(const PlanStep &, const PlanStep &) = default;
};

// The steps of a sequence. A falling series follows a rising one, as in every sequence here.
std::vector<PlanStep> planOf(const CalibrationSequence &sequence);

// The pressure of a step of the sequence's plan on a gauge of the range rangeMin to rangeMax (bar): its fraction of
// the range from its start; a compound sequence's zero readings at 0 bar, vented to the atmosphere.
double planPressure(const CalibrationSequence &sequence, const PlanStep &step, double rangeMin, double rangeMax);
// The zero of the adjust and of releasing a pre-load: 0 bar on a compound range, else the range's start.
double zeroPointPressure(double rangeMin, double rangeMax);

// How many zero cycles a plan of the sequence has (each has a start and an end reading).
int zeroCycleCount(const CalibrationSequence &sequence);

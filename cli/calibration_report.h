#pragma once

// What presvik-cli says of a calibration: each point as it is taken, the evaluation, and how it ended.
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <cstddef>
#include <functional>
#include <utility>
#include <vector>

#include "calibration/calibration_json.h"
#include "calibration/calibration_plan.h"
#include "calibration/calibration_run.h"

// Prints the points of a progress not printed yet, in the order they were taken.
class PointPrinter {
public:
    PointPrinter(const CalibrationSequence &sequence, std::function<void(const QString &)> print)
        : plan_(planOf(sequence)), sequence_(sequence), print_(std::move(print)) {}

    void operator()(const CalibrationProgress &progress);

private:
    QString nameOf(const TakenPoint &p) const;
    void phase(RunStage stage, const std::vector<TakenPoint> &points, std::size_t &printed);
    void adjustPoint(const QString &name, const std::optional<TakenPoint> &point, bool &printed);

    std::vector<PlanStep> plan_;
    const CalibrationSequence &sequence_;
    std::function<void(const QString &)> print_;
    std::size_t asFound_ = 0;
    std::size_t asLeft_ = 0;
    bool zero_ = false;
    bool fullScale_ = false;
    std::size_t withdrawn_ = 0;
};

// The evaluation of a phase as a table, with its decision rule and verdict.
QStringList evaluationTable(CalibrationPhase phase, const PhaseEvaluation &evaluation);
// The exit status of a calibration that failed, and what to say.
std::pair<int, QString> runFailure(const CalibrationOutcome &outcome);
// The document of --json: the record's id, the sequence, how it ended, the phases, the adjust and the verdict.
QJsonObject calibrationJson(const QString &id, const CalibrationSetup &setup, const CalibrationOutcome &outcome);

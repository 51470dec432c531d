#pragma once

#include <QString>
#include <QStringView>
#include <cstdint>
#include <optional>
#include <vector>

// The calibration sequences as data. A, B and C follow the guideline DKD-R 6-1 (Calibration of Pressure Gauges,
// 2014): the points, the pre-loads to full scale and the rising and falling series. The quick check is an
// as-found check for service work, not a guideline sequence, and is named as such.
enum class SequenceKind { A, B, C, Quick };

// "A", "B", "C", "quick": the names the command line takes and the records keep.
QString sequenceKindName(SequenceKind kind);
std::optional<SequenceKind> sequenceKindOfName(QStringView name);

enum class SeriesDirection { Rising, Falling };

struct CalibrationSeries {
    QString name;  // "M1", "M2", ...
    SeriesDirection direction;
};

struct CalibrationSequence {
    SequenceKind kind;
    QString version;  // changes whenever the data below change, so that a record says which definition it followed
    QString title;    // as a certificate names the method
    // The points as fractions of the range, rising, from 0 (the zero point) to 1 (full scale).
    std::vector<double> points;
    int preLoads = 0;  // to full scale and back before the first series
    std::vector<CalibrationSeries> series;
    std::int64_t pointHoldMs = 30 * 1000;       // at least this long at each point before it is read
    std::int64_t fullScaleHoldMs = 120 * 1000;  // at full scale before the falling series reads it
    // For a range with a negative part (-1 to 25 bar): the zero is read at 0 bar, vented, on its own, and the points
    // spread over the whole range from its start (full vacuum). Its version ends in "c".
    bool compound = false;
};

CalibrationSequence sequenceA();
CalibrationSequence sequenceB();
CalibrationSequence sequenceC();

constexpr int kQuickCheckMinPoints = 3;
constexpr int kQuickCheckMaxPoints = 5;
// An as-found check at 3 to 5 points spread evenly over the range, one rising series, no pre-load (the gauge is
// read as it came); nullopt for another number of points.
std::optional<CalibrationSequence> quickCheck(int pointCount);

// Whether a range holds 0 bar inside it: a compound range, as -1 to 25 bar.
bool isCompoundRange(double rangeMin, double rangeMax);
// The sequence as a gauge of the range runs it: on a compound range its compound form.
CalibrationSequence sequenceForRange(CalibrationSequence sequence, double rangeMin, double rangeMax);

// The sequence of a kind; the quick check with kQuickCheckMinPoints points.
CalibrationSequence sequenceOf(SequenceKind kind);

// The sequence whose version this is ("C.1", "quick-4.1"), as a record names it; nullopt for a version this program
// does not define.
std::optional<CalibrationSequence> sequenceOfVersion(QStringView version);

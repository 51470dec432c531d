#include "calibration/calibration_sequence.h"

namespace {

std::vector<double> evenPoints(int count) {
    std::vector<double> points;
    for (int i = 0; i < count; ++i) {
        points.push_back(static_cast<double>(i) / (count - 1));
    }
    return points;
}

std::vector<CalibrationSeries> alternatingSeries(int count) {
    std::vector<CalibrationSeries> series;
    for (int i = 0; i < count; ++i) {
        series.push_back(
            {QStringLiteral("M%1").arg(i + 1), i % 2 == 0 ? SeriesDirection::Rising : SeriesDirection::Falling});
    }
    return series;
}

}  // namespace

QString sequenceKindName(SequenceKind kind) {
    switch (kind) {
        case SequenceKind::A:
            return QStringLiteral("A");
        case SequenceKind::B:
            return QStringLiteral("B");
        case SequenceKind::C:
            return QStringLiteral("C");
        case SequenceKind::Quick:
            return QStringLiteral("quick");
    }
    return {};
}

std::optional<SequenceKind> sequenceKindOfName(QStringView name) {
    for (SequenceKind kind : {SequenceKind::A, SequenceKind::B, SequenceKind::C, SequenceKind::Quick}) {
        if (name.compare(sequenceKindName(kind), Qt::CaseInsensitive) == 0) {
            return kind;
        }
    }
    return std::nullopt;
}

CalibrationSequence sequenceA() {
    CalibrationSequence s{
        SequenceKind::A,     QStringLiteral("A.1"), QStringLiteral("DKD-R 6-1 sequence A"), evenPoints(9), 3,
        alternatingSeries(4)};
    return s;
}

CalibrationSequence sequenceB() {
    CalibrationSequence s{
        SequenceKind::B,     QStringLiteral("B.1"), QStringLiteral("DKD-R 6-1 sequence B"), evenPoints(9), 2,
        alternatingSeries(3)};
    return s;
}

CalibrationSequence sequenceC() {
    CalibrationSequence s{
        SequenceKind::C,     QStringLiteral("C.1"), QStringLiteral("DKD-R 6-1 sequence C"), evenPoints(5), 1,
        alternatingSeries(2)};
    return s;
}

std::optional<CalibrationSequence> quickCheck(int pointCount) {
    if (pointCount < kQuickCheckMinPoints || pointCount > kQuickCheckMaxPoints) {
        return std::nullopt;
    }
    CalibrationSequence s{
        SequenceKind::Quick,
        QStringLiteral("quick-%1.1").arg(pointCount),
        QStringLiteral("As-found check at %1 points, rising (not a DKD-R 6-1 sequence)").arg(pointCount),
        evenPoints(pointCount),
        0,
        alternatingSeries(1)};
    return s;
}

CalibrationSequence sequenceOf(SequenceKind kind) {
    switch (kind) {
        case SequenceKind::A:
            return sequenceA();
        case SequenceKind::B:
            return sequenceB();
        case SequenceKind::C:
            return sequenceC();
        case SequenceKind::Quick:
            break;
    }
    return *quickCheck(kQuickCheckMinPoints);
}

bool isCompoundRange(double rangeMin, double rangeMax) {
    return rangeMin < 0.0 && rangeMax > 0.0;
}

CalibrationSequence sequenceForRange(CalibrationSequence sequence, double rangeMin, double rangeMax) {
    if (isCompoundRange(rangeMin, rangeMax) && !sequence.compound) {
        sequence.compound = true;
        sequence.version += QLatin1Char('c');
    }
    return sequence;
}

std::optional<CalibrationSequence> sequenceOfVersion(QStringView version) {
    if (version.endsWith(QLatin1Char('c'))) {
        std::optional<CalibrationSequence> plain = sequenceOfVersion(version.chopped(1));
        if (plain) {
            plain->compound = true;
            plain->version = version.toString();
        }
        return plain;
    }
    std::vector<CalibrationSequence> known{sequenceA(), sequenceB(), sequenceC()};
    for (int points = kQuickCheckMinPoints; points <= kQuickCheckMaxPoints; ++points) {
        known.push_back(*quickCheck(points));
    }
    for (CalibrationSequence &sequence : known) {
        if (sequence.version == version) {
            return std::move(sequence);
        }
    }
    return std::nullopt;
}

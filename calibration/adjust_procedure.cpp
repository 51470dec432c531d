/*
 * Adjusts a gauge: takes a zero and a full-scale point at factory settings, computes zero and gain
 * from them, writes these and checks them by reading back. What is done goes into the
 * CalibrationProgress record, so that a later run goes on from it after comparing the record with
 * what the gauge holds. Points taken under factors the gauge no longer holds move to the withdrawn
 * list with a reason. A run that wrote to the gauge and then halts puts the earlier factors back;
 * confirmFactorsHeld and writeBackBefore do the check and the write-back for callers outside a
 * run.
 */
#include "calibration/adjust_procedure.h"

#include <tuple>
#include <utility>

#include "buslink/big_endian.h"
#include "buslink/device_data_map.h"
#include "gauge/error_messages.h"
#include "gauge/gauge_session.h"
#include "gauge/live_values_csv.h"
#include "gauge/number_format.h"

namespace {

RunHalt failed(RunFailure failure, GaugeError error) {
    return {RunEnd::Failed, failure, std::move(error)};
}

// For failures without a bus result of their own, hence code 0.
RunHalt failed(RunFailure failure, const char *step, const QString &message) {
    return failed(failure, GaugeError{0, QString::fromLatin1(step), message});
}

// The point is copied to the withdrawn list before it is reset, so a measurement leaves the record
// but is not lost. An empty point adds no entry.
void withdraw(CalibrationProgress &progress, RunStage stage, std::optional<TakenPoint> &point, const QString &reason) {
    if (point) {
        progress.withdrawn.push_back({stage, *point, reason});
        point.reset();
    }
}

void withdrawAll(CalibrationProgress &progress, RunStage stage, std::vector<TakenPoint> &points,
                 const QString &reason) {
    for (const TakenPoint &point : points) {
        progress.withdrawn.push_back({stage, point, reason});
    }
    points.clear();
}

// One run of the adjust, as a state machine. A gauge found with zero 0.02 and gain 1.01 and no
// points yet goes through all the states in order; one found at factory settings skips
// WriteFactory, and one that already holds the recorded result goes from ReadHeld straight to
// Done.
class Adjust {
public:
    Adjust(GaugeSession &gauge, AdjustPoints &points, CalibrationProgress &progress, const AdjustPlan &plan)
        : gauge_(gauge), points_(points), progress_(progress), record_(*progress.adjust), plan_(plan) {}

    std::optional<RunHalt> run() {
        std::optional<RunHalt> halt = steps();
        // A halt before the first write, such as a failed first read, leaves the gauge as it was,
        // so there is nothing to put back.
        if (halt && written_) {
            return giveUp(std::move(*halt));
        }
        return halt;
    }

private:
    enum class State { ReadHeld, WriteFactory, TakePoints, Compute, WriteFactors, Done };

    std::optional<RunHalt> steps() {
        State state = State::ReadHeld;
        AdjustFactors factors{};
        while (state != State::Done) {
            switch (state) {
                case State::ReadHeld: {
                    std::optional<GaugeError> error;
                    const std::optional<AdjustFactors> held = readHeldFactors(gauge_, error);
                    if (!held) {
                        return failed(RunFailure::Exchange, *error);
                    }
                    held_ = *held;
                    state = decide();
                    break;
                }
                case State::WriteFactory:
                    // Zero 0 and gain 1 are what isFactorySettings tests for. The points must be
                    // taken under them: the compute step passes on only indications and
                    // references, with nothing to correct for other factors.
                    if (auto halt = writeAndReadBack({0.0F, 1.0F})) {
                        return halt;
                    }
                    state = State::TakePoints;
                    break;
                case State::TakePoints:
                    if (auto halt = takePoints()) {
                        return halt;
                    }
                    state = State::Compute;
                    break;
                case State::Compute: {
                    QString error;
                    // Both points are set here, because takePoints returns without a halt only
                    // once it has filled or found each of them. Full scale comes before zero in
                    // both pairs of arguments.
                    const std::optional<AdjustFactors> computed =
                        computeAdjustFactors(static_cast<float>(record_.fullScale->indication.mean),
                                             static_cast<float>(record_.zero->indication.mean),
                                             static_cast<float>(record_.fullScale->reference),
                                             static_cast<float>(record_.zero->reference), error);
                    if (!computed) {
                        return failed(RunFailure::AdjustRefused, "adjust", error);
                    }
                    // The same doubt as a typed adjust: such factors come from a point that cannot be right.
                    if (const QStringList doubts = doubtfulAdjustFactors(*computed, static_cast<float>(plan_.rangeMin),
                                                                         static_cast<float>(plan_.rangeMax));
                        !doubts.isEmpty()) {
                        // Returning here keeps the doubtful factors out of the gauge. If this run
                        // wrote factory settings earlier, run() still puts the old factors back.
                        return failed(RunFailure::AdjustRefused, "adjust",
                                      joinedDoubts(doubts) + QStringLiteral(": the factors computed (%1) were not "
                                                                            "written.")
                                                                 .arg(factorsText(*computed)));
                    }
                    factors = *computed;
                    state = State::WriteFactors;
                    break;
                }
                case State::WriteFactors:
                    if (auto halt = writeAndReadBack(factors)) {
                        return halt;
                    }
                    // Set only after the read-back matched: decide() takes these factors, found in
                    // the gauge, as proof that the adjust is finished.
                    record_.after = factors;
                    points_.tell();
                    state = State::Done;
                    break;
                case State::Done:
                    break;
            }
        }
        return std::nullopt;
    }

    // What to do from what the gauge holds; points taken under other factors are withdrawn first.
    State decide() {
        // Recorded once and kept by later runs. If a run broke off with factory settings in the
        // gauge, a later one would otherwise record 0 and 1 as the state to restore.
        if (!record_.before) {
            record_.before = held_;
            points_.tell();
        }
        // Already adjusted: nothing is written and the points stay as they are.
        if (record_.after && sameFactors(held_, *record_.after)) {
            return State::Done;
        }
        // The gauge no longer holds the recorded result, so the adjust starts over. The as-left
        // points go too, since they were measured under that result.
        if (record_.after) {
            const QString reason =
                QStringLiteral("taken under the adjust's factors (%1); the gauge held %2 when the calibration went on")
                    .arg(factorsText(*record_.after), factorsText(held_));
            withdraw(progress_, RunStage::Adjust, record_.zero, reason);
            withdraw(progress_, RunStage::Adjust, record_.fullScale, reason);
            withdrawAll(progress_, RunStage::AsLeft, progress_.asLeft, reason);
            // Only now, as the reason above quotes these factors. Left in place, they would
            // describe an adjust whose points have been withdrawn.
            record_.after.reset();
            points_.tell();
        }
        // Points still in the record were taken under these same settings and remain valid;
        // takePoints will measure just the missing ones.
        if (isFactorySettings(held_)) {
            return State::TakePoints;
        }
        if (record_.zero || record_.fullScale) {
            const QString reason =
                QStringLiteral("taken at factory settings; the gauge held %1 when the calibration went on")
                    .arg(factorsText(held_));
            withdraw(progress_, RunStage::Adjust, record_.zero, reason);
            withdraw(progress_, RunStage::Adjust, record_.fullScale, reason);
            points_.tell();
        }
        return State::WriteFactory;
    }

    std::optional<RunHalt> takePoints() {
        // The tuples hold pointers to the record's fields, so storing through them fills the
        // record. With zeroOrdinal 6, zero is point 6 and full scale point 7.
        for (auto [point, bar, ordinal] : {std::tuple{&record_.zero, plan_.zeroBar, plan_.zeroOrdinal},
                                           std::tuple{&record_.fullScale, plan_.fullScaleBar, plan_.zeroOrdinal + 1}}) {
            if (*point) {
                continue;
            }
            TakenPoint taken;
            // Taken into a local first: a halt during the measurement leaves the recorded point
            // empty, and the next run measures it again.
            if (auto halt = points_.take({RunStage::Adjust, ordinal, bar}, plan_.holdMs, taken)) {
                return halt;
            }
            *point = taken;
            points_.tell();
        }
        return std::nullopt;
    }

    // Writes the factors and reads them back bit for bit; what it replaces is what the gauge was read to hold.
    std::optional<RunHalt> writeAndReadBack(const AdjustFactors &factors) {
        if (auto writeError =
                gauge_.writeAdjustFactors(factors.zero, factors.gain, std::pair{held_.zero, held_.gain})) {
            // A declined write counts as not sent. After any other error the gauge may have taken
            // the factors, so the run must restore them. An earlier write stays counted even if
            // this one was declined.
            const bool declined = writeError->step == QLatin1String(GaugeSession::kDeclinedStep);
            written_ = written_ || !declined;
            return failed(declined ? RunFailure::Declined : RunFailure::Exchange, *writeError);
        }
        // Set before the read-back, so that a failed read or a mismatch also leads to the
        // write-back.
        written_ = true;
        std::optional<GaugeError> readError;
        const std::optional<AdjustFactors> held = readHeldFactors(gauge_, readError);
        if (!held) {
            return failed(RunFailure::Exchange, *readError);
        }
        // Updated before the comparison: after a mismatch, giveUp() can then name what the gauge
        // really returned.
        held_ = *held;
        if (!sameFactors(*held, factors)) {
            return failed(RunFailure::NotVerified, "adjust",
                          QStringLiteral("The gauge holds the adjust factors %1, not those written (%2).")
                              .arg(factorsText(*held), factorsText(factors)));
        }
        return std::nullopt;
    }

    // This adjust wrote to the gauge and does not finish: the factors it held before go back, stop or not.
    RunHalt giveUp(RunHalt halt) {
        // The record's earlier factors are set by now, since decide() stores them before any state
        // that writes.
        const WriteBackResult back = writeBackBefore(gauge_, record_);
        // Also true when the gauge turned out to hold the earlier factors already and no write was
        // needed.
        halt.restoredBefore = !back.error;
        if (!back.error) {
            return halt;
        }
        QString message = halt.error ? halt.error->message + QLatin1Char(' ') : QString();
        message += QStringLiteral("Writing back the adjust factors failed (%1): the gauge may hold %2; it held %3.")
                       .arg(back.error->message, factorsText(back.holds.value_or(held_)), factorsText(*record_.before));
        // Replaces the original end, even a stop: a gauge left with other factors matters more
        // than why the run halted, whose message is kept in front.
        halt.end = RunEnd::Failed;
        halt.failure = RunFailure::WriteBack;
        // A step of its own: whatever stopped the write-back, the gauge was changed and is not as it was.
        halt.error = GaugeError{back.error->code, QString::fromLatin1(kWriteBackStep), message};
        return halt;
    }

    GaugeSession &gauge_;
    AdjustPoints &points_;
    CalibrationProgress &progress_;
    // Refers into progress.adjust, which must therefore be set before construction and not be
    // replaced during the run.
    AdjustRecord &record_;
    const AdjustPlan &plan_;
    AdjustFactors held_{};  // what the gauge was last read or written to hold
    bool written_ = false;  // this run sent a write of the factors (or may have)
};

}  // namespace

// Reads zero, then gain, and gives up at the first that fails, so a caller never gets half a pair.
// The error is set only on failure.
std::optional<AdjustFactors> readHeldFactors(GaugeSession &gauge, std::optional<GaugeError> &error) {
    AdjustFactors factors{};
    for (const std::uint8_t number : {Coefficient::AdjustZero, Coefficient::AdjustGain}) {
        float &field = number == Coefficient::AdjustZero ? factors.zero : factors.gain;
        const BusResult r = GaugeSession::twice([&] { return gauge.link().BusF30(kDeviceBusAddress, number, field); });
        if (r != 0) {
            error =
                GaugeError{r, QStringLiteral("F30 coefficient %1").arg(number), withCode(communicationError("30"), r)};
            return std::nullopt;
        }
    }
    return factors;
}

bool sameFactors(const AdjustFactors &a, const AdjustFactors &b) {
    // Compared as bits, not as numbers: 0.0 and -0.0 count as different, and a NaN equals itself
    // if its bits agree.
    return SingleBits(a.zero) == SingleBits(b.zero) && SingleBits(a.gain) == SingleBits(b.gain);
}

bool isFactorySettings(const AdjustFactors &factors) {
    return sameFactors(factors, {0.0F, 1.0F});
}

QString factorsText(const AdjustFactors &factors) {
    return QStringLiteral("zero %1 bar, gain %2")
        .arg(QString::fromLatin1(shortestReal(factors.zero)), QString::fromLatin1(shortestReal(factors.gain)));
}

std::optional<RunHalt> runAdjust(GaugeSession &gauge, AdjustPoints &points, CalibrationProgress &progress,
                                 const AdjustPlan &plan) {
    // An existing record is kept, with its points and earlier factors; that is what lets a
    // calibration go on where it halted.
    if (!progress.adjust) {
        progress.adjust.emplace();
    }
    return Adjust(gauge, points, progress, plan).run();
}

// Needs a finished adjust: both the record and its final factors are used unchecked. It only reads
// the gauge.
std::optional<RunHalt> confirmFactorsHeld(GaugeSession &gauge, CalibrationProgress &progress) {
    std::optional<GaugeError> error;
    const std::optional<AdjustFactors> held = readHeldFactors(gauge, error);
    if (!held) {
        return failed(RunFailure::Exchange, *error);
    }
    AdjustRecord &adjust = *progress.adjust;
    if (sameFactors(*held, *adjust.after)) {
        return std::nullopt;
    }
    const QString reason = QStringLiteral("taken under the adjust's factors (%1); the gauge held %2 after them")
                               .arg(factorsText(*adjust.after), factorsText(*held));
    // The adjust's own record stays untouched. The next runAdjust compares it with the gauge again
    // and, if they still differ, withdraws the adjust points and starts over.
    withdrawAll(progress, RunStage::AsLeft, progress.asLeft, reason);
    return failed(RunFailure::FactorsChanged, "adjust",
                  QStringLiteral("The gauge holds %1, not the adjust's factors (%2): its as-left points are not used. "
                                 "Going on with the calibration adjusts it again.")
                      .arg(factorsText(*held), factorsText(*adjust.after)));
}

// Success is an empty error. With no earlier factors recorded, or with the gauge holding them
// already, nothing is sent and needed keeps its default.
WriteBackResult writeBackBefore(GaugeSession &gauge, const AdjustRecord &adjust) {
    WriteBackResult result;
    if (!adjust.before) {
        return result;
    }
    std::optional<GaugeError> error;
    const std::optional<AdjustFactors> held = readHeldFactors(gauge, error);
    if (held && sameFactors(*held, *adjust.before)) {
        result.holds = held;
        return result;
    }
    // Unread, the gauge may hold anything: the write-back is sent all the same.
    result.needed = true;
    // Stays empty when the read failed, so the write does not claim to know what it replaces.
    std::optional<std::pair<float, float>> replaced;
    if (held) {
        replaced = std::pair{held->zero, held->gain};
    }
    if (auto writeError = gauge.writeAdjustFactors(adjust.before->zero, adjust.before->gain, replaced)) {
        result.error = *writeError;
        // A failed write may still have changed the gauge, so it is read again. If that fails too,
        // holds is empty and the write's error remains the one reported.
        result.holds = readHeldFactors(gauge, error);
        return result;
    }
    // An accepted write is not enough: the result counts as restored only when the read-back
    // succeeds and matches bit for bit.
    result.holds = readHeldFactors(gauge, error);
    if (!result.holds) {
        result.error = *error;
    } else if (!sameFactors(*result.holds, *adjust.before)) {
        result.error = GaugeError{0, QStringLiteral("adjust"),
                                  QStringLiteral("The gauge holds %1, not those written back (%2).")
                                      .arg(factorsText(*result.holds), factorsText(*adjust.before))};
    }
    return result;
}

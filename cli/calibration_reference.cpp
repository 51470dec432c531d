// calibrate's reference: a file of values, checked whole before anything is written; a gauge of this family on a
// port of its own, in the same time as the gauge's (the simulated reference on the simulated bench unless another
// port is named); else the operator types it.
#include <cmath>

#include "calibration/calibration_run.h"
#include "calibration/pressure_text.h"
#include "calibration/reference_plausibility.h"
#include "cli/calibration_reference.h"
#include "cli/exit_status.h"
#include "cli/gauge_job.h"
#include "cli/terminal_lines.h"
#include "gauge/number_format.h"
#include "ports/port_catalog.h"
#include "sim/built_in_bench.h"
#include "sim/built_in_lines.h"

namespace {

// Used only when no reference gauge was named; chooseReference spells the same number out as COM98
// in its message, so the two change together.
constexpr int kReferencePort = 98;  // the simulated reference's COM number

}  // namespace

// Takes one value a line and skips blank lines and those that start with #: "4.0", "# up", "6.0"
// gives {4.0, 6.0}. The first bad line ends the reading with no values at all, so a caller never
// gets part of a file.
std::optional<std::vector<double>> referenceValuesOfText(const QString &text, QString &problem) {
    std::vector<double> values;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (qsizetype i = 0; i < lines.size(); ++i) {
        // Trimming also takes off the carriage return that a file with Windows line ends leaves
        // before each line feed.
        const QString line = lines[i].trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#'))) {
            continue;
        }
        bool ok = false;
        const double value = line.toDouble(&ok);
        if (!ok || !std::isfinite(value)) {
            // The number counts all lines of the text, skipped ones too, and so matches what an
            // editor shows. checkReferenceFile counts values instead.
            problem = QStringLiteral("line %1, \"%2\", is no value in bar.").arg(i + 1).arg(line);
            return std::nullopt;
        }
        values.push_back(value);
    }
    if (values.empty()) {
        problem = QStringLiteral("it holds no value in bar.");
        return std::nullopt;
    }
    return values;
}

// Checks the file's values against the set-up, so the set-up must be complete first: the number of
// points, the span and the reference's range all come from it. Without values from a file it
// returns Done and leaves the choice to chooseReference.
int GaugeJob::checkReferenceFile(const CalibrationSetup &setup) {
    // Values are matched to points by position alone. With 10 values for 11 points there is no
    // telling which one is missing, so the whole file is refused.
    if (!input_.referenceValues.empty() && input_.referenceValues.size() != pointPressures(setup).size()) {
        return fail(ExitStatus::InputRefused,
                    QStringLiteral("%1 holds %2 reference values; the calibration takes %3: nothing was calibrated")
                        .arg(options_.referenceFile)
                        .arg(input_.referenceValues.size())
                        .arg(pointPressures(setup).size()));
    }
    // A value of the file that cannot be the pressure of its point is refused before anything is written.
    if (!input_.referenceValues.empty()) {
        const std::vector<double> pressures = pointPressures(setup);
        for (std::size_t i = 0; i < pressures.size(); ++i) {
            const QString refusal = referenceRefusal(input_.referenceValues[i], pressures[i],
                                                     setup.rangeMax - setup.rangeMin, setup.referenceRange);
            if (!refusal.isEmpty()) {
                return fail(ExitStatus::InputRefused, QStringLiteral("%1, value %2: %3 Nothing was calibrated.")
                                                          .arg(options_.referenceFile)
                                                          .arg(i + 1)
                                                          .arg(refusal));
            }
        }
    }
    return ExitStatus::Done;
}

int GaugeJob::chooseReference(CalibrationReference &reference, bool onBench, TerminalLines &terminal) {
    Clock &clock = session_->link().clock();
    const std::optional<GaugeTarget> &referenceTarget = input_.referenceGauge;
    if (!input_.referenceValues.empty()) {
        reference.source = &reference.list.emplace(input_.referenceValues);
    } else if (referenceTarget && referenceTarget->device == std::optional<std::string>(kSimulatedReferencePath) &&
               !onBench) {
        return fail(ExitStatus::InputRefused, QStringLiteral("the simulated reference serves only the simulated gauge: "
                                                             "nothing was calibrated"));
    } else if (referenceTarget || onBench) {
        // A named port may have no device; the empty optional is passed on, and the failure to
        // open is then told as a missing COM number.
        const std::optional<std::string> device =
            referenceTarget ? referenceTarget->device : std::optional<std::string>(kSimulatedReferencePath);
        // Built on the clock of the gauge's own link, so that both sides wait in the same time.
        // The resolver ignores the number it is asked for and gives the device chosen above,
        // whether open gets the named port or kReferencePort. The link comes before the session,
        // which is constructed from it.
        reference.link.emplace(
            clock, [device](int) { return device; }, builtInLineFactory(simulated_, simulatedTime_));
        // Only read, never written: a stop ends its waits at once.
        reference.link->setInterruptCheck([this] { return stop_.requested(); });
        reference.link->setInterruptSignal(&stop_);
        reference.session.emplace(*reference.link);
        reference.session->setBluetooth(options_.bluetooth);
        if (reference.session->open(
                static_cast<std::int16_t>(referenceTarget ? referenceTarget->port : kReferencePort)) != 0) {
            // The link's own reason is used unless the named port had no device at all; if it is
            // empty too, the brackets are left out of the message.
            const QString reason = referenceTarget && !referenceTarget->device
                                       ? QStringLiteral("no device has the number COM%1").arg(referenceTarget->port)
                                       : QString::fromLocal8Bit(reference.link->openFailure().reason);
            return fail(ExitStatus::PortNotOpened,
                        QStringLiteral("Cannot open the reference gauge's port %1%2: nothing was calibrated")
                            .arg(referenceTarget ? referenceTarget->label : QStringLiteral("COM98"),
                                 reason.isEmpty() ? QString() : QStringLiteral(" (") + reason + QLatin1Char(')')));
        }
        const Identification referenceIdentity = reference.session->identify();
        if (!referenceIdentity.ok()) {
            reference.session->close();
            return fail(ExitStatus::NoAnswer,
                        referenceTarget ? QStringLiteral("the reference gauge on %1 did not answer: nothing was "
                                                         "calibrated")
                                              .arg(referenceTarget->label)
                                        : QStringLiteral("the simulated reference did not answer"));
        }
        // The instrument actually read: a standard names the one it is, and the records keep it.
        std::optional<GaugeError> serialError;
        // Serial number and type are both needed to say which instrument was read. A serial number
        // that was read from a gauge of unknown type leaves no error to quote, and the message
        // says "no type".
        const std::optional<std::int32_t> serial = reference.session->serialOnPort(serialError);
        if (!serial || !referenceIdentity.identity.kind) {
            return fail(ExitStatus::NoAnswer, QStringLiteral("the reference gauge's serial number could not be read "
                                                             "(%1): nothing was calibrated")
                                                  .arg(serialError ? serialError->message : QStringLiteral("no type")));
        }
        const auto &bytes = referenceIdentity.identity.bytes;
        reference.instrument = ReferenceInstrument{referenceIdentity.identity.kind->deviceType, *serial,
                                                   std::array<std::uint8_t, 4>{bytes[0], bytes[1], bytes[2], bytes[3]}};
        // The reference is read on P1, the channel newCalibrationSetup gives the gauge under
        // calibration.
        reference.source = &reference.gauge.emplace(*reference.session, Channel::P1);
    } else {
        // Asks for one point's reference on the terminal. A refusal passed in is shown once,
        // before the first prompt; text that is no pressure is asked for again without end.
        // Whether the value can be right for its point is not judged here.
        reference.source = &reference.typed.emplace([&](const PointRequest &point, const StableReading &indication,
                                                        const QString &refusal) -> std::optional<double> {
            if (!refusal.isEmpty()) {
                out_.message(refusal);
            }
            for (;;) {
                out_.message(QStringLiteral("Type the reference at %1 bar (the gauge shows %2 bar), then press "
                                            "Enter")
                                 .arg(formatFixed(point.nominal, 3), barText(indication.mean)));
                const std::optional<QString> line = terminal.next();
                // No line means that the input has ended. Asking again would loop for ever, so the
                // empty optional goes back in place of a value.
                if (!line) {
                    return std::nullopt;
                }
                if (const std::optional<double> value = typedBar(*line)) {
                    return value;
                }
                out_.message(QStringLiteral("\"%1\" is no pressure in bar").arg(line->trimmed()));
            }
        });
    }
    return ExitStatus::Done;
}

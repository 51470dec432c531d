/*
 * Draws deviations and permissible limits as a chart in whatever rectangle it is given. Axis
 * ranges and tick steps are computed first from the content; the DiagramPainter constructor then
 * measures the labels and fixes the plot frame, and xAt and yAt turn bar into device coordinates
 * through both. paint() works from back to front: grid, limits, series, legend, with later layers
 * covering earlier ones. paintErrorDiagram wraps this for any painter, and ErrorDiagramObject lets
 * a text layout reserve the space and call it later.
 */
#include "certificate/certificate_diagram.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QTextDocument>
#include <algorithm>
#include <cmath>
#include <utility>

#include "calibration/permissible_error.h"

namespace {

// Opaque colours only: PDF/A-1 has no transparency.
const QColor asFoundColour(178, 24, 43);
const QColor asLeftColour(33, 102, 172);
const QColor limitColour(70, 70, 70);
const QColor gridColour(215, 215, 215);

// A visible range and its tick spacing, both in bar. The ends need not be multiples of the step:
// the pressure axis ends a little outside its ticks, while the deviation axis ends on them.
struct Axis {
    double min = 0.0;
    double max = 1.0;
    double step = 1.0;
    int decimals = 0;
};

// A step of 1, 2 or 5 times a power of ten that makes about `count` intervals of span.
double roundStep(double span, int count) {
    // The span has to be above zero, or the logarithm has no finite value; both callers make sure
    // of that. A span of 10 in 8 intervals gives raw 1.25, magnitude 1 and a step of 1; a span of
    // 25 gives raw 3.125 and a step of 5.
    const double raw = span / count;
    const double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
    const double normalised = raw / magnitude;
    // The last case carries over to the next power of ten: raw 0.8 has magnitude 0.1 and
    // normalises to 8, which gives 10 times 0.1, a step of 1.
    const double factor = normalised < 1.5 ? 1.0 : normalised < 3.0 ? 2.0 : normalised < 7.0 ? 5.0 : 10.0;
    return factor * magnitude;
}

int decimalsOf(double step) {
    // Decimals needed to tell neighbouring ticks apart: a step of 0.5 gives 0.30, rounded up to 1;
    // 0.02 gives 1.70, rounded up to 2; steps of 1 and more give 0. The small subtraction keeps
    // rounding noise in the logarithm of 0.01 from turning 2 into 3.
    return std::max(0, static_cast<int>(std::ceil(-std::log10(step) - 1e-9)));
}

// The phases that exist, as found before as left. The pointers lead into the content and hold only
// as long as it does; paint() relies on the order to shift the first phase left.
std::vector<const CertificatePhase *> phasesOf(const CertificateContent &content) {
    std::vector<const CertificatePhase *> phases;
    for (const auto *phase : {&content.asFound, &content.asLeft}) {
        if (phase->has_value()) {
            phases.push_back(&phase->value());
        }
    }
    return phases;
}

// The pressures the diagram spans: the gauge's range, widened to every nominal.
std::pair<double, double> pressureSpan(const CertificateContent &content) {
    double low = content.gauge.rangeMin;
    double high = content.gauge.rangeMax;
    for (const CertificatePhase *phase : phasesOf(content)) {
        for (const CertificatePoint &point : phase->points) {
            low = std::min(low, point.nominal);
            high = std::max(high, point.nominal);
        }
    }
    // The axis code divides by this span and takes its logarithm, so a range of 0 to 0 without
    // other nominals becomes 0 to 1.
    if (!(high > low)) {
        high = low + 1.0;
    }
    return {low, high};
}

double limitAt(const CertificateContent &content, double pressure) {
    // The span handed over is the gauge's own range and not the widened one: with a range of 0 to
    // 10 and a nominal at 12, a percentage of span still refers to 10 bar.
    return permissibleErrorAt(content.permissibleError, pressure, content.gauge.rangeMax - content.gauge.rangeMin);
}

// The limit curve over the gauge's range; the limit grows with |pressure|, so enough samples follow its bend at 0.
std::vector<std::pair<double, double>> limitCurve(const CertificateContent &content) {
    const auto [low, high] = pressureSpan(content);
    constexpr int samples = 40;
    std::vector<std::pair<double, double>> curve;
    for (int i = 0; i <= samples; ++i) {
        // Counting up to and including the last sample gives 41 points with both ends among them.
        // From 0 to 10 bar they lie 0.25 bar apart. The product is a double before the division,
        // so no integer division takes place.
        const double pressure = low + (high - low) * i / samples;
        curve.emplace_back(pressure, limitAt(content, pressure));
    }
    return curve;
}

Axis pressureAxis(const CertificateContent &content) {
    const auto [low, high] = pressureSpan(content);
    Axis axis;
    // The step comes from the span without the extra room. For 0 to 10 bar it is 1, the axis runs
    // from -0.3 to 10.3, and the ticks fall on 0 to 10.
    axis.step = roundStep(high - low, 8);
    // A little room at both ends, so that the first and the last points stand clear of the frame.
    const double room = 0.03 * (high - low);
    axis.min = low - room;
    axis.max = high + room;
    axis.decimals = decimalsOf(axis.step);
    return axis;
}

// Symmetric about zero, wide enough for every error bar and the limits.
Axis deviationAxis(const CertificateContent &content) {
    double extent = 0.0;
    for (const CertificatePhase *phase : phasesOf(content)) {
        for (const CertificatePoint &point : phase->points) {
            // The far end of the error bar as seen from zero: a deviation of -0.03 with an
            // uncertainty of 0.01 needs 0.04.
            extent = std::max(extent, std::abs(point.deviation) + point.expanded);
        }
    }
    for (const auto &[pressure, limit] : limitCurve(content)) {
        extent = std::max(extent, limit);
    }
    // Leaves a tenth of headroom. If everything is zero, or a value is infinite, a small fixed
    // extent stands in so that the step can still be computed.
    extent = extent > 0.0 && std::isfinite(extent) ? extent * 1.1 : 0.001;
    Axis axis;
    axis.step = roundStep(2.0 * extent, 6);
    // Rounds up to a whole step so that the outermost ticks lie on the frame. An extent of 0.05
    // becomes 0.055, the step 0.02, and 2.75 steps round up to 3, giving an axis of -0.06 to 0.06.
    // The small subtraction keeps an exact multiple from gaining another step.
    axis.max = std::ceil(extent / axis.step - 1e-9) * axis.step;
    axis.min = -axis.max;
    axis.decimals = decimalsOf(axis.step);
    return axis;
}

// The multiples of the step within the axis.
std::vector<double> ticksOf(const Axis &axis) {
    std::vector<double> ticks;
    // Ticks are counted as whole numbers and multiplied out, so rounding errors do not add up
    // along the axis. The tolerance on both ends keeps a tick that lies exactly on the end, as on
    // the deviation axis.
    const auto first = static_cast<long>(std::ceil(axis.min / axis.step - 1e-9));
    const auto last = static_cast<long>(std::floor(axis.max / axis.step + 1e-9));
    for (long i = first; i <= last; ++i) {
        ticks.push_back(static_cast<double>(i) * axis.step);
    }
    return ticks;
}

enum class Marker { Circle, Square };

struct SeriesStyle {
    QColor colour;
    Marker marker;
    QString label;
};

// Colour and marker shape both differ, so the two series can be told apart without colour. Any
// phase other than as left gets the as-found style.
SeriesStyle styleOf(CalibrationPhase phase) {
    if (phase == CalibrationPhase::AsLeft) {
        return {asLeftColour, Marker::Square, QStringLiteral("As left")};
    }
    return {asFoundColour, Marker::Circle, QStringLiteral("As found")};
}

// Lives for a single drawing. It changes the painter's font, pen and brush without putting them
// back; paintErrorDiagram does that around it.
class DiagramPainter {
public:
    // Needs a painter that is already active, since the device is asked for its resolution. At 144
    // dots per inch a typographic point is 2 device units, and font, pens, gaps and markers all
    // follow that scale.
    DiagramPainter(QPainter &painter, const QRectF &area, const CertificateContent &content)
        : painter_(painter),
          area_(area),
          content_(content),
          point_(painter.device()->logicalDpiY() / 72.0),
          font_(QStringLiteral("DejaVu Sans")),
          x_(pressureAxis(content)),
          y_(deviationAxis(content)) {
        font_.setPointSizeF(7.5);
        painter_.setFont(font_);
        // Measured for the painter's device, so that the widths agree with the text as it is drawn
        // there.
        const QFontMetricsF metrics(font_, painter_.device());
        lineHeight_ = metrics.height();
        double labelWidth = 0.0;
        // The widest deviation label, minus sign included, decides the left margin. That is why
        // the axes have to be ready before the plot frame can be placed.
        for (const double tick : ticksOf(y_)) {
            labelWidth = std::max(labelWidth, metrics.horizontalAdvance(statedNumber(tick, y_.decimals)));
        }
        const double gap = 3.0 * point_;
        // From the left edge: the rotated title, a gap, the labels, a gap. Above the plot there is
        // room for the legend row, below it for the tick labels and the axis title.
        const double left = area.left() + lineHeight_ + gap + labelWidth + gap;
        const double top = area.top() + lineHeight_ * 1.8;
        const double bottom = area.bottom() - 2.0 * lineHeight_ - 2.0 * gap;
        plot_ = QRectF(left, top, area.right() - left - 6.0 * point_, bottom - top);
    }

    void paint() {
        paintGrid();
        paintLimits();
        const auto phases = phasesOf(content_);
        // Two phases side by side: shifted apart a little so that their error bars do not hide each other.
        const double shift = phases.size() > 1 ? 0.006 * (x_.max - x_.min) : 0.0;
        for (std::size_t i = 0; i < phases.size(); ++i) {
            paintSeries(*phases[i], i == 0 ? -shift : shift);
        }
        paintLegend(phases);
    }

private:
    double xAt(double pressure) const { return plot_.left() + (pressure - x_.min) / (x_.max - x_.min) * plot_.width(); }
    // Device y grows downwards, so the value is measured up from the bottom edge. As the axis is
    // symmetric, zero lies at half height.
    double yAt(double deviation) const {
        return plot_.bottom() - (deviation - y_.min) / (y_.max - y_.min) * plot_.height();
    }

    QPen pen(const QColor &colour, double widthInPoints, Qt::PenStyle style = Qt::SolidLine) const {
        // Flat caps end a line exactly at its end points, so ticks and error bars do not grow by
        // the pen's width.
        QPen result(colour, widthInPoints * point_, style, Qt::FlatCap, Qt::MiterJoin);
        return result;
    }

    void paintGrid() {
        const double tickLength = 2.5 * point_;
        const double gap = 3.0 * point_;
        // Without this, the frame drawn below would be filled with whatever brush the caller left
        // and would cover the grid.
        painter_.setBrush(Qt::NoBrush);
        for (const double tick : ticksOf(x_)) {
            const double x = xAt(tick);
            painter_.setPen(pen(gridColour, 0.4));
            painter_.drawLine(QPointF(x, plot_.top()), QPointF(x, plot_.bottom()));
            painter_.setPen(pen(Qt::black, 0.6));
            painter_.drawLine(QPointF(x, plot_.bottom()), QPointF(x, plot_.bottom() + tickLength));
            const QRectF label(x - 20.0 * point_, plot_.bottom() + gap, 40.0 * point_, lineHeight_);
            painter_.drawText(label, Qt::AlignHCenter | Qt::AlignTop, statedNumber(tick, x_.decimals));
        }
        for (const double tick : ticksOf(y_)) {
            const double y = yAt(tick);
            // Neighbouring ticks are a whole step away, so half a step singles out the zero line
            // without comparing for equality. It gets the darker pen, and its label is made from a
            // plain 0.0 so that it cannot read as minus zero.
            painter_.setPen(std::abs(tick) < y_.step / 2 ? pen(limitColour, 0.6) : pen(gridColour, 0.4));
            painter_.drawLine(QPointF(plot_.left(), y), QPointF(plot_.right(), y));
            painter_.setPen(pen(Qt::black, 0.6));
            painter_.drawLine(QPointF(plot_.left() - tickLength, y), QPointF(plot_.left(), y));
            const QRectF label(area_.left(), y - lineHeight_ / 2, plot_.left() - gap - area_.left(), lineHeight_);
            painter_.drawText(label, Qt::AlignRight | Qt::AlignVCenter,
                              statedNumber(std::abs(tick) < y_.step / 2 ? 0.0 : tick, y_.decimals));
        }
        painter_.setPen(pen(Qt::black, 0.8));
        painter_.drawRect(plot_);

        const QRectF xTitle(plot_.left(), area_.bottom() - lineHeight_, plot_.width(), lineHeight_);
        painter_.drawText(xTitle, Qt::AlignHCenter | Qt::AlignBottom, QStringLiteral("Nominal pressure (bar)"));
        // After moving to the left edge and turning, x runs up the page and y runs to the right,
        // so the title box starts half the plot height below the centre and its line height
        // reaches into the margin. The state must be restored before anything else is drawn in
        // page coordinates.
        painter_.save();
        painter_.translate(area_.left(), plot_.center().y());
        painter_.rotate(-90.0);
        const QRectF yTitle(-plot_.height() / 2, 0.0, plot_.height(), lineHeight_);
        painter_.drawText(yTitle, Qt::AlignHCenter | Qt::AlignTop, QStringLiteral("Deviation (bar)"));
        painter_.restore();
    }

    void paintLimits() {
        QPolygonF upper;
        QPolygonF lower;
        // One curve serves both sides, mirrored at zero. deviationAxis uses the same samples for
        // its extent, so the lines stay inside the frame.
        for (const auto &[pressure, limit] : limitCurve(content_)) {
            upper << QPointF(xAt(pressure), yAt(limit));
            lower << QPointF(xAt(pressure), yAt(-limit));
        }
        painter_.setPen(pen(limitColour, 1.0, Qt::DashLine));
        painter_.setBrush(Qt::NoBrush);
        painter_.drawPolyline(upper);
        painter_.drawPolyline(lower);
    }

    void paintMarker(const QPointF &centre, const SeriesStyle &style) {
        // The circle's radius is a tenth larger so that both shapes look equally big: the square
        // covers about 19.4 square points and the circle about 18.4, where an unscaled circle
        // would cover 15.2.
        const double half = 2.2 * point_;
        painter_.setPen(pen(style.colour, 0.6));
        painter_.setBrush(style.colour);
        if (style.marker == Marker::Square) {
            painter_.drawRect(QRectF(centre.x() - half, centre.y() - half, 2 * half, 2 * half));
        } else {
            painter_.drawEllipse(centre, half * 1.1, half * 1.1);
        }
    }

    // Takes device coordinates, already mapped, so the legend can use it for its sample too. Which
    // of the two ends is higher makes no difference.
    void paintErrorBar(double x, double low, double high, const QColor &colour) {
        const double cap = 2.0 * point_;
        painter_.setPen(pen(colour, 0.7));
        painter_.drawLine(QPointF(x, low), QPointF(x, high));
        painter_.drawLine(QPointF(x - cap, low), QPointF(x + cap, low));
        painter_.drawLine(QPointF(x - cap, high), QPointF(x + cap, high));
    }

    void paintSeries(const CertificatePhase &phase, double shift) {
        const SeriesStyle style = styleOf(phase.phase);
        for (const CertificatePoint &point : phase.points) {
            // The shift is added before mapping, as it is in bar. The bar is drawn first so that
            // the marker lies on top of it.
            const double x = xAt(point.nominal + shift);
            paintErrorBar(x, yAt(point.deviation - point.expanded), yAt(point.deviation + point.expanded),
                          style.colour);
            paintMarker(QPointF(x, yAt(point.deviation)), style);
        }
    }

    // One row above the plot: what each colour, marker and line means.
    void paintLegend(const std::vector<const CertificatePhase *> &phases) {
        const QFontMetricsF metrics(font_, painter_.device());
        const double middle = area_.top() + lineHeight_ * 0.6;
        const double sample = 14.0 * point_;
        const double gap = 4.0 * point_;
        double x = plot_.left();
        // Writes the text at the running position x and moves x behind it. Samples have to be
        // drawn before their label, and the row does not wrap. The box is one point wider than
        // measured, so that rounding does not cut off the last letter.
        const auto label = [&](const QString &text) {
            painter_.setPen(pen(Qt::black, 0.6));
            const double width = metrics.horizontalAdvance(text);
            painter_.drawText(QRectF(x, middle - lineHeight_ / 2, width + point_, lineHeight_),
                              Qt::AlignLeft | Qt::AlignVCenter, text);
            x += width + 3.0 * gap;
        };
        for (const CertificatePhase *phase : phases) {
            const SeriesStyle style = styleOf(phase->phase);
            paintErrorBar(x + sample / 2, middle - lineHeight_ / 2, middle + lineHeight_ / 2, style.colour);
            paintMarker(QPointF(x + sample / 2, middle), style);
            x += sample + gap;
            label(style.label + QStringLiteral(" (error bar: ±U)"));
        }
        painter_.setPen(pen(limitColour, 1.0, Qt::DashLine));
        // Twice the length of the other samples, so that the dashes can be recognised.
        painter_.drawLine(QPointF(x, middle), QPointF(x + 2 * sample, middle));
        x += 2 * sample + gap;
        label(QStringLiteral("Permissible error"));
    }

    QPainter &painter_;
    // The whole rectangle with titles and legend; plot_ is the part inside the frame, and the two
    // coordinate functions need it to be set.
    QRectF area_;
    const CertificateContent &content_;
    double point_;  // one typographic point in the device's units
    QFont font_;
    Axis x_;
    Axis y_;
    double lineHeight_ = 0.0;
    QRectF plot_;
};

}  // namespace

void paintErrorDiagram(QPainter &painter, const QRectF &area, const CertificateContent &content) {
    // Hands the caller's painter back with its own font, pen, brush and render hints.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    DiagramPainter(painter, area, content).paint();
    painter.restore();
}

// Keeps its own content, because the layout asks for size and drawing later, when the caller's
// content may be gone.
ErrorDiagramObject::ErrorDiagramObject(CertificateContent content, QObject *parent)
    : QObject(parent), content_(std::move(content)) {}

QSizeF ErrorDiagramObject::intrinsicSize(QTextDocument *document, int, const QTextFormat &) {
    // Without a page size the text width is used instead. The height is half the width, so a page
    // 500 units wide gives a diagram of 500 by 250.
    const double width = document->pageSize().width() > 0 ? document->pageSize().width() : document->textWidth();
    return {width, width * 0.5};
}

void ErrorDiagramObject::drawObject(QPainter *painter, const QRectF &rect, QTextDocument *, int, const QTextFormat &) {
    paintErrorDiagram(*painter, rect, content_);
}

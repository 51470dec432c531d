/*
 * Turns a CertificateContent into the bytes of a PDF/A-1b document. The header, footer and draft
 * mark are drawn straight onto each page with QPainter, while the body is written as one HTML
 * string and laid out by a QTextDocument whose page is just the body area. That long document is
 * then painted slice by slice, one slice to a page. The error diagram passes through the HTML as a
 * named anchor and is swapped for a drawn object after parsing. Order matters: the diagram and the
 * forced page breaks must be in place before the pages are counted, because both move text.
 */
#include "certificate/certificate_pdf.h"

#include <QAbstractTextDocumentLayout>
#include <QBuffer>
#include <QFont>
#include <QImage>
#include <QImageReader>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPainterPath>
#include <QPdfWriter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFragment>
#include <algorithm>
#include <cmath>

#include "certificate/certificate_diagram.h"

namespace {

// One unit of the page is one typographic point: the text document's pixels (CSS px, cell padding) then have
// sensible sizes, and everything drawn stays vector at any zoom. A4 is 595 x 842 points.
constexpr int pointsPerInch = 72;
const QString fontFamily = QStringLiteral("DejaVu Sans");
// The paragraph the diagram replaces, found by its anchor name, which no escaped text of the content can make.
const QString diagramAnchor = QStringLiteral("error-diagram");

// An inch is 25.4 mm and 72 units, so the 20 mm side margin becomes about 56.7 units.
double fromMillimetres(double millimetres) {
    return millimetres / 25.4 * pointsPerInch;
}

// Rectangles in page units, with the origin at the top left corner of the sheet. The size of
// `body` is also the page size of the text document, so changing it changes where the text breaks.
struct PageAreas {
    QRectF header;
    QRectF body;
    QRectF footer;
};

// The body gets what the header and footer leave. On A4 (595 x 842) the header runs from 34.0 to
// 79.4 and the footer starts at 791.0; with gaps of 7 mm and 6 mm the body runs from 99.2 to
// 774.0, about 675 high and 482 wide. The rule under the header is drawn inside the upper gap.
PageAreas pageAreas(const QSizeF &page) {
    const double side = fromMillimetres(20);
    const double width = page.width() - 2 * side;
    PageAreas areas;
    areas.header = QRectF(side, fromMillimetres(12), width, fromMillimetres(16));
    areas.footer = QRectF(side, page.height() - fromMillimetres(18), width, fromMillimetres(8));
    const double bodyTop = areas.header.bottom() + fromMillimetres(7);
    areas.body = QRectF(side, bodyTop, width, areas.footer.top() - fromMillimetres(6) - bodyTop);
    return areas;
}

// The style hint steers the fallback to another sans serif font where the named family is not
// installed. At 72 units per inch, a size in points is also a size in page units.
QFont fontOf(double points, bool bold = false) {
    QFont font(fontFamily);
    font.setStyleHint(QFont::SansSerif);
    font.setPointSizeF(points);
    font.setBold(bold);
    // No ligatures: "fi" stays two letters, so that the text copies and searches as written.
    font.setStyleStrategy(QFont::PreferNoShaping);
    return font;
}

// The lab's logo on white: PDF/A-1 allows no transparency. PNG and JPEG only (no SVG renderer is linked here).
std::optional<QImage> readLogo(const QString &path, QString &problem) {
    QImageReader reader(path);
    const QByteArray format = reader.format();
    // An empty format means that no image could be recognised at this path, be it a missing file
    // or unknown content. The read is made just for its failure, so that errorString() has a
    // reason to give.
    if (format.isEmpty()) {
        reader.read();
        problem = QStringLiteral("The lab's logo %1 cannot be read: %2").arg(path, reader.errorString());
        return std::nullopt;
    }
    if (format != "png" && format != "jpeg") {
        problem = QStringLiteral("The lab's logo %1 is not a PNG or JPEG image").arg(path);
        return std::nullopt;
    }
    // A logo far larger than its 14 mm on the page only makes the file bigger.
    constexpr int largestHeight = 600;
    const QSize size = reader.size();
    // The scaled size must be set before the read. Keeping the width as the bound leaves the
    // height to decide: 2400 x 1200 becomes 1200 x 600. A reader that cannot tell the size gives a
    // height of -1, and the image is then read unscaled.
    if (size.height() > largestHeight) {
        reader.setScaledSize(size.scaled(size.width(), largestHeight, Qt::KeepAspectRatio));
    }
    const QImage image = reader.read();
    if (image.isNull()) {
        problem = QStringLiteral("The lab's logo %1 cannot be read: %2").arg(path, reader.errorString());
        return std::nullopt;
    }
    // RGB32 holds no alpha channel, and a new QImage starts with undefined pixels. The white fill
    // therefore has to come before the drawing: it is what shows through the transparent parts of
    // a PNG.
    QImage flat(image.size(), QImage::Format_RGB32);
    flat.fill(Qt::white);
    QPainter painter(&flat);
    painter.drawImage(0, 0, image);
    return flat;
}

// Escaping comes first: done the other way round, the inserted tags would be escaped too and
// printed as text. "A & B", a line break and "C" become "A &amp; B<br>C".
QString escaped(const QString &text) {
    return text.toHtmlEscaped().replace(QLatin1Char('\n'), QStringLiteral("<br>"));
}

// An invalid date is stated as missing, since QDate would turn it into an empty string and leave a
// blank on the certificate.
QString dateText(const QDate &date) {
    return date.isValid() ? date.toString(Qt::ISODate) : QStringLiteral("not stated");
}

// "0.1 % of span", "0.05 % of reading + 2 mbar".
QString permissibleErrorText(const PermissibleError &error) {
    // A term that is exactly zero is left out, and the others are joined in a fixed order: span,
    // reading, absolute.
    QStringList parts;
    if (error.percentOfSpan != 0.0) {
        parts << QStringLiteral("%1 % of span").arg(plainNumber(error.percentOfSpan));
    }
    if (error.percentOfReading != 0.0) {
        parts << QStringLiteral("%1 % of reading").arg(plainNumber(error.percentOfReading));
    }
    // The absolute term is also written when no other term was, so an error of zero throughout
    // reads "0 mbar" and not as an empty text. Below 1 bar it is given in mbar: 0.002 bar becomes
    // 2 mbar, while 1.5 bar stays in bar.
    if (error.bar != 0.0 || parts.isEmpty()) {
        parts << (std::abs(error.bar) < 1.0 ? QStringLiteral("%1 mbar").arg(plainNumber(error.bar * 1000.0))
                                            : QStringLiteral("%1 bar").arg(plainNumber(error.bar)));
    }
    return parts.join(QStringLiteral(" + "));
}

// There is no default case, so a compiler that warns about incomplete switches can point here when
// a rule is added. The empty text is for values outside the enumeration.
QString ruleText(DecisionRule rule) {
    switch (rule) {
        case DecisionRule::SimpleAcceptance:
            return QStringLiteral("simple acceptance according to ILAC-G8:09/2019");
        case DecisionRule::GuardBandU:
            return QStringLiteral("guard band w = U according to ILAC-G8:09/2019");
    }
    return {};
}

// The texts are HTML already and must not go through escaped(). The rules differ near the limit:
// with a permissible error of 0.010, a deviation of 0.008 and U = 0.003, simple acceptance passes
// the point, but the guard band does not, as 0.011 exceeds 0.010. The verdict itself is not worked
// out here; it comes with the content.
QString ruleExplanation(DecisionRule rule) {
    switch (rule) {
        case DecisionRule::SimpleAcceptance:
            return QStringLiteral(
                "A point conforms when |deviation| &le; permissible error; at the limit the probability of a false "
                "accept can reach 50&nbsp;%.");
        case DecisionRule::GuardBandU:
            return QStringLiteral(
                "A point conforms when |deviation| + U &le; permissible error; the probability of a false accept is "
                "below 2.5&nbsp;%.");
    }
    return {};
}

QString phaseName(CalibrationPhase phase) {
    return phase == CalibrationPhase::AsLeft ? QStringLiteral("As left") : QStringLiteral("As found");
}

// Rows of label and value, the values already HTML.
QString fieldTable(const std::vector<std::pair<QString, QString>> &rows) {
    // The caller escapes the values. Both texts go into one arg() call, which fills the markers in
    // a single pass: a "%1" typed in a customer's text is then not taken for a marker. The fixed
    // label width lines up the values of one section with those of the next.
    QString html = QStringLiteral("<table width=\"100%\" cellspacing=\"0\" cellpadding=\"1\">");
    for (const auto &[label, value] : rows) {
        html += QStringLiteral("<tr><td width=\"32%\">%1</td><td>%2</td></tr>").arg(label, value);
    }
    return html + QStringLiteral("</table>");
}

// Writes the body as a row of sections, each method returning complete HTML for its own. Free text
// from the content passes through escaped() on its way in, so names and addresses holding "<" or
// "&" cannot alter the layout.
class BodyHtml {
public:
    explicit BodyHtml(const CertificateContent &content) : c_(content), decimals_(pressureDecimals(content)) {}

    // The order here is the order on paper. The signatures have to stay the last section with a
    // heading: keepHeadingsWithTheirText takes the last heading it meets and tries to keep it on
    // one page with the closing line.
    QString html() const {
        return title() + laboratory() + customer() + item() + dates() + method() + ambient() + traceability() +
               results() + conformity() + signatures() +
               QStringLiteral("<p align=\"center\" style=\"margin-top: 8px\"><b>End of certificate</b></p>");
    }

private:
    QString pressure(double value) const { return statedNumber(value, decimals_); }
    // The value goes through statedUncertainty with the same decimals before it is formatted, so U
    // lines up with the pressures beside it.
    QString uncertainty(double value) const { return statedNumber(statedUncertainty(value, decimals_), decimals_); }
    static QString factor(double k) { return statedNumber(k, 1); }

    QString title() const {
        QString html = QStringLiteral("<h1>Calibration certificate</h1><p>Certificate number: <b>%1</b></p>")
                           .arg(escaped(c_.number));
        // Revision 0 replaces nothing and prints no line here; from 1 on, the number replaced and
        // the reason are stated.
        if (c_.revision > 0) {
            html += QStringLiteral("<p>Revision %1, replaces certificate %2: %3</p>")
                        .arg(QString::number(c_.revision), escaped(c_.replacesNumber), escaped(c_.revisionReason));
        }
        return html;
    }

    QString laboratory() const {
        QString lab = QStringLiteral("<b>%1</b><br>%2").arg(escaped(c_.lab.name), escaped(c_.lab.address));
        if (!c_.lab.accreditation.isEmpty()) {
            lab += QStringLiteral("<br>") + escaped(c_.lab.accreditation);
        }
        // Without a place of its own, the calibration is stated as done at the lab's address. Line
        // breaks turn into commas before escaping, which would otherwise make them <br> and split
        // the sentence. The copy is needed because replace() changes the string it is called on.
        const QString place = c_.lab.place.isEmpty() ? c_.lab.address : c_.lab.place;
        return QStringLiteral("<h2>Calibration laboratory</h2><p>%1</p><p>Place of calibration: %2</p>")
            .arg(lab, escaped(QString(place).replace(QLatin1Char('\n'), QStringLiteral(", "))));
    }

    QString customer() const {
        return QStringLiteral("<h2>Customer</h2><p><b>%1</b><br>%2</p>")
            .arg(escaped(c_.customerName), escaped(c_.customerAddress));
    }

    QString item() const {
        const CertificateGauge &g = c_.gauge;
        const QString condition = g.condition.isEmpty() ? QStringLiteral("not stated") : escaped(g.condition);
        return QStringLiteral("<h2>Item calibrated</h2>") +
               fieldTable({{QStringLiteral("Description"), escaped(g.description)},
                           {QStringLiteral("Device type"), QString::number(g.deviceType)},
                           {QStringLiteral("Serial number"), escaped(g.serialNumber)},
                           {QStringLiteral("Firmware"), escaped(g.firmware)},
                           {QStringLiteral("Channel"), escaped(g.channel)},
                           {QStringLiteral("Measuring range"),
                            QStringLiteral("%1 to %2 bar").arg(plainNumber(g.rangeMin), plainNumber(g.rangeMax))},
                           {QStringLiteral("Resolution"), QStringLiteral("%1 bar").arg(plainNumber(g.resolution))},
                           {QStringLiteral("Condition as received"), condition}});
    }

    QString dates() const {
        QString calibration = dateText(c_.calibrationBegin);
        // A second date is added only when it is valid and differs from the first, so a
        // calibration begun and ended on one day shows a single date.
        if (c_.calibrationEnd.isValid() && c_.calibrationEnd != c_.calibrationBegin) {
            calibration += QStringLiteral(" to ") + dateText(c_.calibrationEnd);
        }
        return QStringLiteral("<h2>Dates</h2>") +
               fieldTable({{QStringLiteral("Date of receipt"), dateText(c_.received)},
                           {QStringLiteral("Date of calibration"), calibration},
                           {QStringLiteral("Date of issue"), dateText(c_.issued)}});
    }

    QString method() const {
        // An empty text is printed as "None", which is a statement about the work, unlike the "not
        // stated" used for a missing date or condition.
        const QString deviations =
            c_.methodDeviations.isEmpty() ? QStringLiteral("None") : escaped(c_.methodDeviations);
        return QStringLiteral("<h2>Method</h2>") +
               fieldTable({{QStringLiteral("Method"), escaped(c_.methodTitle)},
                           {QStringLiteral("Version"), escaped(c_.methodVersion)},
                           {QStringLiteral("Deviations from the method"), deviations}}) +
               QStringLiteral("<p style=\"margin-top: 6px\">The results relate only to the item calibrated.</p>");
    }

    QString ambient() const {
        // Presence is tested, not value, so a recorded 0 degrees is still printed. A quantity that
        // was not recorded loses its row, and with no rows at all the section says so.
        std::vector<std::pair<QString, QString>> rows;
        const CertificateAmbient &a = c_.ambient;
        if (a.temperature) {
            rows.emplace_back(QStringLiteral("Temperature"),
                              QStringLiteral("%1 &deg;C").arg(statedNumber(*a.temperature, 1)));
        }
        if (a.humidity) {
            rows.emplace_back(QStringLiteral("Relative humidity"),
                              QStringLiteral("%1 %").arg(statedNumber(*a.humidity, 1)));
        }
        if (a.pressure) {
            rows.emplace_back(QStringLiteral("Ambient pressure (absolute)"),
                              QStringLiteral("%1 bar").arg(pressure(*a.pressure)));
        }
        return QStringLiteral("<h2>Ambient conditions</h2>") +
               (rows.empty() ? QStringLiteral("<p>not recorded</p>") : fieldTable(rows));
    }

    QString traceability() const {
        QString html = QStringLiteral("<h2>Traceability</h2><p>Reference standards used:</p>");
        for (const CertificateStandard &s : c_.standards) {
            // The device type is added only for a standard that has one recorded.
            const QString serial =
                s.deviceType ? QStringLiteral("%1, device type %2").arg(escaped(s.serialNumber)).arg(*s.deviceType)
                             : escaped(s.serialNumber);
            html +=
                QStringLiteral(
                    "<p style=\"margin-left: 10px\"><b>%1 %2</b>, serial number %3, range %4 to %5 bar, "
                    "U = %6 bar (k = %7); calibration certificate %8, due %9")
                    .arg(escaped(s.maker), escaped(s.model), serial, plainNumber(s.rangeMin), plainNumber(s.rangeMax),
                         uncertainty(s.expanded), factor(s.k), escaped(s.certificateNumber), dateText(s.dueDate));
            // The paragraph is still open at this point, so the reason for an override continues
            // the sentence about the standard it belongs to. The closing tag follows in either
            // case.
            if (!s.overrideReason.isEmpty()) {
                html += QStringLiteral("; used with an override: ") + escaped(s.overrideReason);
            }
            html += QStringLiteral("</p>");
        }
        if (c_.standards.empty()) {
            html += QStringLiteral("<p style=\"margin-left: 10px\">none recorded</p>");
        }
        if (const std::optional<CertificateInstrumentRead> &read = c_.referenceRead) {
            html += QStringLiteral("<p>Reference values read from: %1</p>").arg(escaped(instrumentReadText(*read)));
        }
        return html;
    }

    // The cells of a row must keep the order and number of the column list, whose widths add up to
    // 100 %. The heading row sits in a thead, which the text document repeats at the top of the
    // next page when the table breaks.
    QString phaseTable(const CertificatePhase &phase) const {
        QString html = QStringLiteral(
            "<table width=\"100%\" border=\"1\" cellspacing=\"0\" cellpadding=\"2\" "
            "style=\"border-collapse: collapse; border-style: solid; border-color: #808080\"><thead><tr>");
        // Fixed widths: left to itself the layout squeezes the short columns until "2.0" breaks.
        const std::pair<const char *, int> columns[] = {
            {"Nominal (bar)", 12},           {"Reference (bar)", 13}, {"Indication (bar)", 13},
            {"Deviation (bar)", 13},         {"U (bar)", 11},         {"k", 6},
            {"Permissible error (bar)", 18}, {"Conforms", 14}};
        for (const auto &[head, percent] : columns) {
            html += QStringLiteral("<th align=\"right\" width=\"%1%\">%2</th>").arg(percent).arg(QLatin1String(head));
        }
        html += QStringLiteral("</tr></thead>");
        // Counted for the sentence below the table, and used only when the phase as a whole does
        // not conform: two failing points among eleven give "does not conform at 2 of 11 points".
        int failing = 0;
        for (const CertificatePoint &p : phase.points) {
            html += QStringLiteral("<tr>");
            for (const QString &cell :
                 {pressure(p.nominal), pressure(p.reference), pressure(p.indication), pressure(p.deviation),
                  uncertainty(p.expanded) + (p.floorApplied ? QStringLiteral("*") : QString()), factor(p.k),
                  pressure(p.permissibleError), p.conforms ? QStringLiteral("yes") : QStringLiteral("no")}) {
                html += QStringLiteral("<td align=\"right\">%1</td>").arg(cell);
            }
            html += QStringLiteral("</tr>");
            failing += p.conforms ? 0 : 1;
        }
        html += QStringLiteral("</table>");
        const QString verdict = phase.conforms ? QStringLiteral("conforms at every point")
                                               : QStringLiteral("does not conform at %1 of %2 points")
                                                     .arg(failing)
                                                     .arg(static_cast<int>(phase.points.size()));
        // Explains the asterisk set behind U in the rows above. The note is left out when no point
        // of this phase needs it.
        if (anyFloorApplied(phase)) {
            html += QStringLiteral("<p style=\"margin-top: 4px\">* %1.</p>").arg(floorNote());
        }
        return html + QStringLiteral("<p style=\"margin-top: 4px\">%1, the gauge %2.</p>")
                          .arg(phaseName(phase.phase), verdict);
    }

    // Zero and gain are formatted by statedFactor and not with the decimals of the pressures: a
    // gain of 1.00012 shown to three decimals would look like no adjustment at all.
    QString adjustTable(const CertificateAdjust &adjust) const {
        return QStringLiteral(
                   "<h3>Adjustment</h3><table width=\"50%\" border=\"1\" cellspacing=\"0\" cellpadding=\"2\" "
                   "style=\"border-collapse: collapse; border-style: solid; border-color: #808080\"><thead><tr><th "
                   "width=\"36%\"></th>"
                   "<th align=\"right\" width=\"32%\">Before</th><th align=\"right\" "
                   "width=\"32%\">After</th></tr></thead>"
                   "<tr><td>Zero (bar)</td><td align=\"right\">%1</td><td align=\"right\">%2</td></tr>"
                   "<tr><td>Gain</td><td align=\"right\">%3</td><td align=\"right\">%4</td></tr></table>")
            .arg(statedFactor(adjust.zeroBefore), statedFactor(adjust.zeroAfter), statedFactor(adjust.gainBefore),
                 statedFactor(adjust.gainAfter));
    }

    // The parts follow the course of the work: found, adjusted, left. Each is optional. The
    // diagram's paragraph is written in any case; its word "diagram" gives the anchor some text to
    // hang on and is replaced by insertDiagram before anything is painted.
    QString results() const {
        QString html = QStringLiteral("<h2>Results</h2>");
        if (c_.asFound) {
            html += QStringLiteral("<h3>As found</h3>") + phaseTable(*c_.asFound);
        }
        if (c_.adjust) {
            html += adjustTable(*c_.adjust);
        }
        if (c_.asLeft) {
            html += QStringLiteral("<h3>As left</h3>") + phaseTable(*c_.asLeft);
        }
        return html + QStringLiteral("<h3>Error diagram</h3><p><a name=\"%1\">diagram</a></p>").arg(diagramAnchor);
    }

    QString conformity() const {
        QString html = QStringLiteral("<h2>Statement of conformity</h2>");
        const CertificatePhase *last = finalPhase(c_);
        // Without a phase there is nothing to judge, so neither a verdict nor a due date is
        // printed. Otherwise the phase named in brackets is the one finalPhase picks, while the
        // verdict is taken from the content as a whole.
        if (last == nullptr) {
            return html + QStringLiteral("<p>No statement: the certificate holds no results.</p>");
        }
        html += QStringLiteral("<p>The gauge %1 to the permissible error of %2 (%3), decision rule: %4.</p><p>%5</p>")
                    .arg(c_.conforms ? QStringLiteral("conforms") : QStringLiteral("does not conform"),
                         permissibleErrorText(c_.permissibleError), phaseName(last->phase).toLower(), ruleText(c_.rule),
                         ruleExplanation(c_.rule));
        if (c_.dueDate) {
            html += QStringLiteral("<p>Calibration due: %1</p>").arg(dateText(*c_.dueDate));
        }
        return html;
    }

    // A missing approval drops its row, whereas the other two rows are always printed, even when
    // the name is empty.
    QString signatures() const {
        std::vector<std::pair<QString, QString>> rows{{QStringLiteral("Calibrated by"), escaped(c_.calibratedBy)}};
        if (!c_.approvedBy.isEmpty()) {
            rows.emplace_back(QStringLiteral("Approved by"), escaped(c_.approvedBy));
        }
        rows.emplace_back(QStringLiteral("Authorised by"), escaped(c_.authorisedBy));
        return QStringLiteral("<h2>Signatures</h2>") + fieldTable(rows);
    }

    // Held by reference, so the content must outlive this object. certificatePdf builds the object
    // and calls html() within one expression.
    const CertificateContent &c_;
    // Worked out once from the whole content, so that the result tables, the ambient pressure and
    // each U show the same number of digits after the point.
    int decimals_;
};

// A default style sheet applies only to HTML set after it, so it has to be handed to the document
// before setHtml().
const QString styleSheet = QStringLiteral(
    "h1 { font-size: 16pt; margin-top: 0px; margin-bottom: 4px; }"
    "h2 { font-size: 11pt; margin-top: 12px; margin-bottom: 4px; }"
    "h3 { font-size: 9.5pt; margin-top: 8px; margin-bottom: 3px; }"
    "p { margin-top: 0px; margin-bottom: 3px; }"
    "th { font-weight: bold; background-color: #e8e8e8; }");

// Puts the diagram object in place of the anchor's paragraph.
void insertDiagram(QTextDocument &document) {
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.charFormat().anchorNames().contains(diagramAnchor)) {
                continue;
            }
            // The selection runs from the start of the block to its end, so the whole placeholder
            // text goes while the paragraph itself stays. The inserted character stands for an
            // object in the text; its format tells the layout which registered handler to ask for
            // size and drawing.
            QTextCursor cursor(block);
            cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
            QTextCharFormat format;
            format.setObjectType(ErrorDiagramObject::objectType);
            cursor.insertText(QString(QChar::ObjectReplacementCharacter), format);
            // Leaving at once is needed as well as enough: the edit has changed the fragments that
            // the iterator was walking over.
            return;
        }
    }
}

// Moves `first` to the next page when it and `last` would fall on two pages but fit on one.
void keepTogether(QTextDocument &document, const QTextBlock &first, const QTextBlock &last) {
    // Reached when the document has no heading, or when a heading is its last block.
    if (!first.isValid() || !last.isValid()) {
        return;
    }
    const double pageHeight = document.pageSize().height();
    // Block positions run on through the whole document without starting again at each page, so
    // dividing by the page height gives the page index.
    const double top = document.documentLayout()->blockBoundingRect(first).top();
    const double bottom = document.documentLayout()->blockBoundingRect(last).bottom();
    const auto pageOf = [&](double y) { return static_cast<int>(std::floor(y / pageHeight)); };
    // A block that ends exactly on a page's lower edge still belongs to that page, hence the 0.01:
    // with pages 700 high, 700 / 700 would give page 1 and not 0. A pair from 680 to 730 spans
    // pages 0 and 1 and is moved; a pair taller than a page would be split anyway and is left
    // alone.
    if (pageOf(top) == pageOf(bottom - 0.01) || bottom - top > pageHeight) {
        return;
    }
    QTextBlockFormat format = first.blockFormat();
    format.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
    QTextCursor(first).setBlockFormat(format);
}

// No heading alone at the foot of a page: it goes with the text after it. The last section (the signatures) goes
// whole with "End of certificate", so that the end never stands alone on a page.
void keepHeadingsWithTheirText(QTextDocument &document) {
    // The walk goes from top to bottom because each break pushes down what follows, and later
    // headings must be measured where they have come to rest. The last section is checked after
    // that, for the same reason.
    QTextBlock lastHeading;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        if (block.blockFormat().headingLevel() > 0) {
            lastHeading = block;
            keepTogether(document, block, block.next());
        }
    }
    keepTogether(document, lastHeading, document.lastBlock());
}

void paintHeader(QPainter &painter, const QRectF &area, const CertificateContent &content,
                 const std::optional<QImage> &logo) {
    double textLeft = area.left();
    if (logo && !logo->isNull()) {
        // The logo fits into a box 45 mm wide and as high as the header, keeping its proportions.
        // A square one is bound by the height and comes out about 45 units wide; one of 1200 x 200
        // is bound by the width and comes out about 128 x 21.
        QSizeF size = QSizeF(logo->size()).scaled(fromMillimetres(45), area.height(), Qt::KeepAspectRatio);
        // Lossless: left to itself the PDF engine stores it as JPEG, which blurs a logo's edges.
        painter.setRenderHint(QPainter::LosslessImageRendering);
        painter.drawImage(QRectF(area.topLeft(), size), *logo);
        textLeft += size.width() + fromMillimetres(4);
    }
    const double rightWidth = fromMillimetres(60);
    painter.setPen(Qt::black);
    painter.setFont(fontOf(10.5, true));
    // The lab's name wraps within what is left between the logo and the 60 mm kept for the title
    // and number, so a wide logo narrows it.
    painter.drawText(QRectF(textLeft, area.top(), area.right() - rightWidth - textLeft, area.height()),
                     Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap, content.lab.name);
    // The right side is split into halves: the title sits at the bottom of the upper one and the
    // number at the top of the lower one, so the two lines meet in the middle of the header.
    const QRectF right(area.right() - rightWidth, area.top(), rightWidth, area.height() / 2);
    painter.setFont(fontOf(10.5, true));
    painter.drawText(right, Qt::AlignRight | Qt::AlignBottom, QStringLiteral("Calibration certificate"));
    painter.setFont(fontOf(9.5));
    painter.drawText(right.translated(0, right.height()), Qt::AlignRight | Qt::AlignTop, content.number);
    painter.setPen(QPen(Qt::black, 0.6));
    painter.drawLine(QPointF(area.left(), area.bottom() + fromMillimetres(2)),
                     QPointF(area.right(), area.bottom() + fromMillimetres(2)));
}

// Across the body of every page of a draft, in light grey under the text: no one takes it for a certificate issued.
// Drawn as outlines, not as text, so that the draft's text reads and copies as the certificate's would.
void paintDraftMark(QPainter &painter, const QRectF &body) {
    QPainterPath mark;
    mark.addText(0, 0, fontOf(110, true), QStringLiteral("Draft"));
    painter.save();
    painter.translate(body.center());
    painter.rotate(-40);
    painter.translate(-mark.boundingRect().center());
    painter.fillPath(mark, QColor(0xd8, 0xd8, 0xd8));
    painter.restore();
}

void paintFooter(QPainter &painter, const QRectF &area, const QString &number, bool draft, int page, int pages) {
    painter.setPen(QPen(Qt::black, 0.6));
    painter.drawLine(area.topLeft(), area.topRight());
    painter.setFont(fontOf(8));
    painter.drawText(area, Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Calibration certificate ") + number);
    if (draft) {
        painter.drawText(area, Qt::AlignHCenter | Qt::AlignVCenter, QStringLiteral("Draft: not issued"));
    }
    painter.drawText(area, Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("Page %1 of %2").arg(page).arg(pages));
}

}  // namespace

std::optional<QByteArray> certificatePdf(const CertificateContent &content, QString &problem) {
    std::optional<QImage> logo;
    if (!content.lab.logoPath.isEmpty()) {
        logo = readLogo(content.lab.logoPath, problem);
        if (!logo) {
            return std::nullopt;
        }
    }

    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setPdfVersion(QPagedPaintDevice::PdfVersion_A1b);
    writer.setResolution(pointsPerInch);
    writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF()));
    writer.setTitle(QStringLiteral("Calibration certificate ") + content.number);
    writer.setCreator(QStringLiteral("Presvik"));
    const PageAreas areas = pageAreas(writer.pageLayout().fullRect(QPageLayout::Point).size());

    QTextDocument document;
    document.documentLayout()->setPaintDevice(&writer);
    document.setUseDesignMetrics(true);
    document.setDocumentMargin(0);
    document.setDefaultFont(fontOf(9));
    document.setDefaultStyleSheet(styleSheet);
    auto *diagram = new ErrorDiagramObject(content, &document);
    document.documentLayout()->registerHandler(ErrorDiagramObject::objectType, diagram);
    document.setHtml(BodyHtml(content).html());
    insertDiagram(document);
    document.setPageSize(areas.body.size());
    keepHeadingsWithTheirText(document);
    const int pages = document.pageCount();

    QPainter painter;
    if (!painter.begin(&writer)) {
        problem = QStringLiteral("The PDF writer could not start");
        return std::nullopt;
    }
    for (int page = 0; page < pages; ++page) {
        if (page > 0) {
            writer.newPage();
        }
        paintHeader(painter, areas.header, content, logo);
        if (content.draft) {
            paintDraftMark(painter, areas.body);
        }
        painter.save();
        const QRectF slice(0, page * areas.body.height(), areas.body.width(), areas.body.height());
        painter.translate(areas.body.left(), areas.body.top() - slice.top());
        painter.setClipRect(slice);
        QAbstractTextDocumentLayout::PaintContext context;
        context.clip = slice;
        context.palette.setColor(QPalette::Text, Qt::black);
        document.documentLayout()->draw(&painter, context);
        painter.restore();
        paintFooter(painter, areas.footer, content.number, content.draft, page + 1, pages);
    }
    if (!painter.end()) {
        problem = QStringLiteral("The PDF writer could not finish the document");
        return std::nullopt;
    }
    return buffer.data();
}

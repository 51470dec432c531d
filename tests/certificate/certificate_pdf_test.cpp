// The PDF certificate as poppler reads it back: every item in its text, PDF/A-1b, the logo, the vector diagram.
#include <gtest/gtest.h>

#include <QColor>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>

#include "certificate/certificate_pdf.h"
#include "tests/support/certificate_samples.h"

namespace {

// What a poppler tool prints; a failure when it is missing (scripts/setup installs poppler-utils).
QString popplerOutput(const QString &tool, const QStringList &arguments) {
    // A nonzero exit, a crash, a timeout or a tool that never started all end in the same branch,
    // so callers get either the complete output or an empty string with a failure already
    // recorded.
    QProcess process;
    process.start(tool, arguments);
    // The wait comes first because the exit status and code mean something only once the process
    // has ended. It returns false after 30 seconds, and also when the tool could not be started.
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        // ADD_FAILURE does not stop the test: the caller goes on with the empty string returned
        // below. The error string explains a tool that did not start, its standard error one that
        // ran and complained.
        ADD_FAILURE() << tool.toStdString() << " failed: " << process.errorString().toStdString()
                      << process.readAllStandardError().toStdString();
        return {};
    }
    return QString::fromUtf8(process.readAllStandardOutput());
}

// Keeps the PDF in a temporary directory of its own and runs a poppler tool anew on each call,
// with nothing cached. The directory goes with the object, so whatever a method returns must
// already be read into memory.
class PdfFile {
public:
    explicit PdfFile(const QByteArray &pdf) : path_(dir_.filePath(QStringLiteral("certificate.pdf"))) {
        QFile file(path_);
        // The write happens inside the expectation, and only if the file opened; a short write
        // counts as a failure. The file is closed when the constructor ends, so the bytes are on
        // disk before a tool opens the path.
        EXPECT_TRUE(file.open(QIODevice::WriteOnly) && file.write(pdf) == pdf.size());
    }

    // The text of each page, as laid out on it.
    QStringList pages() const {
        QStringList pages =
            popplerOutput(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path_, QStringLiteral("-")})
                .split(QLatin1Char('\f'));
        // pdftotext ends each page with a form feed, so two pages split into three pieces, the
        // last one empty. Dropping it keeps the list's size equal to the page count. Output of a
        // failed run splits into one empty piece and becomes an empty list.
        if (!pages.isEmpty() && pages.last().trimmed().isEmpty()) {
            pages.removeLast();
        }
        return pages;
    }
    // The options go before the path: none gives the plain fields, "-meta" the XMP metadata.
    QString info(const QStringList &options = {}) const {
        return popplerOutput(QStringLiteral("pdfinfo"), options + QStringList{path_});
    }
    // The rows of `pdfimages -list`, without its two heading lines.
    QStringList images() const {
        QStringList lines = popplerOutput(QStringLiteral("pdfimages"), {QStringLiteral("-list"), path_})
                                .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        // For a PDF without pictures only the headings are printed, and mid(2) gives an empty
        // list. It does the same for fewer than two lines.
        return lines.mid(2);
    }
    // The pictures of its pages, at a low resolution.
    std::vector<QImage> rendered() const {
        const QString prefix = dir_.filePath(QStringLiteral("page"));
        // At 40 dpi an A4 page is about 331 by 468 pixels, which keeps counting pixel by pixel
        // cheap.
        popplerOutput(QStringLiteral("pdftoppm"),
                      {QStringLiteral("-r"), QStringLiteral("40"), QStringLiteral("-png"), path_, prefix});
        std::vector<QImage> pictures;
        // The name filter keeps the PDF itself and the pictures firstImage() extracts into the
        // same directory out of the result.
        for (const QString &name :
             QDir(dir_.path()).entryList({QStringLiteral("page*.png")}, QDir::Files, QDir::Name)) {
            pictures.emplace_back(dir_.filePath(name));
        }
        return pictures;
    }
    // The embedded picture's own pixels, not a rendering of the page, so its colours can be
    // compared exactly. pdfimages numbers its files from 000; if it wrote none, the result is a
    // null image.
    QImage firstImage() const {
        const QString prefix = dir_.filePath(QStringLiteral("image"));
        popplerOutput(QStringLiteral("pdfimages"), {QStringLiteral("-png"), path_, prefix});
        return QImage(prefix + QStringLiteral("-000.png"));
    }

private:
    // Must stay declared before path_: members are initialised in this order, and path_ is built
    // from the directory.
    QTemporaryDir dir_;
    QString path_;
};

QByteArray pdfOf(const CertificateContent &content) {
    QString problem;
    const std::optional<QByteArray> pdf = certificatePdf(content, problem);
    EXPECT_TRUE(pdf.has_value()) << problem.toStdString();
    // A refused certificate is reported above with its reason and goes on as empty bytes, so the
    // poppler tools then fail on it too.
    return pdf.value_or(QByteArray());
}

// A row of a results table as pdftotext lays it out: its eight cells in order.
QRegularExpression rowOf(const CertificatePoint &point, int decimals) {
    const auto pressure = [&](double value) { return statedNumber(value, decimals); };
    // The order is that of the table's columns. The asterisk joins U without a space, so a row
    // marked at the floor does not match a point without one, nor the other way round.
    QStringList cells{pressure(point.nominal),
                      pressure(point.reference),
                      pressure(point.indication),
                      pressure(point.deviation),
                      statedNumber(statedUncertainty(point.expanded, decimals), decimals) +
                          (point.floorApplied ? QStringLiteral("*") : QString()),
                      statedNumber(point.k, 1),
                      pressure(point.permissibleError),
                      point.conforms ? QStringLiteral("yes") : QStringLiteral("no")};
    // The cells become part of a pattern: unescaped, the point in "0.010*" would match any
    // character and the asterisk would repeat the zero.
    for (QString &cell : cells) {
        cell = QRegularExpression::escape(cell);
    }
    // Only spaces may stand between cells, so a match cannot run over into the next line. The
    // whitespace required in front stops a nominal of 8.000 from matching the end of 18.000.
    return QRegularExpression(QStringLiteral("(^|\\s)") + cells.join(QStringLiteral(" +")) + QStringLiteral("\\s"));
}

class CertificatePdfSample : public ::testing::TestWithParam<CertificateSample> {};

TEST_P(CertificatePdfSample, StatesEveryItemOnNumberedPages) {
    const CertificateContent &c = GetParam().content;
    const PdfFile file(pdfOf(c));
    const QStringList pages = file.pages();
    // Without pages the loop below would check nothing, so the test stops here.
    ASSERT_FALSE(pages.isEmpty());
    for (int i = 0; i < pages.size(); ++i) {
        EXPECT_TRUE(pages[i].contains(c.number)) << "page " << i + 1;
        EXPECT_TRUE(pages[i].contains(QStringLiteral("Page %1 of %2").arg(i + 1).arg(pages.size()))) << i + 1;
        // Compared both ways: of three pages the third must carry the closing words, and the first
        // two must not.
        EXPECT_EQ(pages[i].contains(QStringLiteral("End of certificate")), i == pages.size() - 1) << i + 1;
    }
    const QString text = pages.join(QLatin1Char('\n'));
    // Wrapped sentences and two-column rows read as one line.
    const QString flowing = text.simplified();
    const auto dated = [](const QDate &date) { return date.toString(Qt::ISODate); };
    const QString place = c.lab.place.isEmpty() ? c.lab.address : c.lab.place;
    // Temperature and humidity are dereferenced without a check, so each sample has to set them;
    // the ambient pressure is optional and added further down. The place is copied because
    // replace() changes its string: "A\nB" is looked for as "A, B".
    QStringList stated{c.lab.name,
                       QStringLiteral("Place of calibration: ") + QString(place).replace('\n', ", "),
                       c.customerName,
                       QStringLiteral("Serial number ") + c.gauge.serialNumber,
                       QStringLiteral("Firmware ") + c.gauge.firmware,
                       QStringLiteral("Measuring range %1 to %2 bar").arg(c.gauge.rangeMin).arg(c.gauge.rangeMax),
                       QStringLiteral("Date of receipt ") + dated(c.received),
                       QStringLiteral("Date of calibration ") + dated(c.calibrationBegin),
                       QStringLiteral("Date of issue ") + dated(c.issued),
                       QStringLiteral("Method ") + c.methodTitle,
                       QStringLiteral("Version ") + c.methodVersion,
                       QStringLiteral("The results relate only to the item calibrated."),
                       QStringLiteral("Temperature %1 °C").arg(statedNumber(*c.ambient.temperature, 1)),
                       QStringLiteral("Relative humidity %1 %").arg(statedNumber(*c.ambient.humidity, 1)),
                       QStringLiteral("The gauge %1 to the permissible error of 0.1 % of span (%2), decision rule: "
                                      "guard band w = U according to ILAC-G8:09/2019.")
                           .arg(c.conforms ? QStringLiteral("conforms") : QStringLiteral("does not conform"),
                                c.asLeft ? QStringLiteral("as left") : QStringLiteral("as found")),
                       QStringLiteral("Calibrated by ") + c.calibratedBy,
                       QStringLiteral("Authorised by ") + c.authorisedBy};
    // Each address line is looked for by itself, since text of a neighbouring column can fall
    // between two of them. An empty address adds an empty item, which any text contains.
    stated << c.lab.address.split('\n') << c.customerAddress.split('\n');
    if (c.ambient.pressure) {
        stated << QStringLiteral("Ambient pressure (absolute) %1 bar")
                      .arg(statedNumber(*c.ambient.pressure, pressureDecimals(c)));
    }
    for (const CertificateStandard &standard : c.standards) {
        stated << QStringLiteral("calibration certificate ") + standard.certificateNumber;
        if (!standard.overrideReason.isEmpty()) {
            stated << QStringLiteral("used with an override: ") + standard.overrideReason;
        }
        if (standard.deviceType) {
            stated << QStringLiteral("serial number %1, device type %2")
                          .arg(standard.serialNumber)
                          .arg(*standard.deviceType);
        }
    }
    if (c.referenceRead) {
        // arg() fills the lowest markers left: the number takes %1, then the two strings take %2
        // and %3 together.
        stated << QStringLiteral("Reference values read from: device type %1, serial number %2, firmware %3")
                      .arg(c.referenceRead->deviceType)
                      .arg(c.referenceRead->serialNumber, c.referenceRead->firmware);
    }
    if (c.revision > 0) {
        // The three values go in with a single arg() call, so a "%1" inside the revision's reason
        // would stay as typed. That form takes strings, hence the conversion of the number.
        stated << QStringLiteral("Revision %1, replaces certificate %2: %3")
                      .arg(QString::number(c.revision), c.replacesNumber, c.revisionReason);
    }
    if (c.approvedBy.size() > 0) {
        stated << QStringLiteral("Approved by ") + c.approvedBy;
    }
    if (c.dueDate) {
        stated << QStringLiteral("Calibration due: ") + dated(*c.dueDate);
    }
    for (const QString &item : stated) {
        EXPECT_TRUE(flowing.contains(item)) << item.toStdString();
    }
    // The loop above proves only that present items are printed. These comparisons also fail when
    // the wording for an absent item appears, such as an approval line with no approver.
    EXPECT_EQ(flowing.contains(QStringLiteral("Approved by")), !c.approvedBy.isEmpty());
    EXPECT_EQ(flowing.contains(QStringLiteral("Calibration due")), c.dueDate.has_value());
    EXPECT_EQ(flowing.contains(QStringLiteral("replaces")), c.revision > 0);
    EXPECT_EQ(flowing.contains(QStringLiteral("read from")), c.referenceRead.has_value());
    // The search is case-sensitive, so the "(as found)" or "(as left)" in the verdict sentence
    // does not count as a phase's heading.
    EXPECT_EQ(flowing.contains(QStringLiteral("As found")), c.asFound.has_value());
    EXPECT_EQ(flowing.contains(QStringLiteral("As left")), c.asLeft.has_value());
    EXPECT_EQ(flowing.contains(QStringLiteral("Adjustment")), c.adjust.has_value());
    // The note under a table whose U is marked at its sequence's floor.
    const bool floored = (c.asFound && anyFloorApplied(*c.asFound)) || (c.asLeft && anyFloorApplied(*c.asLeft));
    EXPECT_EQ(
        flowing.contains(QStringLiteral("* U and error span stated at the least the sequence allows (DKD-R 6-1).")),
        floored);

    // A phase that was not measured gives an empty list and adds no checks. Rows are sought in the
    // text with its line breaks, not in the flowing form.
    for (const auto *phase : {&c.asFound, &c.asLeft}) {
        for (const CertificatePoint &point : phase->has_value() ? (*phase)->points : std::vector<CertificatePoint>{}) {
            EXPECT_TRUE(rowOf(point, pressureDecimals(c)).match(text).hasMatch())
                << "no row " << rowOf(point, pressureDecimals(c)).pattern().toStdString();
        }
    }
    // The diagram is drawn, not pasted in as a picture: no image at all without a logo.
    EXPECT_TRUE(flowing.contains(QStringLiteral("Nominal pressure (bar)")));
    // Holds as long as no sample has a logo; one that had would list its picture here.
    EXPECT_EQ(file.images(), QStringList());
}

TEST_P(CertificatePdfSample, IsPdfA1bWithItsTitle) {
    const CertificateContent &c = GetParam().content;
    const PdfFile file(pdfOf(c));
    const QString info = file.info();
    // pdfinfo pads its field names into a column, so the number of spaces after the colon is left
    // open.
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Title: +Calibration certificate ") + c.number)));
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Creator: +Presvik"))));
    EXPECT_TRUE(info.contains(QStringLiteral("(A4)")));
    // This poppler names no PDF subtype; the XMP metadata states the conformance, as attributes or as elements.
    const QString meta = file.info({QStringLiteral("-meta")});
    // Matches both part="1" and part>1<; the quote or bracket after the digit makes sure the value
    // ends there.
    EXPECT_TRUE(meta.contains(QRegularExpression(QStringLiteral("pdfaid:part(=\"|>)1[\"<]"))));
    EXPECT_TRUE(meta.contains(QRegularExpression(QStringLiteral("pdfaid:conformance(=\"|>)B[\"<]"))));
}

// The sample's name becomes the end of the test's name, so it must be unique and made of letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Samples, CertificatePdfSample, ::testing::ValuesIn(certificateSamples()),
                         [](const auto &info) { return std::string(info.param.name); });

// Returns a copy, which a test may alter without touching other tests. An unknown name records a
// failure and gives default content.
CertificateContent sample(const char *name) {
    for (const CertificateSample &s : certificateSamples()) {
        if (std::string(s.name) == name) {
            return s.content;
        }
    }
    ADD_FAILURE() << "no sample " << name;
    return {};
}

TEST(CertificatePdf, StatesThePermissibleErrorAndTheRuleItWasHeldAgainst) {
    struct Case {
        PermissibleError error;
        DecisionRule rule;
        const char *stated;
    };
    // The three numbers are a fixed part in bar, a percentage of span and a percentage of reading.
    // Parts that are zero are left out, and 0.002 bar is stated as 2 mbar while 1.5 bar stays in
    // bar.
    for (const Case &c : {Case{{0.002, 0.0, 0.05},
                               DecisionRule::SimpleAcceptance,
                               "0.05 % of reading + 2 mbar (as left), decision rule: simple acceptance"},
                          Case{{1.5, 0.25, 0.0},
                               DecisionRule::GuardBandU,
                               "0.25 % of span + 1.5 bar (as left), decision rule: guard band w = U"}}) {
        CertificateContent content = sample("adjusted");
        content.permissibleError = c.error;
        content.rule = c.rule;
        const PdfFile file(pdfOf(content));
        EXPECT_TRUE(file.pages().join('\n').simplified().contains(QLatin1String(c.stated))) << c.stated;
    }
}

// Text from the records and the settings is printed as it is, never read as markup.
// A draft says so across every page, whatever its number; a certificate nowhere.
TEST(CertificatePdf, MarksADraftOnEveryPage) {
    for (const bool draft : {false, true}) {
        SCOPED_TRACE(draft ? "draft" : "certificate");
        CertificateContent content = certificateSamples()[1].content;  // adjusted: two phases, more than a page
        content.draft = draft;
        const QStringList pages = PdfFile(pdfOf(content)).pages();
        // With a single page, the check of each page would not show that the mark is repeated.
        ASSERT_GE(pages.size(), 2);
        for (const QString &page : pages) {
            EXPECT_EQ(page.contains(QStringLiteral("Draft")), draft) << page.toStdString();
        }
    }
}

TEST(CertificatePdf, PrintsMarkupInTextAsText) {
    CertificateContent content = sample("as_found_only");
    content.lab.name = QStringLiteral("Lab <b>Bold</b> & Co");
    // The "%1" would be replaced if the name were put into a template that is filled again
    // afterwards.
    content.customerName = QStringLiteral("Evil <i>x</i> & \"q\" %1");
    content.gauge.condition = QStringLiteral("<table><tr><td>dented</td></tr></table>");
    // The line breaks are kept here, so each of the three texts must be short enough not to wrap.
    const QString text = PdfFile(pdfOf(content)).pages().join('\n');
    for (const QString &printed : {content.lab.name, content.customerName, content.gauge.condition}) {
        EXPECT_TRUE(text.contains(printed)) << printed.toStdString();
    }
}

// Near enough to a colour at 40 dpi, where edges blend into the white.
int pixelsLike(const QImage &image, const QColor &colour) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            // The differences of the three channels are added up: for (178, 24, 43), a pixel of
            // (190, 40, 50) is 12 + 16 + 7 = 35 away and counts, while (200, 40, 50) is 45 away
            // and does not.
            count += std::abs(pixel.red() - colour.red()) + std::abs(pixel.green() - colour.green()) +
                                 std::abs(pixel.blue() - colour.blue()) <
                             40
                         ? 1
                         : 0;
        }
    }
    return count;
}

TEST(CertificatePdf, DrawsTheDiagramWithBothPhasesAsVectors) {
    const PdfFile file(pdfOf(sample("adjusted")));
    EXPECT_EQ(file.images(), QStringList());
    int asFound = 0;
    int asLeft = 0;
    for (const QImage &page : file.rendered()) {
        // The two phases' colours are 352 apart by this measure, far over the limit of 40, so no
        // pixel counts for both.
        asFound += pixelsLike(page, QColor(178, 24, 43));
        asLeft += pixelsLike(page, QColor(33, 102, 172));
    }
    EXPECT_GT(asFound, 10);
    EXPECT_GT(asLeft, 10);
}

TEST(CertificatePdf, PutsATransparentLogoOnWhite) {
    QTemporaryDir dir;
    QImage logo(120, 60, QImage::Format_ARGB32);
    // Qt's transparent is black with no opacity, so a logo that merely lost its alpha channel
    // would show a black ground instead of white.
    logo.fill(Qt::transparent);
    for (int y = 20; y < 40; ++y) {
        for (int x = 40; x < 80; ++x) {
            logo.setPixelColor(x, y, QColor(0, 90, 160));
        }
    }
    const QString path = dir.filePath(QStringLiteral("logo.png"));
    ASSERT_TRUE(logo.save(path));
    CertificateContent content = sample("as_found_only");
    content.lab.logoPath = path;

    const PdfFile file(pdfOf(content));
    // One picture, shown on every page, with no soft mask (transparency) beside it.
    const QStringList images = file.images();
    QSet<QString> objects;
    for (const QString &image : images) {
        const QStringList columns = image.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        // The columns are split at spaces: index 2 is the type, which would read "smask" for a
        // soft mask, and index 10 the number of the PDF object.
        ASSERT_GE(columns.size(), 11) << image.toStdString();
        EXPECT_EQ(columns[2], QStringLiteral("image")) << image.toStdString();
        objects.insert(columns[10]);
    }
    // A two-page certificate gives two rows that name the same object: the picture is stored once
    // and referred to from each page.
    EXPECT_EQ(objects.size(), 1) << images.join('\n').toStdString();
    EXPECT_EQ(images.size(), file.pages().size());
    const QImage drawn = file.firstImage();
    // The corner lies in the transparent part, and (60, 30) inside the rectangle painted from 40
    // to 79 across and 20 to 39 down.
    EXPECT_EQ(drawn.pixelColor(0, 0), QColor(Qt::white));
    EXPECT_EQ(drawn.pixelColor(60, 30), QColor(0, 90, 160));
}

TEST(CertificatePdf, RefusesALogoItCannotRead) {
    QTemporaryDir dir;
    QFile text(dir.filePath(QStringLiteral("logo.png")));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("not a picture\n");
    // Closing writes out the buffered text, so the file has its content when the certificate is
    // made.
    text.close();
    QFile svg(dir.filePath(QStringLiteral("logo.svg")));
    ASSERT_TRUE(svg.open(QIODevice::WriteOnly));
    svg.write(R"(<svg xmlns="http://www.w3.org/2000/svg" width="10" height="10"><rect width="10" height="10"/></svg>)");
    svg.close();
    // Three ways to fail: no file, a .png name on plain text, and a well-formed SVG, which is
    // refused as a logo as well.
    for (const QString &path : {dir.filePath(QStringLiteral("missing.png")), text.fileName(), svg.fileName()}) {
        CertificateContent content = sample("as_found_only");
        content.lab.logoPath = path;
        // Declared anew for each path, so a message left from the previous one cannot satisfy the
        // check.
        QString problem;
        EXPECT_FALSE(certificatePdf(content, problem).has_value()) << path.toStdString();
        EXPECT_TRUE(problem.contains(path)) << problem.toStdString();
    }
}

}  // namespace

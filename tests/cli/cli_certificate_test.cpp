// presvik-cli certificate and gauges --due on calibrations of the built-in simulated gauge.
#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDate>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <map>
#include <memory>

#include "certificate/lab_details.h"
#include "cli/exit_status.h"
#include "configfile/ini_file.h"
#include "records/certificate_records.h"
#include "records/event_recorder.h"
#include "records/records_database.h"
#include "tests/support/calibration_samples.h"
#include "tests/support/cli_capture.h"

namespace {

// The lists of the DCC's results: result name ("As found"), quantity name ("Deviation"), si element: its text.
using DccLists = std::map<QString, std::map<QString, std::map<QString, QString>>>;

// Walks the XML once, with path holding the names of the open elements and text the characters
// since the last tag. A closing "content" inside a "name" sets the current result or quantity,
// depending on the element around it: result, name, content sets the result, any other parent sets
// the quantity. Values are filed under the names read last, so a name has to come before its lists
// in the document. On malformed XML an expectation fails and the lists read so far are returned.
DccLists resultListsOf(const QByteArray &dcc) {
    DccLists lists;
    QXmlStreamReader xml(dcc);
    QStringList path;
    QString text;
    QString result;
    QString quantity;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            path << xml.name().toString();
            // Clearing here keeps the whitespace between a parent's tag and its child out of the
            // child's text.
            text.clear();
        } else if (xml.isCharacters()) {
            // Appended, because the reader may hand over the text of one element in several
            // pieces.
            text += xml.text();
        } else if (xml.isEndElement()) {
            const qsizetype n = path.size();
            // The size check comes first, since path[n - 3] would be out of range for the
            // outermost two elements.
            if (n >= 3 && path[n - 1] == u"content" && path[n - 2] == u"name") {
                (path[n - 3] == u"result" ? result : quantity) = text;
            } else if (xml.namespaceUri() == u"https://ptb.de/si" && path.contains(QStringLiteral("results"))) {
                // The key is the local name without a prefix, such as "valueXMLList". If an
                // element name repeats within one quantity, the later text replaces the earlier.
                lists[result][quantity][path.last()] = text;
            }
            // The ending element is removed only now, because the checks above need it as the last
            // entry of path.
            path.removeLast();
            text.clear();
        }
    }
    // atEnd() is also true after a parse error, so the loop ends the same way for broken XML and
    // only this check tells the two apart.
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    return lists;
}

// Needs the pdftotext program on the search path. "-layout" keeps the cells of a table row on one
// line, which the row patterns of the results test rely on, and the final "-" sends the text to
// standard output. Pages are separated by form feeds, by which the draft test splits them. If the
// run fails, an expectation fails and whatever was printed is returned.
QString pdfText(const QString &pdf) {
    QProcess pdftotext;
    pdftotext.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    EXPECT_TRUE(pdftotext.waitForFinished(30000) && pdftotext.exitCode() == 0) << "pdftotext did not run";
    return QString::fromUtf8(pdftotext.readAllStandardOutput());
}

// GoogleTest builds a new fixture for each test, so each has its own folder, settings and records
// database. That is why certificate numbers can be expected to start at 001. Commands go through
// run(), and the records they leave are read back through certificateRecords().
class CliCertificateTest : public ::testing::Test {
protected:
    CliCertificateTest()
        : settingsFile(dir.filePath(QStringLiteral("TarnKonfig.ini")).toStdString()),
          database(dir.filePath(QStringLiteral("records.sqlite"))) {}

    // Adds the test's database to the arguments, so that successive commands of one test see each
    // other's records. The list is taken by value because it is extended here.
    CliRun run(QStringList arguments) {
        arguments << QStringLiteral("--records") << database;
        return runCliCaptured(arguments, *stop, settingsFile);
    }

    // Writes the settings file that the commands read; until a test calls this, the file does not
    // exist. The pattern gives numbers such as PL-<year>-001, with the sequence padded to three
    // digits. ASSERT_TRUE leaves only this method when saving fails, and the test itself goes on.
    void setLab(bool approvalRequired = false, bool statesDueDate = false) {
        LabDetails lab;
        lab.name = QStringLiteral("Prøvelab Nord");
        lab.address = QStringLiteral("Kaia 1\n9008 Tromsø");
        lab.countryCode = QStringLiteral("NO");
        lab.numberPattern = QStringLiteral("PL-{year}-{seq:3}");
        lab.approvalRequired = approvalRequired;
        lab.statesDueDate = statesDueDate;
        IniFile ini;
        writeLabDetails(ini, lab);
        ASSERT_TRUE(ini.save(settingsFile));
    }

    // A calibration of the simulated gauge, closed and recorded; its id.
    QString calibrate() {
        // Either verdict will do, because callers need only a closed calibration. If the output is
        // not the expected JSON, the id comes back empty.
        const CliRun r = run({"calibrate", "--sim", "4", "--sequence", "quick", "--json"});
        EXPECT_TRUE(r.status == ExitStatus::Done || r.status == ExitStatus::NotConforming) << r.err.toStdString();
        return QJsonDocument::fromJson(r.out.toUtf8()).object().value(QStringLiteral("id")).toString();
    }

    // A calibration by "ada" (not the user running the tests) closed in the test's records as the run closes it,
    // or with an evaluation that says its as-found phase conforms, which its points do not give; its id.
    QString closedByAnother(bool invented = false) {
        // The login applies to what is recorded until the guard resets it at the end of the scope,
        // on whichever path that is left. The user running the tests may then approve this
        // calibration, which is refused for one's own, as RefusalsSayWhy checks.
        setRecordsLoginForTests(QStringLiteral("ada"));  // the account that calibrated
        const auto own = qScopeGuard([] { setRecordsLoginForTests(QString()); });
        QString problem;
        const std::optional<RecordsLocation> location = parseRecordsLocation(database, problem);
        EXPECT_TRUE(location) << problem.toStdString();
        // EXPECT_TRUE does not stop the method, so value_or stands in for a dereference that would
        // be undefined on an empty optional. The same holds for the ids below.
        CalibrationRecords records(location.value_or(RecordsLocation{}));
        // The standard is added first because the start of the calibration refers to its id. One
        // test calls this method twice on the same database, so adding the same standard again has
        // to give an id too.
        const std::optional<QString> standardId =
            records.addStandard(calibration_samples::standard("R-17", "2099-12-31"), problem);
        EXPECT_TRUE(standardId) << problem.toStdString();
        const std::optional<QString> id =
            records.startCalibration(calibration_samples::startOf({standardId.value_or(QString())}), problem);
        EXPECT_TRUE(id) << problem.toStdString();
        CalibrationOutcome outcome = calibration_samples::finishedOutcome();
        if (invented) {
            // Only the verdict is changed and the points stay as they are, so computing it again
            // from them gives false against the stored true.
            outcome.asFound->conforms = true;
        }
        EXPECT_TRUE(records.closeCalibration(id.value_or(QString()), outcome, std::nullopt, problem))
            << problem.toStdString();
        return id.value_or(QString());
    }

    CertificateRecords certificateRecords() {
        QString problem;
        return CertificateRecords(parseRecordsLocation(database, problem).value_or(RecordsLocation{}));
    }

    // An unopened file yields empty bytes. Two missing files would then compare equal, which is
    // why the failure to open is an expectation of its own.
    QByteArray read(const QString &name) {
        QFile file(dir.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
        return file.readAll();
    }

    // Lower-case hex, the form in which the command's JSON states its hashes.
    static QString sha256(const QByteArray &bytes) {
        return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
    }

    // Declared before settingsFile and database, because members are initialised in the order of
    // declaration and the constructor builds both paths from dir. The folder is deleted with the
    // fixture.
    QTemporaryDir dir;
    std::filesystem::path settingsFile;
    QString database;
    std::unique_ptr<StopSignal> stop = std::make_unique<StopSignal>();
};

// The steps build on each other: two refusals, the issue, a refused second request, an export and
// a revision, all on one calibration. The numbers also show what used up none.
TEST_F(CliCertificateTest, IssuesOnceExportsTheSameBytesAndRevisesKeepingTheOld) {
    const QString id = calibrate();
    ASSERT_FALSE(id.isEmpty());

    // Without lab details nothing is issued.
    CliRun r = run({"certificate", id, "--customer", "Havbruk AS"});
    EXPECT_EQ(r.status, ExitStatus::InputRefused);
    EXPECT_TRUE(r.err.contains(QStringLiteral("Lab details"))) << r.err.toStdString();

    setLab();
    // A file that cannot be written refuses the command before anything is issued.
    r = run({"certificate", id, "--customer", "Havbruk AS", "-o", dir.filePath("no-such-folder/c.pdf")});
    EXPECT_EQ(r.status, ExitStatus::InputRefused);
    EXPECT_TRUE(r.err.contains(QStringLiteral("cannot be written"))) << r.err.toStdString();

    // The customer's address holds a backslash followed by an n, as typed on a command line, not a
    // line break as in setLab().
    r = run({"certificate", id, "--customer", "Havbruk AS", "--customer-address", "Kai 2\\n8006 Bodø", "-o",
             dir.filePath("c.pdf"), "--dcc", dir.filePath("c.xml"), "--json"});
    ASSERT_EQ(r.status, ExitStatus::Done) << r.err.toStdString();
    const QJsonObject issued = QJsonDocument::fromJson(r.out.toUtf8()).object().value("certificate").toObject();
    const QString year = QString::number(QDate::currentDate().year());
    // Number 001 also shows that the two refused requests before it took no number.
    EXPECT_EQ(issued.value("number").toString(), QStringLiteral("PL-%1-001").arg(year));
    EXPECT_TRUE(issued.value("issued_now").toBool());
    const QByteArray pdf = read("c.pdf");
    const QByteArray dcc = read("c.xml");
    EXPECT_TRUE(pdf.startsWith("%PDF-"));
    // The hashes are taken over the files as written, so the JSON has to describe exactly the
    // bytes handed out.
    EXPECT_EQ(sha256(pdf), issued.value("pdf_sha256").toString());
    EXPECT_EQ(sha256(dcc), issued.value("dcc_sha256").toString());

    // Issued once: a new request is refused, an export gives the same bytes.
    r = run({"certificate", id, "--customer", "Someone Else"});
    EXPECT_EQ(r.status, ExitStatus::InputRefused);
    EXPECT_TRUE(r.err.contains(QStringLiteral("issued once"))) << r.err.toStdString();
    // Without --customer the command is no new request: it writes out the certificate already
    // issued.
    r = run({"certificate", id, "-o", dir.filePath("again.pdf"), "--dcc", dir.filePath("again.xml")});
    ASSERT_EQ(r.status, ExitStatus::Done) << r.err.toStdString();
    EXPECT_EQ(read("again.pdf"), pdf);
    EXPECT_EQ(read("again.xml"), dcc);

    // A revision: a new number naming the old, which stays exportable as it was.
    r = run({"certificate", id, "--revise", "The customer's address was wrong", "--customer-address",
             "Kai 4\\n8006 Bodø", "--json"});
    ASSERT_EQ(r.status, ExitStatus::Done) << r.err.toStdString();
    const QJsonObject revision = QJsonDocument::fromJson(r.out.toUtf8()).object().value("certificate").toObject();
    EXPECT_EQ(revision.value("revision").toInt(), 1);
    EXPECT_EQ(revision.value("replaces").toString(), issued.value("number").toString());
    // 002 follows directly on 001, so neither the refused request nor the export used up a number.
    EXPECT_EQ(revision.value("number").toString(), QStringLiteral("PL-%1-002").arg(year));
}

// All cases run in order on one calibration made by the user running the tests, with approval
// required. Each has to leave the records as they were, since a case that approved or issued would
// change what the next ones meet.
TEST_F(CliCertificateTest, RefusalsSayWhy) {
    setLab(true);
    const QString id = calibrate();
    // said is a fragment to be found in the error text, not the whole message.
    struct Case {
        QStringList arguments;
        int status;
        const char *said;
    };
    // Options that contradict each other end in Usage, while requests that fail against the
    // records or the given values end in InputRefused. "same" and "./same" differ as text but name
    // one file, so comparing the strings would not be enough. The received date of 2999 has to be
    // named in the refusal even though the approval is missing as well.
    const Case cases[] = {
        {{"certificate", "no-such-calibration", "--customer", "X"}, ExitStatus::InputRefused, "no-such-calibration"},
        {{"certificate", id}, ExitStatus::InputRefused, "--customer"},
        {{"certificate", id, "--revise", "why"}, ExitStatus::InputRefused, "no certificate to revise"},
        // The one who calibrated cannot approve; without approval nothing is issued.
        {{"certificate", id, "--approve"}, ExitStatus::InputRefused, "cannot also approve"},
        {{"certificate", id, "--customer", "X"}, ExitStatus::InputRefused, "approv"},
        {{"certificate", id, "--approve", "-o", "x.pdf"}, ExitStatus::Usage, "--approve"},
        {{"certificate", id, "-o", "same", "--dcc", "./same"}, ExitStatus::Usage, "same file"},
        {{"certificate", id, "--customer", "X", "--received", "2999-01-01"},
         ExitStatus::InputRefused,
         "after the calibration began"},
    };
    for (const Case &c : cases) {
        const CliRun r = run(c.arguments);
        // The arguments are printed on failure, since the loop alone would not tell which case it
        // was.
        EXPECT_EQ(r.status, c.status) << c.arguments.join(' ').toStdString() << "\n" << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(QLatin1String(c.said))) << r.err.toStdString();
    }
}

TEST_F(CliCertificateTest, GaugesDueListsAGaugeOnceItsIntervalIsSet) {
    // The adjustment matters: without it the simulated errors leave the gauge not conforming, and
    // it would be listed for that reason, as the next test shows.
    const CliRun calibrated = run({"calibrate", "--sim", "4", "--sequence", "C", "--adjust"});
    ASSERT_EQ(calibrated.status, ExitStatus::Done) << calibrated.err.toStdString();
    CliRun r = run({"gauges", "--sim", "4", "--json"});
    ASSERT_EQ(r.status, ExitStatus::Done) << r.err.toStdString();
    const QString serial = QString::number(
        QJsonDocument::fromJson(r.out.toUtf8()).array().at(0).toObject().value("serialNumber").toInteger());

    // Calibrated today: with no interval it is never due; with one month it is due within 31 days, not within 7.
    r = run({"gauges", "--due", "400", "--json"});
    ASSERT_EQ(r.status, ExitStatus::Done) << r.err.toStdString();
    // Text that is not JSON parses to a null document whose array() is empty, so the emptiness
    // check below would pass on broken output without this one.
    ASSERT_TRUE(QJsonDocument::fromJson(r.out.toUtf8()).isArray()) << r.out.toStdString();
    EXPECT_TRUE(QJsonDocument::fromJson(r.out.toUtf8()).array().isEmpty());
    r = run({"gauges", serial, "--interval", "1"});
    ASSERT_EQ(r.status, ExitStatus::Done) << r.err.toStdString();
    // One month ahead is 28 to 31 days: 31 January leads to the end of February, 1 July to 1
    // August 31 days later. So 7 days fall short and 31 reach it, whatever day the test runs.
    r = run({"gauges", "--due", "7"});
    EXPECT_TRUE(r.out.contains(QStringLiteral("No gauges due"))) << r.out.toStdString();
    r = run({"gauges", "--due", "31"});
    EXPECT_TRUE(r.out.contains(serial)) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains(QDate::currentDate().addMonths(1).toString(Qt::ISODate))) << r.out.toStdString();

    // A word where a number of days belongs is a usage error; a well-formed serial number without
    // a gauge is refused as input.
    EXPECT_EQ(run({"gauges", "--due", "tomorrow"}).status, ExitStatus::Usage);
    EXPECT_EQ(run({"gauges", "999999999", "--interval", "12"}).status, ExitStatus::InputRefused);
}

// A quick check counts for nothing; a calibration by sequence C that leaves the gauge not conforming lists it as not
// conforming, with no due date, however far its interval reaches.
TEST_F(CliCertificateTest, GaugesDueListsAGaugeNotConformingAndIgnoresQuickChecks) {
    calibrate();  // a quick check
    CliRun r = run({"gauges", "--sim", "4", "--json"});
    ASSERT_EQ(r.status, ExitStatus::Done) << r.err.toStdString();
    const QString serial = QString::number(
        QJsonDocument::fromJson(r.out.toUtf8()).array().at(0).toObject().value("serialNumber").toInteger());
    // With the interval set, the empty list below can only come from the quick check not counting:
    // a due date one month on would lie well within 400 days.
    ASSERT_EQ(run({"gauges", serial, "--interval", "1"}).status, ExitStatus::Done);
    r = run({"gauges", "--due", "400"});
    EXPECT_TRUE(r.out.contains(QStringLiteral("No gauges due"))) << r.out.toStdString();

    // Found off by the simulated errors, and not adjusted.
    ASSERT_EQ(run({"calibrate", "--sim", "4", "--sequence", "C"}).status, ExitStatus::NotConforming);
    // A window of 0 days leaves out a date one month ahead, so the gauge is listed for its verdict
    // alone.
    r = run({"gauges", "--due", "0"});
    ASSERT_EQ(r.status, ExitStatus::Done) << r.err.toStdString();
    // The lone dash before the verdict stands where a due date would be.
    EXPECT_TRUE(r.out.contains(QRegularExpression(serial + QStringLiteral(" .* - +NOT CONFORMING at its last "
                                                                          "calibration"))))
        << r.out.toStdString();
    r = run({"gauges", "--due", "0", "--json"});
    const QJsonArray due = QJsonDocument::fromJson(r.out.toUtf8()).array();
    // Exactly one entry: the earlier quick check adds none of its own.
    ASSERT_EQ(due.size(), 1) << r.out.toStdString();
    EXPECT_EQ(due.at(0).toObject().value("state").toString(), QStringLiteral("not conforming"));
    // toString() gives an empty string for a missing or null value too, so this accepts any form
    // of stating no date.
    EXPECT_EQ(due.at(0).toObject().value("due").toString(), QString());
    EXPECT_EQ(due.at(0).toObject().value("lastCalibration").toString(), QDate::currentDate().toString(Qt::ISODate));
}

// What the PDF states for people is what the DCC states for machines: every row of the results tables of a real
// calibration with an adjust, read back from both.
TEST_F(CliCertificateTest, ThePdfAndTheDccStateTheSameResults) {
    setLab();
    const CliRun calibrated = run({"calibrate", "--sim", "4", "--sequence", "C", "--adjust", "--json"});
    ASSERT_EQ(calibrated.status, ExitStatus::Done) << calibrated.err.toStdString();
    const QString id = QJsonDocument::fromJson(calibrated.out.toUtf8()).object().value("id").toString();
    const CliRun r = run(
        {"certificate", id, "--customer", "Havbruk AS", "-o", dir.filePath("c.pdf"), "--dcc", dir.filePath("c.xml")});
    ASSERT_EQ(r.status, ExitStatus::Done) << r.err.toStdString();
    const QString text = pdfText(dir.filePath("c.pdf"));
    const DccLists lists = resultListsOf(read("c.xml"));
    // The evaluation as calibrate recorded and printed it, stated with 4 decimals (the gauge's step is 0.001 bar).
    std::map<QString, QJsonArray> recorded;
    // Keyed by the phase name in the JSON, "as_found" or "as_left", which the loop below pairs
    // with the result names of the DCC.
    for (const QJsonValue &phase :
         QJsonDocument::fromJson(calibrated.out.toUtf8()).object().value("phases").toArray()) {
        recorded[phase.toObject().value("phase").toString()] = phase.toObject().value("points").toArray();
    }
    for (const auto &[phase, name] : {std::pair{"As found", "as_found"}, std::pair{"As left", "as_left"}}) {
        SCOPED_TRACE(phase);
        // Asserted first, because at() throws on a missing key.
        ASSERT_EQ(lists.count(phase), 1u);
        const auto &q = lists.at(phase);
        QStringList deviations;
        for (const QJsonValue &point : recorded[name]) {
            // Rounded and joined as the DCC writes a list: 0.00123 and -0.0005 become "0.0012
            // -0.0005". This ties the DCC to the recorded evaluation, and the rows below tie the
            // PDF to the DCC.
            deviations << QString::number(point.toObject().value("deviation").toDouble(), 'f', 4);
        }
        EXPECT_EQ(q.at("Deviation").at("valueXMLList"), deviations.join(' '));
        const auto values = [&](const char *quantity, const char *element = "valueXMLList") {
            return q.at(quantity).at(element).split(QLatin1Char(' '));
        };
        const QStringList nominal = values("Nominal pressure");
        // Fatal on purpose, since an empty list would let the loop below pass without checking a
        // row.
        ASSERT_EQ(nominal.size(), 5);  // sequence C
        for (qsizetype i = 0; i < nominal.size(); ++i) {
            // The cells stand in the order of the PDF's columns; index 4 is U, which may carry a
            // mark.
            QStringList cells{nominal[i],
                              values("Reference pressure")[i],
                              values("Indication")[i],
                              values("Deviation")[i],
                              values("Deviation", "uncertaintyXMLList")[i],
                              values("Deviation", "coverageFactorXMLList")[i],
                              values("Maximum permissible error")[i]};
            for (QString &cell : cells) {
                // Escaped so that a decimal point matches only a point. The asterisk added below
                // is already escaped and so has to come after this.
                cell = QRegularExpression::escape(cell);
            }
            // U stated at sequence C's floor is marked, and a note under the table says so.
            if (recorded[name][i].toObject().value("floor_applied").toBool()) {
                cells[4] += QStringLiteral("\\*");
            }
            // The leading alternative stops a match in the middle of a longer number, such as
            // 2.0000 within 12.0000. One or more spaces are allowed between cells because the
            // layout pads the columns.
            const QRegularExpression row(QStringLiteral("(^|\\s)") + cells.join(QStringLiteral(" +")) +
                                         QStringLiteral(" +(yes|no)\\s"));
            EXPECT_TRUE(row.match(text).hasMatch()) << "row " << i << ": " << row.pattern().toStdString();
        }
    }
    // simplified() turns line breaks and runs of spaces into single spaces, so the note is found
    // even where it wraps. Two are expected, one for each results table.
    EXPECT_EQ(text.simplified().count(
                  QStringLiteral("* U and error span stated at the least the sequence allows (DKD-R 6-1).")),
              2);
    const QStringList gain = lists.at("Adjustment").at("Gain").at("valueXMLList").split(QLatin1Char(' '));
    ASSERT_EQ(gain.size(), 2);
    EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral("Gain +") + QRegularExpression::escape(gain[0]) +
                                                 QStringLiteral(" +") + QRegularExpression::escape(gain[1]))))
        << gain.join(' ').toStdString();
}

// --approve prints the results of the recorded points before it records the approval, and --draft writes the
// certificate as it would be, marked "Draft" on every page and recorded nowhere; alone it records nothing at all.
TEST_F(CliCertificateTest, ApprovalShowsTheResultsAndADraftFirst) {
    setLab(true);
    const QString id = closedByAnother();
    CliRun r = run({"certificate", id, "--approve", "--draft", dir.filePath("approving.pdf")});
    ASSERT_EQ(r.status, ExitStatus::Done) << r.err.toStdString();
    // indexOf() gives -1 for a missing text. Since the first position must be above 0 and each
    // later one greater than the one before, the single condition below checks both presence and
    // order.
    const qsizetype results = r.out.indexOf(QStringLiteral("As found (simple_acceptance):"));
    const qsizetype asLeft = r.out.indexOf(QStringLiteral("As left (simple_acceptance):"));
    const qsizetype draft = r.out.indexOf(QStringLiteral("A draft of the certificate is in %1: not issued, nothing "
                                                         "recorded")
                                              .arg(dir.filePath("approving.pdf")));
    const qsizetype approved = r.out.indexOf(
        QStringLiteral("The certificate of calibration %1 is approved by %2").arg(id, EventRecorder::userName()));
    EXPECT_TRUE(results > 0 && asLeft > results && draft > asLeft && approved > draft) << r.out.toStdString();
    EXPECT_TRUE(
        r.out.contains(QStringLiteral("  nominal     mean  reference  deviation       U  error span     "
                                      "limit  conforms")))
        << r.out.toStdString();
    QString problem;
    // Read from the database, so the approval is shown to be recorded and not merely announced.
    const std::optional<CertificateApproval> approval = certificateRecords().approval(id, problem);
    ASSERT_TRUE(approval) << problem.toStdString();
    EXPECT_EQ(approval->approvedBy, EventRecorder::userName());

    // A second calibration, because the first now has an approval and could not show that a draft
    // alone records none.
    const QString other = closedByAnother();
    r = run({"certificate", other, "--draft", dir.filePath("draft.pdf"), "--customer", "Havbruk AS"});
    ASSERT_EQ(r.status, ExitStatus::Done) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("As left (simple_acceptance):"))) << r.out.toStdString();
    EXPECT_FALSE(certificateRecords().approval(other, problem));
    EXPECT_TRUE(certificateRecords().certificates(QString(), problem).empty()) << problem.toStdString();

    for (const char *file : {"approving.pdf", "draft.pdf"}) {
        SCOPED_TRACE(file);
        // Splitting at form feeds gives one entry per page, and entries with only whitespace are
        // dropped, as they could not carry the mark.
        QStringList pages = pdfText(dir.filePath(QLatin1String(file))).split(QLatin1Char('\f'), Qt::SkipEmptyParts);
        pages.removeIf([](const QString &page) { return page.trimmed().isEmpty(); });
        // With a single page, a mark on the first page only would go unnoticed.
        ASSERT_GE(pages.size(), 2);
        for (const QString &page : pages) {
            EXPECT_TRUE(page.contains(QStringLiteral("Calibration certificate Draft"))) << page.toStdString();
        }
    }
    EXPECT_TRUE(pdfText(dir.filePath("draft.pdf")).contains(QStringLiteral("Havbruk AS")));
}

// A calibration closed with an evaluation its points do not give is neither approved, drafted nor issued; the
// refusal names what differs.
TEST_F(CliCertificateTest, AnEvaluationThePointsDoNotGiveIsRefused) {
    // Approval is not required here, so its absence cannot be what refuses the issue.
    setLab();
    const QString id = closedByAnother(true);
    const QString refusal = QStringLiteral(
                                "The recorded evaluation of calibration %1 does not follow from its points: as-found "
                                "conforms stored true, computed false")
                                .arg(id);
    for (const QStringList &arguments :
         {QStringList{"certificate", id, "--approve"}, QStringList{"certificate", id, "--draft", dir.filePath("d.pdf")},
          QStringList{"certificate", id, "--customer", "Havbruk AS", "-o", dir.filePath("c.pdf")}}) {
        const CliRun r = run(arguments);
        EXPECT_EQ(r.status, ExitStatus::InputRefused) << arguments.join(' ').toStdString();
        EXPECT_TRUE(r.err.contains(refusal)) << r.err.toStdString();
        // The check has to come before the results are printed, or an approver would be shown a
        // verdict the points contradict.
        EXPECT_FALSE(r.out.contains(QStringLiteral("As found"))) << r.out.toStdString();
    }
    EXPECT_FALSE(QFile::exists(dir.filePath("d.pdf")));
    QString problem;
    EXPECT_FALSE(certificateRecords().approval(id, problem));
    EXPECT_TRUE(certificateRecords().certificates(QString(), problem).empty()) << problem.toStdString();
    // The conflicting options are reported as Usage although this calibration would be refused
    // anyway, so they are checked before the evaluation.
    EXPECT_EQ(run({"certificate", id, "--draft", "d.pdf", "-o", "c.pdf"}).status, ExitStatus::Usage);
}

// The program itself makes the PDF without a display.
TEST_F(CliCertificateTest, TheProgramIssuesWithoutADisplay) {
    setLab();
    const QString id = calibrate();
    QProcess cli;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("DISPLAY"));
    // A platform chosen in the environment of the test run would hide whether the program manages
    // without a display by itself.
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    cli.setProcessEnvironment(environment);
    // Started directly and not through run(), so the records and settings files have to be passed
    // here.
    cli.start(QStringLiteral(PRESVIK_CLI_PATH),
              {"certificate", id, "--customer", "Havbruk AS", "-o", dir.filePath("p.pdf"), "--records", database,
               "--settings", QString::fromStdString(settingsFile.string())});
    // Fatal, because the exit code means nothing until the process has ended.
    ASSERT_TRUE(cli.waitForFinished(60000));
    EXPECT_EQ(cli.exitCode(), ExitStatus::Done) << cli.readAllStandardError().toStdString();
    EXPECT_TRUE(read("p.pdf").startsWith("%PDF-"));
}

}  // namespace

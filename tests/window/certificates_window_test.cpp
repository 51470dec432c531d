// Calibration > Lab details... and Calibration > Certificates...: the lab kept in the settings file; a closed
// calibration of the window's records approved, issued, opened, exported exactly as issued and revised; the gauge
// history's due dates.
#include <gtest/gtest.h>

#include <QFile>
#include <QScopeGuard>

#include "calibration/pressure_text.h"
#include "certificate/lab_details.h"
#include "configfile/ini_file.h"
#include "records/calibration_records.h"
#include "records/certificate_records.h"
#include "records/event_recorder.h"
#include "records/records_database.h"
#include "tests/support/calibration_samples.h"
#include "tests/support/form_fixture.h"
#include "window/calibration_window.h"
#include "window/certificates_window.h"
#include "window/gauge_history_window.h"
#include "window/lab_details_window.h"

namespace {

// The tests that open the certificates, the results page or the gauge history select this port
// first; those for the lab details do without it.
constexpr int kRealGaugePort = 3;

// A file that cannot be opened gives the same empty array as an empty file. A comparison against
// stored bytes therefore proves something only when those bytes are not empty, so the issuing test
// asserts that of the stored PDF first.
QByteArray fileBytes(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Ties the window under test to its records. The helpers write calibrations and read certificates
// through record objects of their own at location(), while the tests drive the menus and dialogs
// through form(), so each side sees the other's work only through what was recorded.
class CertificatesWindowTest : public FormFixture {
protected:
    // ASSERT_ macros need a void function, so the helpers that return a value report a failure
    // with EXPECT_ and carry on with a default. Here that is a default-constructed location, and
    // later failures in the same test may only follow from this one.
    RecordsLocation location() {
        QString problem;
        const std::optional<RecordsLocation> location = parseRecordsLocation(recordsDatabase, problem);
        EXPECT_TRUE(location) << problem.toStdString();
        return location.value_or(RecordsLocation{});
    }

    // A closed calibration of the sample gauge in the window's records, calibrated by `user`; with `outcome` in
    // place of what the run ended with, it is closed with an evaluation its points need not give.
    QString closedCalibration(const QString &user,
                              const CalibrationOutcome &outcome = calibration_samples::finishedOutcome()) {
        setRecordsLoginForTests(user);  // recorded by that account
        // The login set for tests outlives this function unless it is reset. The guard is declared
        // before the records, so it is destroyed after them: the login goes back to the empty
        // string on every way out, once the records object is gone.
        const auto own = qScopeGuard([] { setRecordsLoginForTests(QString()); });
        CalibrationRecords records(location());
        QString problem;
        // The approval test calls this helper twice in one test, so adding the same standard again
        // must also yield an id.
        const std::optional<QString> standardId =
            records.addStandard(calibration_samples::standard("R-17", "2099-12-31"), problem);
        EXPECT_TRUE(standardId) << problem.toStdString();
        CalibrationStart start = calibration_samples::startOf({standardId.value_or(QString())});
        // The calibrator's name is a field of the calibration itself, apart from the account set
        // above; both are given the same name here.
        start.user = user;
        const std::optional<QString> id = records.startCalibration(start, problem);
        EXPECT_TRUE(id) << problem.toStdString();
        // An id missing after a failed start becomes an empty string, so the failure is reported
        // instead of an empty optional being dereferenced.
        EXPECT_TRUE(records.closeCalibration(id.value_or(QString()), outcome, std::nullopt, problem))
            << problem.toStdString();
        return id.value_or(QString());
    }

    // Starts from an empty IniFile and sets only name, address and country; the number pattern,
    // the logo and the two check box options keep the defaults of LabDetails. The tests that issue
    // after this call do so without an approval.
    void writeLab() {
        IniFile ini;
        LabDetails lab;
        lab.name = QStringLiteral("Pressure Lab");
        lab.address = QStringLiteral("Main Street 1\n12345 Town");
        lab.countryCode = QStringLiteral("DE");
        writeLabDetails(ini, lab);
        // A failed ASSERT_ returns from this helper only; the calling test runs on without lab
        // details.
        ASSERT_TRUE(ini.save(settingsFile));
    }

    // Can be called again in one test. The test that reads the details back does so and goes on
    // using its first reference, so the form must show the same dialog object again, not a new
    // one.
    LabDetailsWindow &openLabDetails() {
        form().CalibrationLabDetails->trigger();
        EXPECT_NE(form().LabDetailsDialog, nullptr);
        return *form().LabDetailsDialog;
    }

    CertificatesWindow &openCertificates() {
        selectPort(kRealGaugePort);
        form().CalibrationCertificates->trigger();
        EXPECT_NE(form().Certificates, nullptr);
        return *form().Certificates;
    }

    // Finds a row by the id kept in the user role of its first cell, not by the text shown there.
    // Returns -1 when no row has it, which is also how a test checks that a calibration has left
    // the table. Each row must have an item in column 0.
    static int rowOf(const QTableWidget *table, const QString &id) {
        for (int row = 0; row < table->rowCount(); ++row) {
            if (table->item(row, 0)->data(Qt::UserRole).toString() == id) {
                return row;
            }
        }
        return -1;
    }

    // Needs an item in every cell of the row, blank ones included, as the text is read without a
    // null check.
    static QStringList rowText(const QTableWidget *table, int row) {
        QStringList cells;
        for (int column = 0; column < table->columnCount(); ++column) {
            cells << table->item(row, column)->text();
        }
        return cells;
    }

    // Looks the certificate up by number in newly opened records, so the tests compare files with
    // what was stored and not with anything the window holds.
    IssuedCertificate stored(const QString &number) {
        CertificateRecords records(location());
        QString problem;
        const std::optional<IssuedCertificate> certificate = records.certificate(number, problem);
        EXPECT_TRUE(certificate) << problem.toStdString();
        return certificate.value_or(IssuedCertificate{});
    }

    // The calibration issued through Issue... as the customer "Customer Ltd"; its certificate's row selected.
    int issueFirst(CertificatesWindow &window, const QString &calibrationId) {
        // The lab details must be written and no certificate issued before this call, as it
        // expects no message and exactly one certificate row. It returns -1 only when the request
        // dialog did not open; other failures are reported, but it still returns 0.
        window.AwaitingTable->selectRow(rowOf(window.AwaitingTable, calibrationId));
        window.IssueButton->click();
        EXPECT_TRUE(form().IssueDialog);
        // EXPECT_TRUE does not stop the function, so this check keeps the lines below from using a
        // null dialog.
        if (!form().IssueDialog) {
            return -1;
        }
        form().IssueDialog->CustomerNameEdit->setText(QStringLiteral("Customer Ltd"));
        form().IssueDialog->CustomerAddressEdit->setPlainText(QStringLiteral("Harbour Road 2\nPort"));
        form().IssueDialog->IssueButton->click();
        EXPECT_TRUE(host.messages.isEmpty()) << host.messages.join('\n').toStdString();
        EXPECT_EQ(window.CertificatesTable->rowCount(), 1);
        window.CertificatesTable->selectRow(0);
        return 0;
    }
};

// OK writes [Lab] to the settings file, and the dialog shows it again when it opens; the logo is chosen through the
// file dialog.
TEST_F(CertificatesWindowTest, LabDetailsAreWrittenAndReadBack) {
    // A section that has nothing to do with the lab, there to show further down that saving the
    // details keeps the rest of the settings.
    writeSettings("[Records]\r\nKeep=this line\r\n");
    const QString logo = dir.filePath(QStringLiteral("logo.png"));
    // Opening for writing creates the file, and the temporary closes it at the end of the
    // statement. The logo is an empty file with an image's name, so choosing it must not depend on
    // its content.
    ASSERT_TRUE(QFile(logo).open(QIODevice::WriteOnly));
    LabDetailsWindow &dialog = openLabDetails();
    // The settings have no [Lab] section yet, so this is the default pattern.
    EXPECT_EQ(dialog.NumberPatternEdit->text(), QStringLiteral("{year}-{seq:4}"));
    dialog.NameEdit->setText(QStringLiteral("Pressure Lab"));
    dialog.AddressEdit->setPlainText(QStringLiteral("Main Street 1\n12345 Town"));
    dialog.CountryEdit->setText(QStringLiteral("DE"));
    dialog.PlaceEdit->setText(QStringLiteral("Customer's site"));
    dialog.AccreditationEdit->setText(QStringLiteral("Accredited lab D-K-12345"));
    // The answer the file dialog will give; it has to be set before the button is clicked.
    host.nextFileName = logo;
    dialog.LogoButton->click();
    EXPECT_EQ(dialog.LogoEdit->text(), logo);
    dialog.NumberPatternEdit->setText(QStringLiteral("PL-{year}/{seq:3}"));
    dialog.ApprovalBox->setChecked(true);
    dialog.DueDateBox->setChecked(true);
    dialog.OkButton->click();
    ASSERT_TRUE(host.messages.isEmpty()) << host.messages.join('\n').toStdString();
    EXPECT_FALSE(dialog.isVisible());

    // Loaded from disk and not taken from the dialog, so the checks below cover what was really
    // saved, including the line break within the address.
    const std::optional<IniFile> ini = IniFile::load(settingsFile);
    ASSERT_TRUE(ini);
    EXPECT_EQ(ini->readString("Records", "Keep", ""), "this line");
    const LabDetails lab = labDetailsOf(*ini);
    EXPECT_EQ(QStringList({lab.name, lab.address, lab.countryCode, lab.place, lab.accreditation, lab.logoPath,
                           lab.numberPattern}),
              QStringList({"Pressure Lab", "Main Street 1\n12345 Town", "DE", "Customer's site",
                           "Accredited lab D-K-12345", logo, "PL-{year}/{seq:3}"}));
    EXPECT_TRUE(lab.approvalRequired);
    EXPECT_TRUE(lab.statesDueDate);

    // Empties the fields of the hidden dialog first. Otherwise the text typed earlier would still
    // be there and the checks would pass even if opening the dialog read nothing.
    dialog.NameEdit->clear();
    dialog.AddressEdit->clear();
    openLabDetails();
    EXPECT_EQ(dialog.NameEdit->text(), QStringLiteral("Pressure Lab"));
    EXPECT_EQ(dialog.AddressEdit->toPlainText(), QStringLiteral("Main Street 1\n12345 Town"));
    EXPECT_TRUE(dialog.ApprovalBox->isChecked());
}

// What is missing is told all at once; the dialog stays open and nothing is written.
TEST_F(CertificatesWindowTest, LabDetailsMissingANameOrWithABadCountryAreRefused) {
    // The third case breaks both rules at once, and its one message must contain both sentences.
    // Its country shows that two letters are not enough when they are small.
    const struct {
        const char *name;
        const char *country;
        QStringList told;
    } cases[] = {
        {"", "DE", {"The lab details name no lab."}},
        {"Pressure Lab", "Deutschland", {"The lab's country code \"Deutschland\" is not two capital letters"}},
        {"", "de", {"The lab details name no lab.", "The lab's country code \"de\" is not two capital letters"}},
    };
    LabDetailsWindow &dialog = openLabDetails();
    for (const auto &c : cases) {
        // The host collects messages, so the list is emptied before each OK; one entry afterwards
        // then means one message for that click, however many problems it tells.
        host.messages.clear();
        dialog.NameEdit->setText(QString::fromUtf8(c.name));
        dialog.AddressEdit->setPlainText(QStringLiteral("Main Street 1"));
        dialog.CountryEdit->setText(QString::fromUtf8(c.country));
        dialog.OkButton->click();
        ASSERT_EQ(host.messages.size(), 1) << c.country;
        for (const QString &told : c.told) {
            EXPECT_TRUE(host.messages[0].contains(told)) << host.messages[0].toStdString();
        }
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_FALSE(readSettings().contains("[Lab]"));
    }
}

// A closed calibration awaits its certificate; its calibrator cannot approve it; Issue refuses without the lab
// details and keeps what was typed, then issues it, opens its PDF, and both documents export exactly as stored.
TEST_F(CertificatesWindowTest, AClosedCalibrationIsIssuedOpenedAndExportedAsStored) {
    // Calibrated under the name that approvals made in the window are recorded with, so approving
    // it below is approving one's own work. Other tests calibrate as "ada" to avoid that.
    const QString calibrationId = closedCalibration(EventRecorder::userName());
    CertificatesWindow &window = openCertificates();
    const int row = rowOf(window.AwaitingTable, calibrationId);
    ASSERT_GE(row, 0);
    // From column 3 to the end, so this also fixes the table at six columns. The last one holds
    // the approver and is blank until an approval is recorded.
    EXPECT_EQ(rowText(window.AwaitingTable, row).mid(3),
              QStringList({EventRecorder::userName(), QStringLiteral("yes"), QString()}));

    window.AwaitingTable->selectRow(row);
    window.ApproveButton->click();
    ASSERT_EQ(host.messages.size(), 1) << "approved by the one who calibrated";
    EXPECT_TRUE(host.messages[0].contains(calibrationId) && host.messages[0].contains(EventRecorder::userName()))
        << host.messages[0].toStdString();
    EXPECT_EQ(window.AwaitingTable->item(row, 5)->text(), QString());

    host.messages.clear();
    window.IssueButton->click();
    ASSERT_TRUE(form().IssueDialog);
    CertificateRequestDialog &request = *form().IssueDialog;
    // The expected date is the local one, so it depends on the time zone: 10:00 UTC on 3 June is
    // still 3 June in most zones, but at UTC+14 it is already midnight of 4 June.
    EXPECT_EQ(request.ReceivedEdit->date(), calibration_samples::utc("2024-06-03T10:00:00Z").toLocalTime().date());
    // Typed once, before the refused attempt, and not again. The customer's name in the
    // certificate row further down thus shows that the refusal kept it.
    request.CustomerNameEdit->setText(QStringLiteral("Customer Ltd"));
    request.IssueButton->click();
    ASSERT_EQ(host.messages.size(), 1);
    EXPECT_TRUE(host.messages[0].endsWith(QStringLiteral("Set them in Calibration > Lab details.")))
        << host.messages[0].toStdString();
    EXPECT_TRUE(request.isVisible());
    EXPECT_EQ(window.CertificatesTable->rowCount(), 0);

    host.messages.clear();
    // Written while the request dialog is still open. The next click has to find the details
    // without the dialog or the window being opened again.
    writeLab();
    request.IssueButton->click();
    ASSERT_TRUE(host.messages.isEmpty()) << host.messages.join('\n').toStdString();
    EXPECT_FALSE(request.isVisible());
    EXPECT_EQ(rowOf(window.AwaitingTable, calibrationId), -1);
    ASSERT_EQ(window.CertificatesTable->rowCount(), 1);
    const QString number = window.CertificatesTable->item(0, 0)->text();
    // Columns 1 to 3: the revision number, which is 0 for a first certificate, the gauge and the
    // customer. The number in column 0 is left out, as it is read from the table just above.
    EXPECT_EQ(rowText(window.CertificatesTable, 0).mid(1, 3),
              QStringList({"0", "type 2, serial number 4711", "Customer Ltd"}));
    const IssuedCertificate certificate = stored(number);
    // Without this, an opened file that could not be read would count as equal to an empty PDF.
    ASSERT_FALSE(certificate.pdf.isEmpty());
    ASSERT_EQ(host.openedDocuments.size(), 1);
    EXPECT_EQ(fileBytes(host.openedDocuments[0]), certificate.pdf);

    window.CertificatesTable->selectRow(0);
    const struct {
        QPushButton *button;
        const char *file;
        QByteArray bytes;
    } exports[] = {{window.ExportPdfButton, "exported.pdf", certificate.pdf},
                   {window.ExportDccButton, "exported.xml", certificate.dcc}};
    for (const auto &e : exports) {
        // Set anew for each export, so that the two documents go to different files.
        host.nextFileName = dir.filePath(QString::fromLatin1(e.file));
        e.button->click();
        EXPECT_EQ(fileBytes(dir.filePath(QString::fromLatin1(e.file))), e.bytes) << e.file;
    }
    window.OpenButton->click();
    ASSERT_EQ(host.openedDocuments.size(), 2);
    EXPECT_EQ(fileBytes(host.openedDocuments[1]), certificate.pdf);
    EXPECT_TRUE(host.messages.isEmpty()) << host.messages.join('\n').toStdString();
    QFile::remove(host.openedDocuments[0]);
}

// Approve shows the results of the recorded points before anything is recorded: the draft opens and records
// nothing, Approve there records the approval. A calibration closed with an evaluation its points do not give shows
// no results, only why.
TEST_F(CertificatesWindowTest, ApprovalShowsTheResultsAndTheDraftBeforeItRecords) {
    writeLab();
    // Kept in a variable because the table of phases below refers into it. It is also the outcome
    // closedCalibration() records by default, so the values expected in the dialog are those of
    // the recorded points.
    const CalibrationOutcome outcome = calibration_samples::finishedOutcome();
    const QString calibrationId = closedCalibration(QStringLiteral("ada"));
    CertificatesWindow &window = openCertificates();
    window.AwaitingTable->selectRow(rowOf(window.AwaitingTable, calibrationId));
    window.ApproveButton->click();
    ASSERT_TRUE(host.messages.isEmpty()) << host.messages.join('\n').toStdString();
    ASSERT_TRUE(form().ApprovalDialog);
    CertificateApprovalDialog &dialog = *form().ApprovalDialog;
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_TRUE(dialog.WhatLabel->text().contains(calibrationId));
    const struct {
        QTableWidget *table;
        // A reference, not a copy: the outcome it points into has to live as long as the loop over
        // the phases.
        const PhaseEvaluation &phase;
    } phases[] = {{dialog.AsFoundTable, *outcome.asFound}, {dialog.AsLeftTable, *outcome.asLeft}};
    for (const auto &p : phases) {
        // Fatal, because the loop below uses the row number as an index into the points; a table
        // with more rows would read past their end.
        ASSERT_EQ(p.table->rowCount(), static_cast<int>(p.phase.points.size()));
        EXPECT_FALSE(p.table->isHidden());
        for (int row = 0; row < p.table->rowCount(); ++row) {
            const EvaluatedPoint &point = p.phase.points[static_cast<std::size_t>(row)];
            EXPECT_EQ(p.table->item(row, 1)->text(), signedBarText(point.deviation));
            EXPECT_EQ(p.table->item(row, 3)->text(), point.conforms ? QStringLiteral("yes") : QStringLiteral("no"));
        }
    }
    // Found 50 mbar high, left within its permissible error.
    EXPECT_EQ(dialog.AsFoundVerdictLabel->text(),
              QStringLiteral("As found, the gauge does not conform at 5 of 5 points."));
    EXPECT_EQ(dialog.AsLeftVerdictLabel->text(), QStringLiteral("As left, the gauge conforms at every point."));

    dialog.DraftButton->click();
    ASSERT_EQ(host.openedDocuments.size(), 1) << host.messages.join('\n').toStdString();
    // Every PDF file starts with this marker. The draft is not stored, so there are no recorded
    // bytes to compare it with.
    EXPECT_TRUE(fileBytes(host.openedDocuments[0]).startsWith("%PDF-"));
    const int row = rowOf(window.AwaitingTable, calibrationId);
    EXPECT_EQ(window.AwaitingTable->item(row, 5)->text(), QString());
    EXPECT_EQ(window.CertificatesTable->rowCount(), 0);

    dialog.ApproveButton->click();
    ASSERT_TRUE(host.messages.isEmpty()) << host.messages.join('\n').toStdString();
    EXPECT_FALSE(dialog.isVisible());
    // The row is looked up again instead of using the earlier number, as the table may have been
    // filled anew after the approval.
    EXPECT_EQ(window.AwaitingTable->item(rowOf(window.AwaitingTable, calibrationId), 5)->text(),
              EventRecorder::userName());
    QFile::remove(host.openedDocuments[0]);

    CalibrationOutcome invented = outcome;
    // Only the overall verdict is changed. The points still say that 5 of 5 do not conform, so a
    // conforming verdict contradicts them. The copy has its own evaluation, and the outcome above
    // is unchanged.
    invented.asFound->conforms = true;
    const QString inventedId = closedCalibration(QStringLiteral("ada"), invented);
    // This calibration was recorded past the window, which was already open, so the window has to
    // read the records again before the row can be selected.
    window.refresh();
    window.AwaitingTable->selectRow(rowOf(window.AwaitingTable, inventedId));
    window.ApproveButton->click();
    ASSERT_EQ(host.messages.size(), 1);
    EXPECT_TRUE(host.messages[0].startsWith(
        QStringLiteral("The recorded evaluation of calibration %1 does not follow from its points: ").arg(inventedId)))
        << host.messages[0].toStdString();
    // Accepts both a dialog that no longer exists and one that exists but is hidden; what matters
    // is that none is shown.
    EXPECT_TRUE(!form().ApprovalDialog || !form().ApprovalDialog->isVisible());
    EXPECT_EQ(window.AwaitingTable->item(rowOf(window.AwaitingTable, inventedId), 5)->text(), QString());
}

// Revise... asks again with the customer's details filled in; the revision replaces the certificate, which stays
// listed and is not revised again.
TEST_F(CertificatesWindowTest, ARevisionReplacesTheCertificateWhichIsNotRevisedAgain) {
    const QString calibrationId = closedCalibration(QStringLiteral("ada"));
    writeLab();
    CertificatesWindow &window = openCertificates();
    ASSERT_EQ(issueFirst(window, calibrationId), 0);
    const QString first = window.CertificatesTable->item(0, 0)->text();

    // Acts on the certificate row that issueFirst() left selected.
    window.ReviseButton->click();
    ASSERT_TRUE(form().IssueDialog);
    // Issuing and revising use the same dialog pointer of the form, so it is fetched again after
    // the click instead of being kept from the first issue.
    CertificateRequestDialog &revision = *form().IssueDialog;
    EXPECT_EQ(revision.CustomerNameEdit->text(), QStringLiteral("Customer Ltd"));
    EXPECT_EQ(revision.CustomerAddressEdit->toPlainText(), QStringLiteral("Harbour Road 2\nPort"));
    revision.ReasonEdit->setText(QStringLiteral("The customer's name was misspelt."));
    revision.CustomerNameEdit->setText(QStringLiteral("Customer Limited"));
    revision.IssueButton->click();
    ASSERT_TRUE(host.messages.isEmpty()) << host.messages.join('\n').toStdString();

    ASSERT_EQ(window.CertificatesTable->rowCount(), 2);
    // The order of the two rows is left open. The old certificate is found by its number, and 1 -
    // old is the other row: with the old one in row 1, the revision is in row 0.
    const int old = window.CertificatesTable->item(0, 0)->text() == first ? 0 : 1;
    const QString second = window.CertificatesTable->item(1 - old, 0)->text();
    EXPECT_EQ(window.CertificatesTable->item(1 - old, 1)->text(), QStringLiteral("1"));
    EXPECT_EQ(window.CertificatesTable->item(1 - old, 3)->text(), QStringLiteral("Customer Limited"));
    // Column 7 of the replaced certificate names the one that replaces it.
    EXPECT_EQ(window.CertificatesTable->item(old, 7)->text(), second);
    window.CertificatesTable->selectRow(old);
    EXPECT_FALSE(window.ReviseButton->isEnabled());
    window.CertificatesTable->selectRow(1 - old);
    EXPECT_TRUE(window.ReviseButton->isEnabled());
    for (const QString &opened : host.openedDocuments) {
        QFile::remove(opened);
    }
}

// The calibration's results page offers the certificate once the calibration is closed and recorded, and issues it
// into the records it was recorded in.
TEST_F(CertificatesWindowTest, TheResultsPageIssuesTheCertificateOfTheCalibrationRecorded) {
    const QString calibrationId = closedCalibration(QStringLiteral("ada"));
    writeLab();
    selectPort(kRealGaugePort);
    read();
    form().CalibrationCalibrate->trigger();
    ASSERT_NE(form().Calibration, nullptr);
    CalibrationWindow &dialog = *form().Calibration;
    // Without a calibration id nothing was recorded, so there is nothing to issue a certificate
    // for. The second call passes the id and must enable the button, although its outcome is just
    // as empty: the id decides, not the results.
    dialog.finishRun(CalibrationOutcome{}, QStringLiteral("Stopped."));
    EXPECT_FALSE(dialog.IssueCertificateButton->isEnabled());
    dialog.finishRun(CalibrationOutcome{}, QStringLiteral("Recorded."), calibrationId);
    ASSERT_TRUE(dialog.IssueCertificateButton->isEnabled());

    dialog.IssueCertificateButton->click();
    ASSERT_TRUE(form().IssueDialog);
    // The request belongs to the calibration window here; the certificates window is not opened in
    // this test.
    EXPECT_EQ(form().IssueDialog->parent(), &dialog);
    EXPECT_TRUE(form().IssueDialog->WhatLabel->text().contains(calibrationId));
    form().IssueDialog->CustomerNameEdit->setText(QStringLiteral("Customer Ltd"));
    form().IssueDialog->IssueButton->click();
    ASSERT_TRUE(host.messages.isEmpty()) << host.messages.join('\n').toStdString();
    ASSERT_EQ(host.openedDocuments.size(), 1);
    CertificateRecords records(location());
    QString problem;
    // Looked up by calibration and not by number, since this page has no certificate table to read
    // the number from.
    const std::optional<IssuedCertificate> issued = records.currentCertificate(calibrationId, problem);
    ASSERT_TRUE(issued) << problem.toStdString();
    EXPECT_EQ(fileBytes(host.openedDocuments[0]), issued->pdf);
    QFile::remove(host.openedDocuments[0]);
}

// The history colours a gauge by its due date from its interval set there: red once overdue, amber within 30 days.
TEST_F(CertificatesWindowTest, HistoryColoursTheGaugesDueForCalibration) {
    closedCalibration(QStringLiteral("ada"));
    selectPort(kRealGaugePort);
    // Month arithmetic stops at the end of a shorter month: closed on 31 January, the gauge is due
    // on the last day of February.
    const QDate due = QDate::currentDate().addMonths(1);  // closed today, with an interval of a month
    const struct {
        QDate today;
        const char *text;
        int hueLow;  // of the background; -1: none
        int hueHigh;
    } cases[] = {
        {due.addDays(1), " (overdue)", 0, 15},
        {due.addDays(-10), "", 30, 50},
        {due.addDays(-40), "", -1, -1},
    };
    form().GaugeHistory->trigger();
    GaugeHistoryWindow &history = *form().History;
    ASSERT_EQ(history.GaugeList->topLevelItemCount(), 1);
    // The interval is set for the selected gauge, so the selection comes before the value and the
    // button.
    history.GaugeList->setCurrentItem(history.GaugeList->topLevelItem(0));
    history.IntervalBox->setValue(1);
    history.IntervalButton->click();
    EXPECT_TRUE(history.ProblemLabel->isHidden()) << history.ProblemLabel->text().toStdString();
    for (const auto &c : cases) {
        // Replaces the window's idea of today, so the same due date can be seen from three
        // different days. It takes effect with the refresh that follows.
        history.setToday([&c] { return c.today; });
        history.refresh();
        // Fetched again in each round, because a refresh may replace the items of the list.
        const QTreeWidgetItem *gauge = history.GaugeList->topLevelItem(0);
        EXPECT_EQ(gauge->text(5), due.toString(Qt::ISODate) + QLatin1String(c.text));
        const QBrush background = gauge->background(0);
        if (c.hueLow < 0) {
            EXPECT_EQ(background.style(), Qt::NoBrush) << c.today.toString(Qt::ISODate).toStdString();
        } else {
            // The hue of a colour without any, such as black or grey, is -1, so the lower bound
            // also fails for a gauge left uncoloured.
            EXPECT_GE(background.color().hue(), c.hueLow) << c.today.toString(Qt::ISODate).toStdString();
            EXPECT_LE(background.color().hue(), c.hueHigh) << c.today.toString(Qt::ISODate).toStdString();
        }
    }
    EXPECT_EQ(history.IntervalBox->value(), 1);
}

// A gauge that its last guideline calibration left not conforming shows so in red, with no due date, whatever its
// interval; a quick check after it changes nothing.
TEST_F(CertificatesWindowTest, HistoryShowsAGaugeNotConformingInRed) {
    CalibrationRecords records(location());
    QString problem;
    const std::optional<QString> standardId =
        records.addStandard(calibration_samples::standard("R-17", "2099-12-31"), problem);
    ASSERT_TRUE(standardId) << problem.toStdString();
    QDate closed;
    // The guideline calibration comes first and the quick check second, started an hour later, so
    // that the quick check is the gauge's latest record.
    for (const bool quick : {false, true}) {
        CalibrationStart start = calibration_samples::startOf({*standardId});
        start.started = start.started.addSecs(quick ? 3600 : 0);
        if (quick) {
            start.setup.sequence = *quickCheck(3);
        }
        const std::optional<QString> id = records.startCalibration(start, problem);
        ASSERT_TRUE(id) << problem.toStdString();
        // The as-left part stays empty: nothing was adjusted, so the state found is also the state
        // the gauge was left in.
        CalibrationOutcome outcome;
        outcome.asFound = calibration_samples::finishedOutcome().asFound;  // 50 mbar high: not conforming
        // False for the guideline calibration and true for the quick check. If the quick check
        // counted, the gauge would show as conforming and the test would fail.
        outcome.asFound->conforms = quick;
        ASSERT_TRUE(records.closeCalibration(*id, outcome, std::nullopt, problem)) << problem.toStdString();
        if (!quick) {
            // Taken from the guideline calibration only, since the text expected below names its
            // date and not that of the quick check. Converted to local time, as the history shows
            // local dates.
            closed = records.calibration(*id, problem).value().closed.toLocalTime().date();
        }
    }
    selectPort(kRealGaugePort);
    form().GaugeHistory->trigger();
    GaugeHistoryWindow &history = *form().History;
    ASSERT_EQ(history.GaugeList->topLevelItemCount(), 1);
    history.GaugeList->setCurrentItem(history.GaugeList->topLevelItem(0));
    // With a year's interval and today set to the closing date, a conforming gauge would be far
    // from due and uncoloured. The red can therefore only come from the verdict.
    history.IntervalBox->setValue(12);
    history.IntervalButton->click();
    history.setToday([closed] { return closed; });
    history.refresh();
    const QTreeWidgetItem *gauge = history.GaugeList->topLevelItem(0);
    EXPECT_EQ(gauge->text(5), QStringLiteral("not conforming (calibrated %1)").arg(closed.toString(Qt::ISODate)));
    EXPECT_GE(gauge->background(0).color().hue(), 0);
    EXPECT_LE(gauge->background(0).color().hue(), 15);
    // A brush without a pattern paints nothing, whatever its colour, so the hue alone would not
    // prove that the red is shown.
    EXPECT_EQ(gauge->background(0).style(), Qt::SolidPattern);
}

}  // namespace

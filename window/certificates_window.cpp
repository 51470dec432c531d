/*
 * Shows three dialogs for certificates: one that lists calibrations awaiting a certificate and the
 * certificates issued, one that shows a calibration's results for approval, and one that asks for
 * what a certificate needs besides the measurements. None of them approves, issues or exports
 * anything: a button emits a signal, and whoever is connected does the work, closes the dialog or
 * calls refresh. The list window reads its records itself, through an object it makes when
 * showRecords gives it a location, so showRecords has to come before the lists can hold anything.
 * Both lists keep an id in the first cell of each row, and the buttons and signals work from that
 * id rather than from the text shown.
 */
#include "window/certificates_window.h"

#include <QDateEdit>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <map>

#include "calibration/pressure_text.h"
#include "gauge/number_format.h"

namespace {

// Kept on the item in column 0 only, so code that starts from another cell has to go to the first
// cell of its row.
constexpr int kIdRole = Qt::UserRole;
constexpr int kCurrentRole = Qt::UserRole + 1;  // CertificatesTable: not replaced by a revision

// For display only: the result has minutes but no zone, so it must not be read back as a time.
QString localTime(const QDateTime &utc) {
    return utc.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}

QString gaugeText(int deviceType, std::int32_t serialNumber) {
    return QStringLiteral("type %1, serial number %2").arg(deviceType).arg(serialNumber);
}

// A table without rows, to be filled by appendRow. Selecting single whole rows is more than looks:
// selectedId relies on the selected cells belonging to one row. The table has no parent yet; the
// layout it is added to gives it one.
QTableWidget *makeTable(const char *name, const QStringList &headers) {
    auto *table = new QTableWidget(0, static_cast<int>(headers.size()));
    table->setObjectName(QString::fromLatin1(name));
    table->setHorizontalHeaderLabels(headers);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->verticalHeader()->setVisible(false);
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    return table;
}

// Adds a row at the end and returns its first item, so that the caller can attach more data to it.
// `cells` must hold at least one text, since the id is put on the item of column 0.
QTableWidgetItem *appendRow(QTableWidget *table, const QStringList &cells, const QString &id) {
    const int row = table->rowCount();
    table->insertRow(row);
    for (int column = 0; column < cells.size(); ++column) {
        table->setItem(row, column, new QTableWidgetItem(cells[column]));
    }
    table->item(row, 0)->setData(kIdRole, id);
    return table->item(row, 0);
}

// A selected row yields one item per cell, and the first of them is enough to find the row. The
// result is empty when nothing is selected, which the callers take as "no command possible".
QString selectedId(const QTableWidget *table) {
    const QList<QTableWidgetItem *> selected = table->selectedItems();
    return selected.isEmpty() ? QString() : table->item(selected.constFirst()->row(), 0)->data(kIdRole).toString();
}

QPushButton *makeButton(const QString &text, const char *name) {
    auto *button = new QPushButton(text);
    button->setObjectName(QString::fromLatin1(name));
    return button;
}

QHBoxLayout *buttonRow(std::initializer_list<QPushButton *> buttons) {
    auto *row = new QHBoxLayout;
    // The stretch comes first and takes up the spare width, which pushes the buttons to the right
    // edge.
    row->addStretch();
    for (QPushButton *button : buttons) {
        row->addWidget(button);
    }
    return row;
}

QLabel *makeLabel(const char *name) {
    auto *label = new QLabel;
    label->setObjectName(QString::fromLatin1(name));
    label->setWordWrap(true);
    return label;
}

// The phase's points in the table and its verdict, in the words of the certificate.
void showPhase(QTableWidget *table, QLabel *verdict, const QString &name, const PhaseEvaluation &phase) {
    int failing = 0;
    for (const EvaluatedPoint &p : phase.points) {
        // The asterisk refers to the note below the tables in the approval dialog; without that
        // note it would have no explanation.
        const QString mark = p.floorApplied ? QStringLiteral("*") : QString();
        appendRow(table,
                  {formatFixed(p.nominal, 3), signedBarText(p.deviation), barText(p.expanded) + mark,
                   p.conforms ? QStringLiteral("yes") : QStringLiteral("no")},
                  QString());
        // Counted only for the wording. Whether the gauge conforms is taken from the evaluation of
        // the phase, not worked out again from this count.
        failing += p.conforms ? 0 : 1;
    }
    // With 2 of 5 points failing, the text for "As found" reads "As found, the gauge does not
    // conform at 2 of 5 points."
    verdict->setText(phase.conforms ? QStringLiteral("%1, the gauge conforms at every point.").arg(name)
                                    : QStringLiteral("%1, the gauge does not conform at %2 of %3 points.")
                                          .arg(name)
                                          .arg(failing)
                                          .arg(static_cast<int>(phase.points.size())));
}

}  // namespace

// The request passed in is kept whole in base_ and also fills the fields. The same dialog serves a
// first certificate and a revision; whether `replaces` is empty decides the title and whether a
// reason is asked for.
CertificateRequestDialog::CertificateRequestDialog(const CertificateRequest &request, const QString &what,
                                                   QWidget *parent)
    : QDialog(parent), base_(request) {
    setObjectName(QStringLiteral("CertificateRequestDialog"));
    setWindowTitle(request.replaces.isEmpty() ? QStringLiteral("Issue a certificate")
                                              : QStringLiteral("Revise a certificate"));
    // The dialog deletes itself once closed or cancelled, so each request gets a new one and
    // whoever keeps a pointer must expect it to go.
    setAttribute(Qt::WA_DeleteOnClose);
    WhatLabel = new QLabel(QStringLiteral("The certificate of %1.").arg(what));
    WhatLabel->setObjectName(QStringLiteral("WhatLabel"));
    WhatLabel->setWordWrap(true);
    CustomerNameEdit = new QLineEdit(request.customerName);
    CustomerNameEdit->setObjectName(QStringLiteral("CustomerNameEdit"));
    CustomerAddressEdit = new QPlainTextEdit(request.customerAddress);
    CustomerAddressEdit->setObjectName(QStringLiteral("CustomerAddressEdit"));
    // Tab would otherwise be typed into the address instead of moving on to the next field.
    CustomerAddressEdit->setTabChangesFocus(true);
    CustomerAddressEdit->setFixedHeight(CustomerAddressEdit->fontMetrics().lineSpacing() * 5);
    ConditionEdit = new QLineEdit(request.condition);
    ConditionEdit->setObjectName(QStringLiteral("ConditionEdit"));
    ConditionEdit->setPlaceholderText(QStringLiteral("empty: not stated"));
    // A date field always holds some date, so the caller should pass a valid one; an invalid date
    // would not show as missing but as a date nobody chose.
    ReceivedEdit = new QDateEdit(request.received);
    ReceivedEdit->setObjectName(QStringLiteral("ReceivedEdit"));
    ReceivedEdit->setCalendarPopup(true);
    ReceivedEdit->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    ReasonEdit = new QLineEdit(request.reason);
    ReasonEdit->setObjectName(QStringLiteral("ReasonEdit"));
    IssueButton = makeButton(QStringLiteral("Issue"), "IssueButton");
    IssueButton->setDefault(true);
    CancelButton = makeButton(QStringLiteral("Cancel"), "CancelButton");

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("Customer:"), CustomerNameEdit);
    form->addRow(QStringLiteral("Customer's address:"), CustomerAddressEdit);
    form->addRow(QStringLiteral("Condition as received:"), ConditionEdit);
    form->addRow(QStringLiteral("Date of receipt:"), ReceivedEdit);
    if (!request.replaces.isEmpty()) {
        form->addRow(QStringLiteral("Reason for the revision:"), ReasonEdit);
    } else {
        ReasonEdit->hide();
    }
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(WhatLabel);
    layout->addLayout(form);
    layout->addLayout(buttonRow({IssueButton, CancelButton}));

    // Inside the constructor the plain name `request` means the parameter, so `this->` is needed
    // to reach the method, which reads the fields as they are at the click. The dialog does not
    // close here: it stays open until the receiver has issued the certificate, or for another try.
    connect(IssueButton, &QPushButton::clicked, this, [this] { emit issueRequested(this->request()); });
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
}

// Starts from the request the dialog was opened with, so what has no field here, such as the
// calibration's id and the certificate replaced, passes through unchanged.
CertificateRequest CertificateRequestDialog::request() const {
    CertificateRequest request = base_;
    request.customerName = CustomerNameEdit->text().trimmed();
    request.customerAddress = CustomerAddressEdit->toPlainText().trimmed();
    request.condition = ConditionEdit->text().trimmed();
    request.received = ReceivedEdit->date();
    // A first certificate never carries a reason, even if the request that opened the dialog held
    // one.
    request.reason = request.replaces.isEmpty() ? QString() : ReasonEdit->text().trimmed();
    return request;
}

// Shows the evaluated points of both phases before anyone approves. The results are only read
// while the dialog is built, so it keeps no reference to them. A phase that was not measured as
// left has its heading, table and verdict hidden.
CertificateApprovalDialog::CertificateApprovalDialog(const QString &what, const CalibrationResults &results,
                                                     QWidget *parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("CertificateApprovalDialog"));
    setWindowTitle(QStringLiteral("Approve a certificate"));
    setAttribute(Qt::WA_DeleteOnClose);
    WhatLabel = makeLabel("WhatLabel");
    WhatLabel->setText(
        QStringLiteral("The results of %1, computed from its recorded points. Approve records that you approve its "
                       "certificate.")
            .arg(what));
    const QStringList headers{QStringLiteral("Nominal (bar)"), QStringLiteral("Deviation (bar)"),
                              QStringLiteral("U (bar)"), QStringLiteral("Conforms")};
    AsFoundTable = makeTable("AsFoundTable", headers);
    AsFoundVerdictLabel = makeLabel("AsFoundVerdictLabel");
    AsLeftTable = makeTable("AsLeftTable", headers);
    AsLeftVerdictLabel = makeLabel("AsLeftVerdictLabel");
    // The as-found phase is there in every result; the as-left phase is optional, and reading it
    // without the test below would be an error when it is missing.
    showPhase(AsFoundTable, AsFoundVerdictLabel, QStringLiteral("As found"), results.asFound);
    if (results.asLeft) {
        showPhase(AsLeftTable, AsLeftVerdictLabel, QStringLiteral("As left"), *results.asLeft);
    }
    auto *floorNote = new QLabel(QStringLiteral("* U: the least the sequence may state (DKD-R 6-1)"));
    // True when at least one point of the phase carries the asterisk. The note is meant for either
    // phase, and the as-left one is looked at only if it exists.
    const auto floored = [](const PhaseEvaluation &phase) {
        return std::any_of(phase.points.begin(), phase.points.end(),
                           [](const EvaluatedPoint &p) { return p.floorApplied; });
    };
    floorNote->setVisible(floored(results.asFound) || (results.asLeft && floored(*results.asLeft)));
    DraftButton = makeButton(QStringLiteral("Open draft"), "DraftButton");
    DraftButton->setToolTip(
        QStringLiteral("Opens the certificate as it would be issued, marked \"Draft\": nothing "
                       "is recorded"));
    ApproveButton = makeButton(QStringLiteral("Approve"), "ApproveButton");
    CancelButton = makeButton(QStringLiteral("Cancel"), "CancelButton");
    // Approving leaves a record, so Enter must not trigger it by accident: Cancel is the default
    // button, and Approve has to be chosen on purpose.
    CancelButton->setDefault(true);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(WhatLabel);
    layout->addWidget(new QLabel(QStringLiteral("As found:")));
    layout->addWidget(AsFoundTable, 1);
    layout->addWidget(AsFoundVerdictLabel);
    auto *asLeft = new QLabel(QStringLiteral("As left:"));
    layout->addWidget(asLeft);
    layout->addWidget(AsLeftTable, 1);
    layout->addWidget(AsLeftVerdictLabel);
    // The casts give the list a single element type; a label and a table have no common type that
    // could be deduced from them.
    for (QWidget *widget : {static_cast<QWidget *>(asLeft), static_cast<QWidget *>(AsLeftTable),
                            static_cast<QWidget *>(AsLeftVerdictLabel)}) {
        widget->setVisible(results.asLeft.has_value());
    }
    layout->addWidget(floorNote);
    layout->addLayout(buttonRow({DraftButton, ApproveButton, CancelButton}));
    // Less height is needed when only one of the two tables is shown.
    resize(560, results.asLeft ? 560 : 380);

    // Opening a draft or approving leaves the dialog open; closing it after a recorded approval is
    // up to the receiver. Cancel alone ends it from here.
    connect(DraftButton, &QPushButton::clicked, this, [this] { emit draftRequested(); });
    connect(ApproveButton, &QPushButton::clicked, this, [this] { emit approveRequested(); });
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
}

// Builds the window with empty lists. It has no records until showRecords is called, and the
// handlers connected here have to cope with that, since the search field can already be typed in.
CertificatesWindow::CertificatesWindow(QWidget *parent) : QDialog(parent) {
    setObjectName(QStringLiteral("CertificatesWindow"));
    setWindowTitle(QStringLiteral("Certificates"));

    AwaitingTable = makeTable(
        "AwaitingTable", {QStringLiteral("Calibration"), QStringLiteral("Gauge"), QStringLiteral("Closed"),
                          QStringLiteral("Calibrated by"), QStringLiteral("Conforms"), QStringLiteral("Approved by")});
    ApproveButton = makeButton(QStringLiteral("Approve"), "ApproveButton");
    ApproveButton->setToolTip(
        QStringLiteral("Shows the results of this calibration, then records that you approve its certificate"));
    IssueButton = makeButton(QStringLiteral("Issue..."), "IssueButton");
    SearchEdit = new QLineEdit;
    SearchEdit->setObjectName(QStringLiteral("SearchEdit"));
    SearchEdit->setPlaceholderText(QStringLiteral("Search: number, serial number or customer"));
    SearchEdit->setClearButtonEnabled(true);
    CertificatesTable = makeTable("CertificatesTable",
                                  {QStringLiteral("Number"), QStringLiteral("Revision"), QStringLiteral("Gauge"),
                                   QStringLiteral("Customer"), QStringLiteral("Issued"), QStringLiteral("Issued by"),
                                   QStringLiteral("Approved by"), QStringLiteral("Replaced by")});
    OpenButton = makeButton(QStringLiteral("Open"), "OpenButton");
    ExportPdfButton = makeButton(QStringLiteral("Export PDF..."), "ExportPdfButton");
    ExportDccButton = makeButton(QStringLiteral("Export DCC..."), "ExportDccButton");
    ReviseButton = makeButton(QStringLiteral("Revise..."), "ReviseButton");
    ReviseButton->setToolTip(QStringLiteral("Issues a revision with a number of its own; this certificate stays"));
    MessageLabel = new QLabel;
    MessageLabel->setObjectName(QStringLiteral("MessageLabel"));
    MessageLabel->setWordWrap(true);
    MessageLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Awaiting a certificate:")));
    layout->addWidget(AwaitingTable, 1);
    layout->addLayout(buttonRow({ApproveButton, IssueButton}));
    layout->addWidget(new QLabel(QStringLiteral("Issued certificates:")));
    layout->addWidget(SearchEdit);
    layout->addWidget(CertificatesTable, 2);
    layout->addLayout(buttonRow({OpenButton, ExportPdfButton, ExportDccButton, ReviseButton}));
    layout->addWidget(MessageLabel);
    resize(820, 560);

    connect(AwaitingTable, &QTableWidget::itemSelectionChanged, this, [this] { updateButtons(); });
    connect(CertificatesTable, &QTableWidget::itemSelectionChanged, this, [this] { updateButtons(); });
    // The list is read from the records again at each change of the search text, not filtered from
    // the rows shown, so clearing the field brings the full list back.
    connect(SearchEdit, &QLineEdit::textChanged, this, [this] { listCertificates(); });
    // Connects a button to one of the window's signals, passed as a pointer to member, and sends
    // the selected id with it. The inner function copies `this` and `signal`, because this helper
    // is gone when the constructor ends. The test for an empty id keeps a click without a
    // selection from sending a command for nothing.
    const auto forCalibration = [this](QPushButton *button, void (CertificatesWindow::*signal)(const QString &)) {
        connect(button, &QPushButton::clicked, this, [this, signal] {
            if (const QString id = selectedCalibration(); !id.isEmpty()) {
                emit(this->*signal)(id);
            }
        });
    };
    const auto forCertificate = [this](QPushButton *button, void (CertificatesWindow::*signal)(const QString &)) {
        connect(button, &QPushButton::clicked, this, [this, signal] {
            if (const QString id = selectedCertificate(); !id.isEmpty()) {
                emit(this->*signal)(id);
            }
        });
    };
    forCalibration(ApproveButton, &CertificatesWindow::approveRequested);
    forCalibration(IssueButton, &CertificatesWindow::issueRequested);
    forCertificate(OpenButton, &CertificatesWindow::openRequested);
    forCertificate(ExportPdfButton, &CertificatesWindow::exportPdfRequested);
    forCertificate(ExportDccButton, &CertificatesWindow::exportDccRequested);
    forCertificate(ReviseButton, &CertificatesWindow::reviseRequested);
    // Nothing is selected yet, so this disables the buttons; otherwise they would be enabled until
    // the first change of selection.
    updateButtons();
}

// Points the window at other records, or at none, with the reason to show in that case. It may be
// called again at any time; the lists are read anew even if the location is the same.
void CertificatesWindow::showRecords(const std::optional<RecordsLocation> &location, const QString &whyNone) {
    // The records object and the location are set together, so that one is present exactly when
    // the other is. The listing methods test only the location and then use the object without a
    // test of its own.
    records_ = location ? std::make_unique<CertificateRecords>(*location) : nullptr;
    location_ = location;
    whyNone_ = whyNone;
    refresh();
}

// Reads both lists again, for use after an approval or an issue. The selection among the awaiting
// calibrations is lost, since its rows are removed first, while listCertificates restores its own.
void CertificatesWindow::refresh() {
    // Cleared before the lists are read, because each of them may write a problem here.
    MessageLabel->clear();
    AwaitingTable->setRowCount(0);
    if (!location_) {
        CertificatesTable->setRowCount(0);
        MessageLabel->setText(QStringLiteral("No gauge records are kept: %1").arg(whyNone_));
        updateButtons();
        return;
    }
    listAwaiting();
    listCertificates();
}

// Appends to the table without emptying it: refresh has done that. Calling this on its own would
// list each calibration twice. It also needs a location, which refresh has checked.
void CertificatesWindow::listAwaiting() {
    QString problem;
    const std::vector<AwaitingCertificate> awaiting =
        records_->available(problem) ? records_->awaiting(problem) : std::vector<AwaitingCertificate>{};
    // The message depends on the problem text, not on the list being empty: having no calibration
    // that awaits a certificate is an ordinary state and shows no message.
    if (!problem.isEmpty()) {
        MessageLabel->setText(problem);
    }
    for (const AwaitingCertificate &a : awaiting) {
        appendRow(AwaitingTable,
                  {a.calibrationId, gaugeText(a.deviceType, a.serialNumber), localTime(a.closed), a.calibratedBy,
                   a.conforms ? QStringLiteral("yes") : QStringLiteral("no"), a.approvedBy},
                  a.calibrationId);
    }
    updateButtons();
}

// Runs from refresh and at each change of the search text. It empties and fills the table, then
// selects the same certificate as before if the search still finds it; otherwise nothing is
// selected.
void CertificatesWindow::listCertificates() {
    // Has to be read before the rows are removed, as the selection goes with them.
    const QString selected = selectedCertificate();
    CertificatesTable->setRowCount(0);
    // Typing in the search field gets here without going through refresh, so the case without
    // records needs its own way out before records_ is used.
    if (!location_) {
        updateButtons();
        return;
    }
    QString problem;
    const std::vector<IssuedCertificate> certificates =
        records_->available(problem) ? records_->certificates(SearchEdit->text().trimmed(), problem)
                                     : std::vector<IssuedCertificate>{};
    if (!problem.isEmpty()) {
        MessageLabel->setText(problem);
    }
    std::map<QString, QString> numbers;  // id -> number, for "Replaced by"
    // A first pass over the whole list, because a certificate may come before or after the one
    // that replaces it.
    for (const IssuedCertificate &c : certificates) {
        numbers[c.id] = c.number;
    }
    for (const IssuedCertificate &c : certificates) {
        const auto replacement = numbers.find(c.replacedBy);
        // The map knows only the certificates listed now. If number 12 was replaced by number 15,
        // the cell shows 15 while both are listed; when the search leaves 15 out, it falls back to
        // the id of 15, so the row still shows that it was replaced.
        const QString replacedBy = c.replacedBy.isEmpty()         ? QString()
                                   : replacement != numbers.end() ? replacement->second
                                                                  : c.replacedBy;
        QTableWidgetItem *first =
            appendRow(CertificatesTable,
                      {c.number, QString::number(c.revision), gaugeText(c.deviceType, c.serialNumber),
                       c.request.customerName, localTime(c.issued), c.issuedBy, c.approvedBy, replacedBy},
                      c.id);
        // Set before the row is selected: selecting it calls updateButtons, which reads this mark
        // to decide about Revise.
        first->setData(kCurrentRole, c.replacedBy.isEmpty());
        if (c.id == selected) {
            CertificatesTable->selectRow(first->row());
        }
    }
    updateButtons();
}

QString CertificatesWindow::selectedCalibration() const {
    return selectedId(AwaitingTable);
}

QString CertificatesWindow::selectedCertificate() const {
    return selectedId(CertificatesTable);
}

// Brings the buttons in line with the two selections, which are independent: a calibration and a
// certificate can be selected at the same time. It runs after each change of a selection and at
// the end of each listing.
void CertificatesWindow::updateButtons() {
    const bool calibration = !selectedCalibration().isEmpty();
    ApproveButton->setEnabled(calibration);
    IssueButton->setEnabled(calibration);
    const QList<QTableWidgetItem *> selected = CertificatesTable->selectedItems();
    // The mark that tells a current certificate from a replaced one is on the first cell, so the
    // item itself is needed here and not just the id.
    const QTableWidgetItem *first =
        selected.isEmpty() ? nullptr : CertificatesTable->item(selected.constFirst()->row(), 0);
    // These three stay enabled for a replaced certificate as well, which can still be opened and
    // exported.
    for (QPushButton *button : {OpenButton, ExportPdfButton, ExportDccButton}) {
        button->setEnabled(first != nullptr);
    }
    // A replaced certificate is not revised again: its revision is, if need be.
    ReviseButton->setEnabled(first != nullptr && first->data(kCurrentRole).toBool());
}

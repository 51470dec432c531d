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
#include <map>

namespace {

constexpr int kIdRole = Qt::UserRole;
constexpr int kCurrentRole = Qt::UserRole + 1;  // CertificatesTable: not replaced by a revision

QString localTime(const QDateTime &utc) {
    return utc.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}

QString gaugeText(int deviceType, std::int32_t serialNumber) {
    return QStringLiteral("type %1, serial number %2").arg(deviceType).arg(serialNumber);
}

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

QTableWidgetItem *appendRow(QTableWidget *table, const QStringList &cells, const QString &id) {
    const int row = table->rowCount();
    table->insertRow(row);
    for (int column = 0; column < cells.size(); ++column) {
        table->setItem(row, column, new QTableWidgetItem(cells[column]));
    }
    table->item(row, 0)->setData(kIdRole, id);
    return table->item(row, 0);
}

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
    row->addStretch();
    for (QPushButton *button : buttons) {
        row->addWidget(button);
    }
    return row;
}

}  // namespace

CertificateRequestDialog::CertificateRequestDialog(const CertificateRequest &request, const QString &what,
                                                   QWidget *parent)
    : QDialog(parent), base_(request) {
    setObjectName(QStringLiteral("CertificateRequestDialog"));
    setWindowTitle(request.replaces.isEmpty() ? QStringLiteral("Issue a certificate")
                                              : QStringLiteral("Revise a certificate"));
    setAttribute(Qt::WA_DeleteOnClose);
    WhatLabel = new QLabel(QStringLiteral("The certificate of %1.").arg(what));
    WhatLabel->setObjectName(QStringLiteral("WhatLabel"));
    WhatLabel->setWordWrap(true);
    CustomerNameEdit = new QLineEdit(request.customerName);
    CustomerNameEdit->setObjectName(QStringLiteral("CustomerNameEdit"));
    CustomerAddressEdit = new QPlainTextEdit(request.customerAddress);
    CustomerAddressEdit->setObjectName(QStringLiteral("CustomerAddressEdit"));
    CustomerAddressEdit->setTabChangesFocus(true);
    CustomerAddressEdit->setFixedHeight(CustomerAddressEdit->fontMetrics().lineSpacing() * 5);
    ConditionEdit = new QLineEdit(request.condition);
    ConditionEdit->setObjectName(QStringLiteral("ConditionEdit"));
    ConditionEdit->setPlaceholderText(QStringLiteral("empty: not stated"));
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

    connect(IssueButton, &QPushButton::clicked, this, [this] { emit issueRequested(this->request()); });
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
}

CertificateRequest CertificateRequestDialog::request() const {
    CertificateRequest request = base_;
    request.customerName = CustomerNameEdit->text().trimmed();
    request.customerAddress = CustomerAddressEdit->toPlainText().trimmed();
    request.condition = ConditionEdit->text().trimmed();
    request.received = ReceivedEdit->date();
    request.reason = request.replaces.isEmpty() ? QString() : ReasonEdit->text().trimmed();
    return request;
}

CertificatesWindow::CertificatesWindow(QWidget *parent) : QDialog(parent) {
    setObjectName(QStringLiteral("CertificatesWindow"));
    setWindowTitle(QStringLiteral("Certificates"));

    AwaitingTable = makeTable(
        "AwaitingTable", {QStringLiteral("Calibration"), QStringLiteral("Gauge"), QStringLiteral("Closed"),
                          QStringLiteral("Calibrated by"), QStringLiteral("Conforms"), QStringLiteral("Approved by")});
    ApproveButton = makeButton(QStringLiteral("Approve"), "ApproveButton");
    ApproveButton->setToolTip(QStringLiteral("Records that you approve the certificate of this calibration"));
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
    connect(SearchEdit, &QLineEdit::textChanged, this, [this] { listCertificates(); });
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
    updateButtons();
}

void CertificatesWindow::showRecords(const std::optional<RecordsLocation> &location, const QString &whyNone) {
    records_ = location ? std::make_unique<CertificateRecords>(*location) : nullptr;
    location_ = location;
    whyNone_ = whyNone;
    refresh();
}

void CertificatesWindow::refresh() {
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

void CertificatesWindow::listAwaiting() {
    QString problem;
    const std::vector<AwaitingCertificate> awaiting =
        records_->available(problem) ? records_->awaiting(problem) : std::vector<AwaitingCertificate>{};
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

void CertificatesWindow::listCertificates() {
    const QString selected = selectedCertificate();
    CertificatesTable->setRowCount(0);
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
    for (const IssuedCertificate &c : certificates) {
        numbers[c.id] = c.number;
    }
    for (const IssuedCertificate &c : certificates) {
        const auto replacement = numbers.find(c.replacedBy);
        const QString replacedBy = c.replacedBy.isEmpty()         ? QString()
                                   : replacement != numbers.end() ? replacement->second
                                                                  : c.replacedBy;
        QTableWidgetItem *first =
            appendRow(CertificatesTable,
                      {c.number, QString::number(c.revision), gaugeText(c.deviceType, c.serialNumber),
                       c.request.customerName, localTime(c.issued), c.issuedBy, c.approvedBy, replacedBy},
                      c.id);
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

void CertificatesWindow::updateButtons() {
    const bool calibration = !selectedCalibration().isEmpty();
    ApproveButton->setEnabled(calibration);
    IssueButton->setEnabled(calibration);
    const QList<QTableWidgetItem *> selected = CertificatesTable->selectedItems();
    const QTableWidgetItem *first =
        selected.isEmpty() ? nullptr : CertificatesTable->item(selected.constFirst()->row(), 0);
    for (QPushButton *button : {OpenButton, ExportPdfButton, ExportDccButton}) {
        button->setEnabled(first != nullptr);
    }
    // A replaced certificate is not revised again: its revision is, if need be.
    ReviseButton->setEnabled(first != nullptr && first->data(kCurrentRole).toBool());
}

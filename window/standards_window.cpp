#include "window/standards_window.h"

#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>

#include "records/calibration_records.h"

namespace {

constexpr double kLargestPressure = 10000.0;           // bar: beyond any gauge of the family
const QString kNoDeviceType = QStringLiteral("none");  // another instrument than a gauge of this family

QDoubleSpinBox *makeNumberBox(const char *name, int decimals, double low, double high, const QString &suffix) {
    auto *box = new QDoubleSpinBox;
    box->setObjectName(QString::fromLatin1(name));
    box->setDecimals(decimals);
    box->setRange(low, high);
    box->setSuffix(suffix);
    return box;
}

QLineEdit *makeEdit(const char *name) {
    auto *edit = new QLineEdit;
    edit->setObjectName(QString::fromLatin1(name));
    return edit;
}

}  // namespace

StandardsWindow::StandardsWindow(QWidget *parent) : QDialog(parent) {
    setObjectName(QStringLiteral("StandardsWindow"));
    setWindowTitle(QStringLiteral("Reference standards"));

    StandardsTable = new QTableWidget(0, 6);
    StandardsTable->setObjectName(QStringLiteral("StandardsTable"));
    StandardsTable->setHorizontalHeaderLabels({QStringLiteral("Standard"), QStringLiteral("Range (bar)"),
                                               QStringLiteral("U (bar)"), QStringLiteral("Certificate"),
                                               QStringLiteral("Due"), QStringLiteral("Device type")});
    StandardsTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    StandardsTable->verticalHeader()->setVisible(false);
    StandardsTable->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);

    MakerEdit = makeEdit("MakerEdit");
    ModelEdit = makeEdit("ModelEdit");
    SerialEdit = makeEdit("SerialEdit");
    RangeMinBox = makeNumberBox("RangeMinBox", 4, -kLargestPressure, kLargestPressure, QStringLiteral(" bar"));
    RangeMaxBox = makeNumberBox("RangeMaxBox", 4, -kLargestPressure, kLargestPressure, QStringLiteral(" bar"));
    UncertaintyBox = makeNumberBox("UncertaintyBox", 6, 0.0, kLargestPressure, QStringLiteral(" bar"));
    CoverageBox = makeNumberBox("CoverageBox", 2, 0.0, 10.0, QString());
    CoverageBox->setValue(2.0);
    CertificateEdit = makeEdit("CertificateEdit");
    DueDateEdit = new QDateEdit(QDate::currentDate().addYears(1));
    DueDateEdit->setObjectName(QStringLiteral("DueDateEdit"));
    DueDateEdit->setCalendarPopup(true);
    DueDateEdit->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    DeviceTypeBox = new QSpinBox;
    DeviceTypeBox->setObjectName(QStringLiteral("DeviceTypeBox"));
    DeviceTypeBox->setRange(0, 12);
    DeviceTypeBox->setSpecialValueText(kNoDeviceType);
    DeviceTypeBox->setToolTip(
        QStringLiteral("A reference gauge of this family, read on the reference port: its device type, with the "
                       "gauge's serial number. None for another instrument, whose values are typed."));
    AddButton = new QPushButton(QStringLiteral("Add"));
    AddButton->setObjectName(QStringLiteral("AddButton"));
    MessageLabel = new QLabel;
    MessageLabel->setObjectName(QStringLiteral("MessageLabel"));
    MessageLabel->setWordWrap(true);

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("Maker:"), MakerEdit);
    form->addRow(QStringLiteral("Model:"), ModelEdit);
    form->addRow(QStringLiteral("Serial number:"), SerialEdit);
    auto *range = new QHBoxLayout;
    range->addWidget(RangeMinBox);
    range->addWidget(new QLabel(QStringLiteral("to")));
    range->addWidget(RangeMaxBox);
    form->addRow(QStringLiteral("Range:"), range);
    auto *uncertainty = new QHBoxLayout;
    uncertainty->addWidget(UncertaintyBox);
    uncertainty->addWidget(new QLabel(QStringLiteral("k =")));
    uncertainty->addWidget(CoverageBox);
    form->addRow(QStringLiteral("Expanded uncertainty U:"), uncertainty);
    form->addRow(QStringLiteral("Certificate number:"), CertificateEdit);
    form->addRow(QStringLiteral("Due for calibration:"), DueDateEdit);
    form->addRow(QStringLiteral("Device type:"), DeviceTypeBox);
    form->addRow(QString(), AddButton);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(StandardsTable, 1);
    layout->addWidget(new QLabel(QStringLiteral("A new standard, or a new certificate of one listed:")));
    layout->addLayout(form);
    layout->addWidget(MessageLabel);
    resize(720, 480);

    connect(AddButton, &QPushButton::clicked, this, [this] { addStandard(); });
}

void StandardsWindow::showRecords(const std::optional<RecordsLocation> &location, const QString &whyNone) {
    location_ = location;
    AddButton->setEnabled(location.has_value());
    MessageLabel->setText(location ? QString() : QStringLiteral("No gauge records are kept: %1").arg(whyNone));
    listStandards();
}

void StandardsWindow::listStandards() {
    StandardsTable->setRowCount(0);
    if (!location_) {
        return;
    }
    CalibrationRecords records(*location_);
    QString problem;
    const std::vector<ListedStandard> standards =
        records.available(problem) ? records.standards(QDate::currentDate(), problem) : std::vector<ListedStandard>{};
    if (!problem.isEmpty()) {
        MessageLabel->setText(problem);
        return;
    }
    for (const ListedStandard &listed : standards) {
        const ReferenceStandard &s = listed.standard;
        const int row = StandardsTable->rowCount();
        StandardsTable->insertRow(row);
        const QStringList cells{
            referenceStandardName(s),
            QStringLiteral("%1 to %2").arg(QString::number(s.rangeMin), QString::number(s.rangeMax)),
            QStringLiteral("%1 (k = %2)").arg(QString::number(s.expandedUncertainty), QString::number(s.k)),
            s.certificateNumber,
            s.dueDate.toString(Qt::ISODate) + (listed.pastDue ? QStringLiteral(" (past due)") : QString()),
            s.deviceType ? QString::number(*s.deviceType) : kNoDeviceType};
        for (int column = 0; column < cells.size(); ++column) {
            auto *item = new QTableWidgetItem(cells[column]);
            item->setData(Qt::UserRole, s.id);
            if (listed.pastDue) {
                item->setForeground(Qt::red);
            }
            StandardsTable->setItem(row, column, item);
        }
    }
}

void StandardsWindow::addStandard() {
    if (!location_) {
        return;
    }
    ReferenceStandard standard;
    standard.maker = MakerEdit->text().trimmed();
    standard.model = ModelEdit->text().trimmed();
    standard.serialNumber = SerialEdit->text().trimmed();
    standard.rangeMin = RangeMinBox->value();
    standard.rangeMax = RangeMaxBox->value();
    standard.expandedUncertainty = UncertaintyBox->value();
    standard.k = CoverageBox->value();
    standard.certificateNumber = CertificateEdit->text().trimmed();
    standard.dueDate = DueDateEdit->date();
    if (DeviceTypeBox->value() > 0) {
        standard.deviceType = DeviceTypeBox->value();
    }
    CalibrationRecords records(*location_);
    QString problem;
    const std::optional<QString> id =
        records.available(problem) ? records.addStandard(standard, problem) : std::nullopt;
    if (!id) {
        MessageLabel->setText(problem);
        return;
    }
    MessageLabel->setText(QStringLiteral("Recorded: %1, certificate %2.")
                              .arg(referenceStandardName(standard), standard.certificateNumber));
    listStandards();
}

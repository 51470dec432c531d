#pragma once

#include <QDialog>
#include <optional>

#include "records/records_location.h"

class QDateEdit;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTableWidget;

// Calibration > Reference standards...: the standards in the gauge records, the newest certificate of each (those
// past their due date marked), and a new one or a new certificate added. What the records refuse is said in the
// dialog, and nothing is added.
class StandardsWindow : public QDialog {
    Q_OBJECT

public:
    explicit StandardsWindow(QWidget *parent);

    // The standards of these records; nullopt: none are kept, for the reason given.
    void showRecords(const std::optional<RecordsLocation> &location, const QString &whyNone);

    QTableWidget *StandardsTable = nullptr;
    QLineEdit *MakerEdit = nullptr;
    QLineEdit *ModelEdit = nullptr;
    QLineEdit *SerialEdit = nullptr;
    QDoubleSpinBox *RangeMinBox = nullptr;  // bar
    QDoubleSpinBox *RangeMaxBox = nullptr;
    QDoubleSpinBox *UncertaintyBox = nullptr;  // U, bar
    QDoubleSpinBox *CoverageBox = nullptr;     // k
    QLineEdit *CertificateEdit = nullptr;
    QDateEdit *DueDateEdit = nullptr;
    QSpinBox *DeviceTypeBox = nullptr;  // 1 to 12: a reference gauge of this family; 0 ("none"): another instrument
    QPushButton *AddButton = nullptr;
    QLabel *MessageLabel = nullptr;  // what was added, or why not

private:
    void listStandards();
    void addStandard();

    std::optional<RecordsLocation> location_;
};

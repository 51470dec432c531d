// Calibration > Reference standards...: the standards of the gauge records listed, and one added.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>

#include "tests/support/form_fixture.h"
#include "window/calibration_window.h"
#include "window/standards_window.h"

namespace {

constexpr int kRealGaugePort = 3;

class StandardsWindowTest : public FormFixture {
protected:
    StandardsWindow &openStandards() {
        selectPort(kRealGaugePort);
        auto *action = form().findChild<QAction *>(QStringLiteral("CalibrationStandards"));
        EXPECT_NE(action, nullptr);
        action->trigger();
        EXPECT_NE(form().Standards, nullptr);
        return *form().Standards;
    }

    static void fill(StandardsWindow &dialog, const QString &serial, double rangeMin, double rangeMax,
                     const QDate &due) {
        dialog.MakerEdit->setText(QStringLiteral("Bench"));
        dialog.ModelEdit->setText(QStringLiteral("Dead weight"));
        dialog.SerialEdit->setText(serial);
        dialog.RangeMinBox->setValue(rangeMin);
        dialog.RangeMaxBox->setValue(rangeMax);
        dialog.UncertaintyBox->setValue(0.0005);
        dialog.CoverageBox->setValue(2.0);
        dialog.CertificateEdit->setText(QStringLiteral("C-") + serial);
        dialog.DueDateEdit->setDate(due);
    }
};

// A standard added is listed, one past its due date marked so, and the calibration's setup offers both.
TEST_F(StandardsWindowTest, AddedStandardsAreListedAndOfferedToTheCalibration) {
    StandardsWindow &dialog = openStandards();
    EXPECT_EQ(dialog.StandardsTable->rowCount(), 0);
    const QDate today = QDate::currentDate();
    fill(dialog, QStringLiteral("DW-1"), 0.0, 20.0, today.addYears(1));
    dialog.AddButton->click();
    fill(dialog, QStringLiteral("DW-2"), 0.0, 20.0, today.addDays(-1));
    dialog.AddButton->click();
    EXPECT_EQ(dialog.MessageLabel->text(),
              QStringLiteral("Recorded: Bench Dead weight, serial number DW-2, certificate C-DW-2."));

    ASSERT_EQ(dialog.StandardsTable->rowCount(), 2);
    QStringList dues;
    for (int row = 0; row < 2; ++row) {
        dues << dialog.StandardsTable->item(row, 3)->text() + QLatin1Char(' ') +
                    dialog.StandardsTable->item(row, 4)->text();
    }
    dues.sort();
    EXPECT_EQ(dues, QStringList({QStringLiteral("C-DW-1 ") + today.addYears(1).toString(Qt::ISODate),
                                 QStringLiteral("C-DW-2 ") + today.addDays(-1).toString(Qt::ISODate) +
                                     QStringLiteral(" (past due)")}));

    read();
    form().CalibrationCalibrate->trigger();
    ASSERT_NE(form().Calibration, nullptr);
    const QComboBox *box = form().Calibration->StandardBox;
    for (const char *certificate : {"certificate C-DW-1, due", "certificate C-DW-2, due"}) {
        EXPECT_GE(box->findText(QString::fromLatin1(certificate), Qt::MatchContains), 1) << certificate;
    }
}

// A reference gauge of this family is added with its device type and listed with it; another instrument with none.
// A device type with a serial number that is no gauge's is refused.
TEST_F(StandardsWindowTest, AReferenceGaugeIsAddedWithItsDeviceType) {
    StandardsWindow &dialog = openStandards();
    const QDate due = QDate::currentDate().addYears(1);
    fill(dialog, QStringLiteral("DW-1"), 0.0, 20.0, due);
    dialog.DeviceTypeBox->setValue(4);
    dialog.AddButton->click();
    EXPECT_TRUE(dialog.MessageLabel->text().startsWith(
        QStringLiteral("A reference standard with a device type is a gauge of this family")))
        << dialog.MessageLabel->text().toStdString();
    EXPECT_EQ(dialog.StandardsTable->rowCount(), 0);

    fill(dialog, QStringLiteral("41288"), 0.0, 20.0, due);
    dialog.AddButton->click();
    fill(dialog, QStringLiteral("DW-1"), 0.0, 20.0, due);
    dialog.DeviceTypeBox->setValue(0);
    EXPECT_EQ(dialog.DeviceTypeBox->text(), QStringLiteral("none"));
    dialog.AddButton->click();
    ASSERT_EQ(dialog.StandardsTable->rowCount(), 2);
    QStringList rows;
    for (int row = 0; row < 2; ++row) {
        rows << dialog.StandardsTable->item(row, 0)->text() + QStringLiteral(": ") +
                    dialog.StandardsTable->item(row, 5)->text();
    }
    rows.sort();
    EXPECT_EQ(rows, QStringList({QStringLiteral("Bench Dead weight, serial number 41288: 4"),
                                 QStringLiteral("Bench Dead weight, serial number DW-1: none")}));
}

// What the records refuse is said in the dialog, and nothing is added.
TEST_F(StandardsWindowTest, RefusedStandardShowsWhyAndIsNotListed) {
    StandardsWindow &dialog = openStandards();
    const struct {
        double rangeMin;
        double rangeMax;
        const char *serial;
    } cases[] = {{20.0, 0.0, "DW-1"}, {5.0, 5.0, "DW-1"}};
    for (const auto &c : cases) {
        fill(dialog, QString::fromLatin1(c.serial), c.rangeMin, c.rangeMax, QDate::currentDate().addYears(1));
        dialog.AddButton->click();
        EXPECT_EQ(dialog.MessageLabel->text(),
                  QStringLiteral("A reference standard is recorded with its range (lowest below highest), an expanded "
                                 "uncertainty of 0 or more with its k above 0, and its due date."))
            << c.rangeMin << " to " << c.rangeMax;
        EXPECT_EQ(dialog.StandardsTable->rowCount(), 0);
    }
}

}  // namespace

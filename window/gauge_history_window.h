#pragma once

#include <QDate>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

#include "gauge/gauge_backup.h"
#include "records/certificate_records.h"
#include "records/recorded_event.h"

class GaugeRecords;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QTreeWidget;
class QTreeWidgetItem;

// What a gauge held before or after an event, as a backup that writes it back: the snapshot's exact bytes, and
// its display configuration when the snapshot holds a whole one.
GaugeBackup backupOfSnapshot(const RecordedEvent &event, bool after);

// The differences between two snapshots of a gauge of this device type, as Compare words them where both hold a
// whole display configuration, and as bytes otherwise (and for what the words do not show).
QStringList snapshotDifferences(int deviceType, const GaugeSnapshot &from, const GaugeSnapshot &to);

// Configuration > Gauge history: the gauges the records know (searched by serial number, type or last seen), each
// with its calibration due date (overdue and soon due coloured) and its calibration interval to set, and the
// selected gauge's events by time, each with what the gauge held before and after it. Two of these snapshots
// compare; one is written back to the gauge on the port through the window's restore.
class GaugeHistoryWindow : public QWidget {
    Q_OBJECT

public:
    explicit GaugeHistoryWindow(QWidget *parent);

    // The records shown, of the database `name`; none, with why, when no records are kept.
    void setRecords(GaugeRecords *records, const QString &name, const QString &whyNone);
    // Reads the records again, keeping the gauge selected.
    void refresh();
    // The day the due dates are reckoned from; today unless a test says otherwise.
    void setToday(std::function<QDate()> today) { today_ = std::move(today); }

    QLineEdit *SearchEdit = nullptr;
    QTreeWidget *GaugeList = nullptr;  // the last column: when the gauge is due for calibration
    QLabel *DueLegend = nullptr;
    QSpinBox *IntervalBox = nullptr;  // months; 0: none
    QPushButton *IntervalButton = nullptr;
    QTreeWidget *EventTree = nullptr;  // events, each with its snapshots as children
    QPushButton *CompareButton = nullptr;
    QPushButton *WriteBackButton = nullptr;
    QPlainTextEdit *ComparisonText = nullptr;
    QLabel *ProblemLabel = nullptr;  // why the records cannot be read

signals:
    void writeBackRequested(const GaugeBackup &setup);

private:
    void listGauges();
    // The due date of each gauge listed, its row coloured when it is due soon or overdue.
    void showDueDates();
    void setInterval();
    void showSelectedGauge();
    void updateButtons();
    void compareSelected();
    void writeBackSelected();
    // The selected snapshots, oldest first.
    QList<QTreeWidgetItem *> selectedSnapshots() const;
    const RecordedEvent &eventOf(const QTreeWidgetItem *snapshot) const;
    void showProblem(const QString &problem);

    GaugeRecords *records_ = nullptr;
    std::unique_ptr<CertificateRecords> certificates_;  // of the same database: due dates and intervals
    QString whyNone_;
    std::function<QDate()> today_ = [] { return QDate::currentDate(); };
    std::optional<GaugeHistory> shown_;  // the selected gauge with its events
};

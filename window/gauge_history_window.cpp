/*
 * Shows the recorded gauges in one tree and the selected gauge's events, with the snapshots before
 * and after them, in another; two snapshots can be compared, or one sent out as a backup to write
 * back. A new search text, new records or a stored interval lead to listGauges, which refills the
 * gauge list, adds the due dates and then has showSelectedGauge load the events. Rows carry keys
 * in their item data: a gauge row its id, type, serial number and interval, an event or snapshot
 * row an index into shown_->events. The event tree and shown_ therefore have to be rebuilt
 * together. certificates_ is set and cleared along with records_, and the code tests just records_
 * before using either.
 */
#include "window/gauge_history_window.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <map>
#include <tuple>

#include "configfile/ini_file.h"
#include "gauge/configuration_changes.h"
#include "gauge/device_type_table.h"
#include "gauge/display_memory.h"
#include "records/certificate_records.h"
#include "records/event_recorder.h"
#include "records/gauge_records.h"

namespace {

constexpr int kIdRole = Qt::UserRole;          // GaugeList: the gauge's key
constexpr int kSerialRole = Qt::UserRole + 1;  // GaugeList: its serial number
// The same role numbers as kIdRole and kSerialRole; they do not clash because they are set on the
// items of a different tree.
constexpr int kEventRole = Qt::UserRole;       // EventTree: the event's place in the history
constexpr int kAfterRole = Qt::UserRole + 1;   // EventTree, a snapshot: after the event (else before)

constexpr int kTypeRole = Qt::UserRole + 2;      // GaugeList: its device type
// Set in showDueDates. A row without a due entry has no such data, which reads as 0 and so as no
// interval.
constexpr int kIntervalRole = Qt::UserRole + 3;  // GaugeList: its calibration interval in months, 0 for none
// Counted from 0, so it has to stay the place of "Calibration due" in the header labels.
// listGauges fills columns 0 to 4 and leaves this one empty for showDueDates.
constexpr int kDueColumn = 5;                    // GaugeList: when the gauge is due for calibration
// Used both for the query of the due dates and for the legend's text, so that the colours and
// their explanation agree.
constexpr int kDueSoonDays = 30;
const QString kTimeFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");

QString localTime(const QDateTime &utc) {
    return utc.toLocalTime().toString(kTimeFormat);
}

// "SIKT" from the class and group the records keep and the firmware as "08.12"; the device type when the
// table does not know them.
QString deviceText(const GaugeSummary &g) {
    // Firmware "08.12" gives 8 and 12, read as decimal. A part that is absent or not a number
    // becomes 0, since value() yields an empty string beyond the end and toUInt() returns 0 on
    // failure.
    const QStringList firmware = g.firmware.split(QLatin1Char('.'));
    const std::optional<DeviceKind> kind =
        lookupDeviceType(g.deviceClass, g.deviceGroup, static_cast<std::uint8_t>(firmware.value(0).toUInt()),
                         static_cast<std::uint8_t>(firmware.value(1).toUInt()));
    // The table's label counts only when its device type is the one recorded; otherwise the
    // recorded number is shown, so a lookup that disagrees with the record cannot mislabel the
    // gauge.
    return kind && kind->deviceType == g.deviceType ? kind->label : QStringLiteral("Device type %1").arg(g.deviceType);
}

// Unknown leaves the switch and is told apart below by its interval; the other states return from
// within it. There is no default label, so a new state would also end in the texts for Unknown.
QString dueText(const GaugeDue &due) {
    switch (due.state) {
        case GaugeDue::State::Overdue:
            return due.due.toString(Qt::ISODate) + QStringLiteral(" (overdue)");
        case GaugeDue::State::Due:
        case GaugeDue::State::NotDue:
            return due.due.toString(Qt::ISODate);
        case GaugeDue::State::NotConforming:
            return QStringLiteral("not conforming (calibrated %1)").arg(due.lastCalibration.toString(Qt::ISODate));
        case GaugeDue::State::Unknown:
            break;
    }
    // Without an interval no due date can be reckoned, so that is named first, even for a gauge
    // that was never calibrated.
    return due.intervalMonths == 0 ? QStringLiteral("no interval set") : QStringLiteral("not calibrated yet");
}

// Light enough for the text on it to read in any theme, which is set black on it.
std::optional<QColor> dueBackground(GaugeDue::State state) {
    // A gauge that did not conform is as red as an overdue one, although its text gives the date
    // of the last calibration and no due date.
    if (state == GaugeDue::State::Overdue || state == GaugeDue::State::NotConforming) {
        return QColor(0xF4, 0xA6, 0xA6);  // red
    }
    if (state == GaugeDue::State::Due) {
        return QColor(0xFF, 0xD2, 0x7A);  // amber
    }
    // NotDue and Unknown get no colour, and their rows keep the colours of the theme.
    return std::nullopt;
}

QString eventText(const GaugeEvent &e) {
    // The detail of a kept backup is taken as a path and cut to the file name; other kinds show
    // their detail whole.
    const QString detail = e.kind == GaugeEventKind::BackupKept ? QFileInfo(e.detail).fileName() : e.detail;
    return detail.isEmpty() ? eventKindName(e.kind) : eventKindName(e.kind) + QStringLiteral(": ") + detail;
}

QString resultText(const GaugeEvent &e) {
    // All three have to be blank for success: a step or a message marks a failure even with code
    // 0.
    if (e.code == 0 && e.message.isEmpty() && e.step.isEmpty()) {
        return QStringLiteral("done");
    }
    // A message wins over step and code, and only its first line fits the row; showSelectedGauge
    // puts the whole of it in the tool tip. Without a message, step "verify" and code 5 read
    // "failed: verify, code 5".
    const QString why = e.message.isEmpty() ? QStringLiteral("%1, code %2").arg(e.step).arg(e.code)
                                            : e.message.section(QLatin1Char('\n'), 0, 0);
    return QStringLiteral("failed: ") + why;
}

QString snapshotText(const GaugeSnapshot &s) {
    // The counts are of all addresses held, those of the display configuration included.
    const QString counts =
        QStringLiteral("%1 indexes, %2 coefficients").arg(s.memory.indexes.size()).arg(s.memory.coefficients.size());
    return s.tarnText.isEmpty() ? counts : QStringLiteral("the display configuration; ") + counts;
}

// The addresses of `memory` outside the display configuration of the device type.
GaugeMemory outsideDisplay(const GaugeMemory &memory, int deviceType) {
    // Works on a copy, so the snapshot stays as recorded. Erasing an address that is not held does
    // nothing, so a partial memory is fine here.
    GaugeMemory rest = memory;
    for (const MemoryAddress &a : unitConfigurationAddresses(deviceType)) {
        if (a.kind == MemoryAddress::Index) {
            rest.indexes.erase(a.number);
        } else {
            rest.coefficients.erase(a.number);
        }
    }
    return rest;
}

// As memoryDifferences, and the addresses only `to` holds: "index 40: (not held) -> 01 02 03 04 05".
QStringList bytesDifferences(const GaugeMemory &from, const GaugeMemory &to) {
    QStringList lines = memoryDifferences(from, to);
    // Collects what `from` lacks by address alone; addresses held by both sides are left to the
    // call above, whether their bytes differ or not.
    GaugeMemory onlyTo;
    for (const auto &[number, bytes] : to.indexes) {
        if (from.indexes.count(number) == 0) {
            onlyTo.indexes[number] = bytes;
        }
    }
    for (const auto &[number, bits] : to.coefficients) {
        if (from.coefficients.count(number) == 0) {
            onlyTo.coefficients[number] = bits;
        }
    }
    const QString arrow = QStringLiteral(" -> ");
    // Comparing onlyTo with an empty memory words each address as lost; the loop turns each line
    // round so that it reads as gained. This ties it to the wording of memoryDifferences.
    for (const QString &line : memoryDifferences(onlyTo, GaugeMemory{})) {  // "index 40: 01 02 03 04 05 -> (not held)"
        // In "index 40: 01 02 03 04 05 -> (not held)" the ": " is at 8, so the bytes start at 10.
        // The arrow is at 24, and mid(10, 14) takes just the bytes.
        const qsizetype colon = line.indexOf(QStringLiteral(": ")) + 2;
        const qsizetype arrowAt = line.lastIndexOf(arrow);
        lines << line.left(colon) + QStringLiteral("(not held)") + arrow + line.mid(colon, arrowAt - colon);
    }
    return lines;
}

}  // namespace

// The side asked for has to be present, as the optional is dereferenced unchecked. The window
// meets this by taking `after` from a snapshot row, which showSelectedGauge adds only for a side
// that is there.
GaugeBackup backupOfSnapshot(const RecordedEvent &event, bool after) {
    const GaugeEvent &e = event.event;
    const GaugeSnapshot &snapshot = after ? *e.after : *e.before;
    GaugeBackup backup;
    backup.deviceType = e.deviceType;
    backup.identity = e.identity;
    backup.serialNumber = e.serialNumber;
    // The event's time is turned into local time here, as in the window's lists.
    backup.time = e.time.toLocalTime();
    backup.change = (after ? QStringLiteral("after ") : QStringLiteral("before ")) + eventKindName(e.kind);
    // The bytes are taken over whatever becomes of the display configuration below; a text that is
    // empty or has a problem just leaves the display part unset.
    backup.held = snapshot.memory;
    if (!snapshot.tarnText.isEmpty()) {
        const IniFile ini = IniFile::fromBytes(snapshot.tarnText.toStdString());
        // The check has to come before the reading: a configuration with a problem is not read at
        // all.
        if (!tarnConfigurationProblem(ini)) {
            backup.display = readTarnConfiguration(ini);
            // The text is derived again from the bytes and compared with the recorded one. Only
            // when they are equal does the backup state that its display configuration is what its
            // memory holds.
            backup.displayIsHeld = snapshotOf(e.deviceType, snapshot.memory).tarnText == snapshot.tarnText;
        }
    }
    return backup;
}

QStringList snapshotDifferences(int deviceType, const GaugeSnapshot &from, const GaugeSnapshot &to) {
    // The display addresses are taken out of both sides before the byte comparison, so a change
    // there is left to describeMemoryChanges and is not listed a second time as bytes.
    return describeMemoryChanges(deviceType, from.memory, to.memory) +
           bytesDifferences(outsideDisplay(from.memory, deviceType), outsideDisplay(to.memory, deviceType));
}

// Has a parent yet is a window of its own, because of Qt::Window. The widgets are children of the
// window and go with it. No gauge is listed until setRecords is called.
GaugeHistoryWindow::GaugeHistoryWindow(QWidget *parent) : QWidget(parent, Qt::Window) {
    setObjectName(QStringLiteral("History"));
    auto *layout = new QVBoxLayout(this);
    SearchEdit = new QLineEdit(this);
    SearchEdit->setObjectName(QStringLiteral("SearchEdit"));
    SearchEdit->setPlaceholderText(QStringLiteral("Search: serial number, type or last seen (yyyy-MM-dd)"));
    SearchEdit->setClearButtonEnabled(true);
    layout->addWidget(SearchEdit);
    ProblemLabel = new QLabel(this);
    ProblemLabel->setObjectName(QStringLiteral("ProblemLabel"));
    ProblemLabel->setWordWrap(true);
    ProblemLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    ProblemLabel->hide();
    layout->addWidget(ProblemLabel);

    GaugeList = new QTreeWidget(this);
    GaugeList->setObjectName(QStringLiteral("GaugeList"));
    GaugeList->setRootIsDecorated(false);
    GaugeList->setHeaderLabels({QStringLiteral("Serial number"), QStringLiteral("Device"), QStringLiteral("Firmware"),
                                QStringLiteral("First seen"), QStringLiteral("Last seen"),
                                QStringLiteral("Calibration due")});
    GaugeList->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    layout->addWidget(GaugeList, 1);
    auto *due = new QHBoxLayout;
    DueLegend = new QLabel(
        QStringLiteral("Red: calibration overdue, or not conforming at its last calibration. Amber: calibration due "
                       "within %1 days.")
            .arg(kDueSoonDays),
        this);
    DueLegend->setObjectName(QStringLiteral("DueLegend"));
    IntervalBox = new QSpinBox(this);
    IntervalBox->setObjectName(QStringLiteral("IntervalBox"));
    // The lowest value, 0, is shown as "none" instead of a number, and setInterval stores it as 0,
    // the same value that dueText words as no interval.
    IntervalBox->setRange(0, 120);
    IntervalBox->setSpecialValueText(QStringLiteral("none"));
    IntervalBox->setSuffix(QStringLiteral(" months"));
    IntervalButton = new QPushButton(QStringLiteral("Set"), this);
    IntervalButton->setObjectName(QStringLiteral("IntervalButton"));
    IntervalButton->setToolTip(QStringLiteral("Sets the selected gauge's calibration interval"));
    due->addWidget(DueLegend, 1);
    due->addWidget(new QLabel(QStringLiteral("Calibration interval:"), this));
    due->addWidget(IntervalBox);
    due->addWidget(IntervalButton);
    layout->addLayout(due);

    EventTree = new QTreeWidget(this);
    EventTree->setObjectName(QStringLiteral("EventTree"));
    EventTree->setHeaderLabels({QStringLiteral("Time"), QStringLiteral("Event"), QStringLiteral("Face"),
                                QStringLiteral("User"), QStringLiteral("Result")});
    // Allows the two rows that Compare needs; updateButtons reacts to the number chosen.
    EventTree->setSelectionMode(QAbstractItemView::ExtendedSelection);
    EventTree->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    EventTree->setToolTip(QStringLiteral("Select two of the gauge's set-ups to compare them, or one to write it back"));
    layout->addWidget(EventTree, 2);

    auto *buttons = new QHBoxLayout;
    CompareButton = new QPushButton(QStringLiteral("Compare"), this);
    CompareButton->setObjectName(QStringLiteral("CompareButton"));
    WriteBackButton = new QPushButton(QStringLiteral("Write this set-up back"), this);
    WriteBackButton->setObjectName(QStringLiteral("WriteBackButton"));
    WriteBackButton->setToolTip(
        QStringLiteral("Writes the set-up back to the gauge on the port, if it is the gauge it was of"));
    buttons->addWidget(CompareButton);
    buttons->addWidget(WriteBackButton);
    buttons->addStretch();
    layout->addLayout(buttons);
    ComparisonText = new QPlainTextEdit(this);
    ComparisonText->setObjectName(QStringLiteral("ComparisonText"));
    ComparisonText->setReadOnly(true);
    layout->addWidget(ComparisonText, 1);

    // Runs at each change of the text, so the records are queried anew with every letter typed.
    connect(SearchEdit, &QLineEdit::textChanged, this, [this] { listGauges(); });
    // Fires for the user's choice; listGauges blocks the list's signals while it refills it and
    // calls showSelectedGauge itself.
    connect(GaugeList, &QTreeWidget::itemSelectionChanged, this, [this] { showSelectedGauge(); });
    connect(EventTree, &QTreeWidget::itemSelectionChanged, this, [this] { updateButtons(); });
    connect(CompareButton, &QPushButton::clicked, this, [this] { compareSelected(); });
    connect(WriteBackButton, &QPushButton::clicked, this, [this] { writeBackSelected(); });
    connect(IntervalButton, &QPushButton::clicked, this, [this] { setInterval(); });
    resize(760, 560);
    // Nothing is selected yet. From here on showSelectedGauge switches these two, and
    // updateButtons the buttons below the events.
    IntervalBox->setEnabled(false);
    IntervalButton->setEnabled(false);
    updateButtons();
}

// The window keeps the bare pointer and does not own the records, so they have to live until
// another call replaces them. The members are set before refresh(), which reads them.
void GaugeHistoryWindow::setRecords(GaugeRecords *records, const QString &name, const QString &whyNone) {
    // Opened at the location of the same records. It is null exactly when records_ is null, which
    // lets the other methods test records_ alone.
    certificates_ = records ? std::make_unique<CertificateRecords>(records->location()) : nullptr;
    records_ = records;
    whyNone_ = whyNone;
    setWindowTitle(records ? QStringLiteral("Gauge history — records: %1").arg(name)
                           : QStringLiteral("Gauge history — no records kept"));
    refresh();
}

void GaugeHistoryWindow::refresh() {
    listGauges();
}

void GaugeHistoryWindow::showProblem(const QString &problem) {
    // There is one label for all problems: a later call replaces the earlier text, and an empty
    // text hides the label.
    ProblemLabel->setText(problem);
    ProblemLabel->setVisible(!problem.isEmpty());
}

void GaugeHistoryWindow::listGauges() {
    const QList<QTreeWidgetItem *> selected = GaugeList->selectedItems();
    // The id is copied before clear() deletes the items; pointers to the old rows are of no use
    // afterwards.
    const QString selectedId = selected.isEmpty() ? QString() : selected.constFirst()->data(0, kIdRole).toString();
    // Without this, clear() and setSelected() could run showSelectedGauge in the middle of
    // refilling, before the intervals are in the rows. It stays in force until the method returns.
    const QSignalBlocker blocker(GaugeList);
    GaugeList->clear();
    if (!records_) {
        showProblem(QStringLiteral("No gauge records are kept: %1").arg(whyNone_));
        // Still needed with an empty list: it drops the events of the gauge shown before and
        // disables the controls.
        showSelectedGauge();
        return;
    }
    QString problem;
    const std::vector<GaugeSummary> gauges = records_->gauges(SearchEdit->text().trimmed(), problem);
    showProblem(problem);
    for (const GaugeSummary &g : gauges) {
        auto *item = new QTreeWidgetItem(GaugeList, {QString::number(g.serialNumber), deviceText(g), g.firmware,
                                                     localTime(g.firstSeen), localTime(g.lastSeen)});
        item->setData(0, kIdRole, g.id);
        item->setData(0, kSerialRole, g.serialNumber);
        item->setData(0, kTypeRole, g.deviceType);
        // Selects the same gauge again by id. If the search no longer finds it, nothing is
        // selected and the event tree ends up empty.
        if (g.id == selectedId) {
            item->setSelected(true);
        }
    }
    // Has to precede showSelectedGauge, which copies the interval stored here into IntervalBox.
    showDueDates();
    showSelectedGauge();
}

// Called from listGauges once records_ is known to be set, so certificates_ is not null here.
void GaugeHistoryWindow::showDueDates() {
    QString problem;
    const std::vector<GaugeDue> dues = certificates_->available(problem)
                                           ? certificates_->dueDates(today_(), kDueSoonDays, problem)
                                           : std::vector<GaugeDue>{};
    if (!problem.isEmpty()) {
        showProblem(QStringLiteral("The calibration due dates cannot be read: %1").arg(problem));
    }
    std::map<QString, const GaugeDue *> byId;
    for (const GaugeDue &due : dues) {
        // Points into dues, which is not changed while the map is in use. If an id came twice, the
        // later entry would count.
        byId[due.gaugeId] = &due;
    }
    for (int i = 0; i < GaugeList->topLevelItemCount(); ++i) {
        QTreeWidgetItem *item = GaugeList->topLevelItem(i);
        const auto found = byId.find(item->data(0, kIdRole).toString());
        // The search goes from the rows to the due dates, so entries of gauges that the search
        // left out are ignored, and a row without an entry keeps an empty due column.
        if (found == byId.end()) {
            continue;
        }
        const GaugeDue &due = *found->second;
        item->setText(kDueColumn, dueText(due));
        item->setData(0, kIntervalRole, due.intervalMonths);
        if (const std::optional<QColor> background = dueBackground(due.state)) {
            for (int column = 0; column < GaugeList->columnCount(); ++column) {
                item->setBackground(column, *background);
                item->setForeground(column, QColor(Qt::black));
            }
        }
    }
}

void GaugeHistoryWindow::setInterval() {
    const QList<QTreeWidgetItem *> selected = GaugeList->selectedItems();
    if (!records_ || selected.isEmpty()) {
        return;
    }
    const QTreeWidgetItem *gauge = selected.constFirst();
    QString problem;
    // The second call is made only if the first succeeds, so `problem` comes from the one that
    // failed. The gauge is named by device type and serial number here, not by its id.
    if (!certificates_->available(problem) ||
        !certificates_->setCalibrationInterval(gauge->data(0, kTypeRole).toInt(),
                                               gauge->data(0, kSerialRole).value<std::int32_t>(), IntervalBox->value(),
                                               EventRecorder::userName(), problem)) {
        showProblem(QStringLiteral("The calibration interval was not set: %1").arg(problem));
        return;
    }
    // Reads the due dates again, so that the row's date, colour and interval follow from what was
    // stored. The gauge stays selected, but its item is a new one.
    listGauges();
}

void GaugeHistoryWindow::showSelectedGauge() {
    // Dropped together with the rows that index into it. Until a history is found again,
    // updateButtons counts no snapshot as chosen.
    shown_.reset();
    EventTree->clear();
    ComparisonText->clear();
    const QList<QTreeWidgetItem *> selected = GaugeList->selectedItems();
    IntervalBox->setEnabled(records_ && !selected.isEmpty());
    IntervalButton->setEnabled(IntervalBox->isEnabled());
    IntervalBox->setValue(selected.isEmpty() ? 0 : selected.constFirst()->data(0, kIntervalRole).toInt());
    if (!records_ || selected.isEmpty()) {
        updateButtons();
        return;
    }
    const QString id = selected.constFirst()->data(0, kIdRole).toString();
    QString problem;
    // The query goes by serial number and can return several histories; the id then picks the one
    // of the selected row.
    std::vector<GaugeHistory> histories =
        records_->history(selected.constFirst()->data(0, kSerialRole).value<std::int32_t>(), problem);
    const auto it =
        std::find_if(histories.begin(), histories.end(), [&](const GaugeHistory &h) { return h.gauge.id == id; });
    if (it != histories.end()) {
        // Moved out of the local list to spare a copy of all its snapshots. `it` and `histories`
        // are not used after this.
        shown_ = std::move(*it);
    }
    int damaged = 0;
    // Tests shown_ in the condition, so a gauge whose history was not found gets no rows and the
    // code below still runs.
    for (int i = 0; shown_ && i < static_cast<int>(shown_->events.size()); ++i) {
        const RecordedEvent &r = shown_->events[static_cast<std::size_t>(i)];
        auto *row = new QTreeWidgetItem(EventTree, {localTime(r.event.time), eventText(r.event), r.face,
                                                    r.user + QLatin1Char('@') + r.host, resultText(r.event)});
        row->setFlags(Qt::ItemIsEnabled);  // its snapshots are what is chosen
        row->setToolTip(4, r.event.message);
        // The index is what eventOf looks up, so shown_->events must not be reordered or shortened
        // while these rows exist.
        row->setData(0, kEventRole, i);
        // Before comes first, so that the children stand in order of time under their event.
        for (const bool after : {false, true}) {
            const std::optional<GaugeSnapshot> &snapshot = after ? r.event.after : r.event.before;
            if (snapshot) {
                auto *child = new QTreeWidgetItem(
                    row, {after ? QStringLiteral("after") : QStringLiteral("before"), snapshotText(*snapshot)});
                child->setData(0, kEventRole, i);
                // Also marks the row as a snapshot that can be used: selectedSnapshots asks
                // whether this data is valid, and a stored false is valid too.
                child->setData(0, kAfterRole, after);
                child->setToolTip(1, memoryText(snapshot->memory));
            }
            // Neither shown nor chosen: it can be neither compared nor written back.
            if (const QString &hash = after ? r.damaged.after : r.damaged.before; !hash.isEmpty()) {
                auto *child = new QTreeWidgetItem(
                    row, {after ? QStringLiteral("after") : QStringLiteral("before"),
                          QStringLiteral("damaged or forged: its content is not what its hash says")});
                // Not selectable, and without the two roles, so selectedSnapshots passes over it
                // in either case.
                child->setFlags(Qt::ItemIsEnabled);
                child->setToolTip(1, QStringLiteral("SHA-256 %1").arg(hash));
                ++damaged;
            }
        }
        row->setExpanded(true);
    }
    // A problem in reading the history takes precedence; the count of damaged snapshots is told
    // only when there is none.
    if (damaged > 0 && problem.isEmpty()) {
        problem = QStringLiteral(
                      "%1 of this gauge's snapshots are damaged or forged: their content is not what their hash says. "
                      "They are not shown and cannot be written back.")
                      .arg(damaged);
    }
    showProblem(problem);
    if (EventTree->topLevelItemCount() > 0) {
        // Brings the last event of the history into view.
        EventTree->scrollToItem(EventTree->topLevelItem(EventTree->topLevelItemCount() - 1));
    }
    updateButtons();
}

QList<QTreeWidgetItem *> GaugeHistoryWindow::selectedSnapshots() const {
    QList<QTreeWidgetItem *> snapshots;
    for (QTreeWidgetItem *item : EventTree->selectedItems()) {
        if (item->parent() != nullptr && item->data(0, kAfterRole).isValid()) {  // a snapshot that is shown
            snapshots << item;
        }
    }
    // The order of selectedItems() is not relied on. The key is the event's index, then before
    // ahead of after: (3, false) < (3, true) < (4, false).
    std::sort(snapshots.begin(), snapshots.end(), [](const QTreeWidgetItem *a, const QTreeWidgetItem *b) {
        return std::make_tuple(a->data(0, kEventRole).toInt(), a->data(0, kAfterRole).toBool()) <
               std::make_tuple(b->data(0, kEventRole).toInt(), b->data(0, kAfterRole).toBool());
    });
    return snapshots;
}

// Needs shown_ to be set. The reference points into it and ends with the next showSelectedGauge;
// at() throws for an index out of range.
const RecordedEvent &GaugeHistoryWindow::eventOf(const QTreeWidgetItem *snapshot) const {
    return shown_->events.at(static_cast<std::size_t>(snapshot->data(0, kEventRole).toInt()));
}

void GaugeHistoryWindow::updateButtons() {
    // Counts usable snapshots, not selected rows.
    const qsizetype chosen = shown_ ? selectedSnapshots().size() : 0;
    CompareButton->setEnabled(chosen == 2);
    WriteBackButton->setEnabled(chosen == 1);
}

void GaugeHistoryWindow::compareSelected() {
    const QList<QTreeWidgetItem *> chosen = selectedSnapshots();
    if (!shown_ || chosen.size() != 2) {
        return;
    }
    const auto nameOf = [this](const QTreeWidgetItem *item) {
        const RecordedEvent &r = eventOf(item);
        // Column 0 of a snapshot row is "before" or "after", so the name reads as that word, the
        // event's kind and its local time.
        return QStringLiteral("%1 %2 of %3").arg(item->text(0), eventKindName(r.event.kind), localTime(r.event.time));
    };
    // The return type is spelled out because a deduced one would copy the whole snapshot, memory
    // included.
    const auto snapshotOfItem = [this](const QTreeWidgetItem *item) -> const GaugeSnapshot & {
        const GaugeEvent &e = eventOf(item).event;
        return item->data(0, kAfterRole).toBool() ? *e.after : *e.before;
    };
    // chosen is sorted, so the changes run from the older snapshot to the newer one, whichever was
    // clicked first.
    const QStringList changes =
        snapshotDifferences(shown_->gauge.deviceType, snapshotOfItem(chosen[0]), snapshotOfItem(chosen[1]));
    ComparisonText->setPlainText(
        changes.isEmpty() ? QStringLiteral("%1 and %2 hold the same.").arg(nameOf(chosen[0]), nameOf(chosen[1]))
                          : QStringLiteral("From %1 to %2:\n").arg(nameOf(chosen[0]), nameOf(chosen[1])) +
                                changes.join(QLatin1Char('\n')));
}

// The backup is a complete value before the signal goes out, so a receiver may refresh the window,
// which resets shown_ and deletes the chosen row, without affecting the backup.
void GaugeHistoryWindow::writeBackSelected() {
    const QList<QTreeWidgetItem *> chosen = selectedSnapshots();
    if (!shown_ || chosen.size() != 1) {
        return;
    }
    // The window is listed anew once the restore has ended: nothing of it is used after this.
    emit writeBackRequested(backupOfSnapshot(eventOf(chosen[0]), chosen[0]->data(0, kAfterRole).toBool()));
}

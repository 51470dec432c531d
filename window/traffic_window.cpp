/*
 * Exchanges reported by the link enter a bounded table model, pass through a filter proxy and
 * appear in the table view. Copied text is gathered by walking the proxy, so it holds the rows and
 * order on screen, while the cell texts come from the model. The window registers as the link's
 * observer when it is shown and withdraws when the program hides it or it is destroyed. Rows
 * already gathered survive hiding, but exchanges made meanwhile are not recorded.
 */
#include "window/traffic_window.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QHideEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>
#include <QVBoxLayout>

#include "buslink/bus_link.h"
#include "buslink/device_data_map.h"
#include "gauge/exchange_description.h"

namespace {

// Indexed by column number, so the order must follow TrafficModel::Column.
const char *const kHeaders[TrafficModel::ColumnCount] = {"Time",    "Request", "Echo",    "Answer",
                                                         "Meaning", "Result",  "Duration"};
// Function numbers offered by the filter box. Exchanges with other numbers are still stored and
// show under "All functions".
constexpr int kFunctions[] = {30, 31, 48, 69, 73, 95, 100, 101};

}  // namespace

// Removal and insertion are announced separately, which keeps the proxy and the view in step with
// the deque. At 10000 rows the oldest is dropped and the new one becomes row 9999.
void TrafficModel::add(const QDateTime &time, const ExchangeRecord &record) {
    if (static_cast<int>(rows_.size()) >= kLimit) {
        beginRemoveRows({}, 0, 0);
        rows_.pop_front();
        endRemoveRows();
    }
    // Taken after the removal: the earlier size would announce a row one past the end.
    const int row = static_cast<int>(rows_.size());
    beginInsertRows({}, row, row);
    // The meaning is decoded once here, because views ask for cell texts again on every repaint.
    rows_.push_back({time, record, exchangeMeaning(record)});
    endInsertRows();
}

void TrafficModel::clear() {
    beginResetModel();
    rows_.clear();
    endResetModel();
}

// Builds the text for both the display and the copied lines, so the two cannot differ. A start of
// 1200 and an end of 1235 give "35 ms".
QString TrafficModel::cell(const Row &row, int column) const {
    const ExchangeRecord &r = row.record;
    switch (column) {
        case Time:
            return row.time.toString(QStringLiteral("hh:mm:ss.zzz"));
        case Request:
            return bytesText(r.request);
        case Echo:
            return echoVerdictText(r.echo);
        case Answer:
            return bytesText(r.answer);
        case Meaning:
            return row.meaning;
        case Result:
            return QStringLiteral("%1 %2").arg(r.result).arg(resultMeaning(r.result));
        case Duration:
            return QStringLiteral("%1 ms").arg(r.endMs - r.startMs);
        default:
            return QString();
    }
}

// The row is a model row, not a proxy row, and is not range checked: callers must pass 0 to
// rowCount() - 1.
QString TrafficModel::rowText(int row) const {
    QStringList cells;
    for (int c = 0; c < ColumnCount; ++c) {
        cells << cell(rows_[static_cast<std::size_t>(row)], c);
    }
    return cells.join(QChar('\t'));
}

// The table is flat, so a valid parent, which would be a cell, has no children.
int TrafficModel::rowCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int TrafficModel::columnCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant TrafficModel::data(const QModelIndex &index, int role) const {
    if (!index.isValid() || index.row() >= static_cast<int>(rows_.size())) {
        return {};
    }
    const Row &row = rows_[static_cast<std::size_t>(index.row())];
    if (role == Qt::DisplayRole) {
        return cell(row, index.column());
    }
    // The column is not looked at, so a failed exchange is red across its whole row.
    if (role == Qt::ForegroundRole && row.record.result != 0) {
        return QColor(Qt::red);  // failures stand out
    }
    return {};
}

QVariant TrafficModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role == Qt::DisplayRole && orientation == Qt::Horizontal && section >= 0 && section < ColumnCount) {
        return QString::fromLatin1(kHeaders[section]);
    }
    return {};
}

// Invalidating makes the proxy test the stored rows again, so a new choice also applies to
// exchanges already recorded.
void TrafficFilter::setFunction(int function) {
    function_ = function;
    invalidateFilter();
}

void TrafficFilter::setFailuresOnly(bool on) {
    failuresOnly_ = on;
    invalidateFilter();
}

// The cast relies on the source model being a TrafficModel, as the window's constructor sets it.
bool TrafficFilter::filterAcceptsRow(int sourceRow, const QModelIndex &) const {
    const ExchangeRecord &r = static_cast<const TrafficModel *>(sourceModel())->record(sourceRow);
    if (failuresOnly_ && r.result == 0) {
        return false;
    }
    // The function number is the second byte of the request: with 69 chosen, a request starting 1,
    // 69 passes. A request shorter than two bytes has no number and passes only when the function
    // is negative.
    return function_ < 0 || (r.request.size() > 1 && r.request[1] == function_);
}

TrafficWindow::TrafficWindow(BusLink &link, QWidget *parent) : QWidget(parent, Qt::Window), link_(link) {
    setObjectName(QStringLiteral("TrafficWindow"));
    setWindowTitle(QStringLiteral("Traffic"));
    resize(1280, 440);
    filter_.setSourceModel(&model_);

    FunctionBox = new QComboBox(this);
    FunctionBox->setObjectName(QStringLiteral("FunctionBox"));
    FunctionBox->setAccessibleName(QStringLiteral("Function"));
    FunctionBox->addItem(QStringLiteral("All functions"), -1);
    for (const int f : kFunctions) {
        FunctionBox->addItem(QStringLiteral("F%1").arg(f), f);
    }
    FailuresOnlyBox = new QCheckBox(QStringLiteral("Failures only"), this);
    FailuresOnlyBox->setObjectName(QStringLiteral("FailuresOnlyBox"));
    CopyButton = new QPushButton(QStringLiteral("Copy"), this);
    CopyButton->setObjectName(QStringLiteral("CopyButton"));
    SaveButton = new QPushButton(QStringLiteral("Save..."), this);
    SaveButton->setObjectName(QStringLiteral("SaveButton"));
    ClearButton = new QPushButton(QStringLiteral("Clear"), this);
    ClearButton->setObjectName(QStringLiteral("ClearButton"));

    Table = new QTableView(this);
    Table->setObjectName(QStringLiteral("Table"));
    Table->setModel(&filter_);
    Table->setSelectionBehavior(QAbstractItemView::SelectRows);
    Table->setWordWrap(false);
    Table->verticalHeader()->setVisible(false);
    Table->verticalHeader()->setDefaultSectionSize(Table->fontMetrics().height() + 4);
    // The meaning is the longest text and the one read: it takes the room the window has, the others keep theirs.
    QHeaderView *header = Table->horizontalHeader();
    // In Column order. The 300 for Meaning gives way to the stretch mode set below.
    const int widths[TrafficModel::ColumnCount] = {90, 190, 100, 210, 300, 100, 70};
    for (int c = 0; c < TrafficModel::ColumnCount; ++c) {
        Table->setColumnWidth(c, widths[c]);
    }
    header->setSectionResizeMode(TrafficModel::Meaning, QHeaderView::Stretch);
    auto *copy = new QAction(Table);
    copy->setShortcut(QKeySequence::Copy);
    // The shortcut fires only while the table itself has the focus.
    copy->setShortcutContext(Qt::WidgetShortcut);
    Table->addAction(copy);

    auto *controls = new QHBoxLayout();
    controls->addWidget(FunctionBox);
    controls->addWidget(FailuresOnlyBox);
    controls->addStretch(1);
    controls->addWidget(CopyButton);
    controls->addWidget(SaveButton);
    controls->addWidget(ClearButton);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(controls);
    layout->addWidget(Table, 1);

    // Connected after the box is filled, so adding the first item does not trigger a filter run;
    // the filter's initial -1 already matches "All functions".
    connect(FunctionBox, &QComboBox::currentIndexChanged, this,
            [this] { filter_.setFunction(FunctionBox->currentData().toInt()); });
    connect(FailuresOnlyBox, &QCheckBox::toggled, this, [this](bool on) { filter_.setFailuresOnly(on); });
    connect(copy, &QAction::triggered, this, [this] { copySelection(); });
    connect(CopyButton, &QPushButton::clicked, this, [this] { copySelection(); });
    connect(SaveButton, &QPushButton::clicked, this, &TrafficWindow::saveRequested);
    connect(ClearButton, &QPushButton::clicked, this, [this] { model_.clear(); });
}

// The link holds a plain pointer to this window, so it must be withdrawn before the window goes.
// The link therefore has to outlive the window.
TrafficWindow::~TrafficWindow() {
    watch(false);
}

void TrafficWindow::exchanged(const ExchangeRecord &record) {
    // Read before the row is added, since a new row can raise the maximum and make a view at the
    // end look scrolled back. An empty table has 0 for both and so follows.
    const bool atEnd = Table->verticalScrollBar()->value() == Table->verticalScrollBar()->maximum();
    model_.add(QDateTime::currentDateTime(), record);
    if (atEnd) {
        Table->scrollToBottom();  // follows the newest exchange unless the user scrolled back
    }
}

QString TrafficWindow::shownText(bool selectedOnly) const {
    QStringList lines;
    const QItemSelectionModel *selection = Table->selectionModel();
    for (int row = 0; row < filter_.rowCount(); ++row) {
        if (selectedOnly && !selection->isRowSelected(row, {})) {
            continue;
        }
        // Proxy rows must be mapped back: if only model rows 1 and 4 pass the filter, shown row 1
        // is model row 4.
        lines << model_.rowText(filter_.mapToSource(filter_.index(row, 0)).row());
    }
    // Every line ends with a newline, the last included; no rows give an empty string.
    return lines.isEmpty() ? QString() : lines.join(QChar('\n')) + QChar('\n');
}

void TrafficWindow::copySelection() const {
    QApplication::clipboard()->setText(shownText(true));
}

void TrafficWindow::showEvent(QShowEvent *event) {
    watch(true);
    QWidget::showEvent(event);
}

void TrafficWindow::hideEvent(QHideEvent *event) {
    if (!event->spontaneous()) {
        watch(false);  // closed or hidden by the program; a minimised window keeps watching
    }
    QWidget::hideEvent(event);
}

// Repeated calls do nothing, so a restore from minimised does not register twice, and a window
// that is not watching leaves the link's observer alone.
void TrafficWindow::watch(bool on) {
    if (on != watching_) {
        link_.setObserver(on ? this : nullptr);
        watching_ = on;
    }
}

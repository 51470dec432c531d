#pragma once

#include <QAbstractTableModel>
#include <QDateTime>
#include <QSortFilterProxyModel>
#include <QWidget>
#include <deque>

#include "buslink/exchange_observer.h"

class BusLink;
class QCheckBox;
class QComboBox;
class QPushButton;
class QTableView;

// The exchanges of a link, newest last, at most kLimit of them.
class TrafficModel : public QAbstractTableModel {
public:
    static constexpr int kLimit = 10000;
    enum Column { Time, Request, Echo, Answer, Meaning, Result, Duration, ColumnCount };

    void add(const QDateTime &time, const ExchangeRecord &record);
    void clear();
    const ExchangeRecord &record(int row) const { return rows_[static_cast<std::size_t>(row)].record; }
    // The cells of a row, separated by tabs.
    QString rowText(int row) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    struct Row {
        QDateTime time;
        ExchangeRecord record;
        QString meaning;
    };
    QString cell(const Row &row, int column) const;

    std::deque<Row> rows_;
};

// Shows the exchanges of one function, or all; failures only, or all.
class TrafficFilter : public QSortFilterProxyModel {
public:
    void setFunction(int function);  // -1: every function
    void setFailuresOnly(bool on);

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;

private:
    int function_ = -1;
    bool failuresOnly_ = false;
};

// The traffic monitor: every exchange on the port, decoded. It watches the link only while it is open.
class TrafficWindow : public QWidget, public ExchangeObserver {
    Q_OBJECT

public:
    TrafficWindow(BusLink &link, QWidget *parent = nullptr);
    ~TrafficWindow() override;

    void exchanged(const ExchangeRecord &record) override;
    bool watching() const { return watching_; }
    // The rows shown (after the filter), one line each; the selected ones only, when asked.
    QString shownText(bool selectedOnly = false) const;
    void copySelection() const;

    TrafficModel &model() { return model_; }
    TrafficFilter &filter() { return filter_; }

    QTableView *Table = nullptr;
    QComboBox *FunctionBox = nullptr;
    QCheckBox *FailuresOnlyBox = nullptr;
    QPushButton *CopyButton = nullptr;
    QPushButton *SaveButton = nullptr;
    QPushButton *ClearButton = nullptr;

signals:
    void saveRequested();

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void watch(bool on);

    BusLink &link_;
    bool watching_ = false;
    TrafficModel model_;
    TrafficFilter filter_;
};

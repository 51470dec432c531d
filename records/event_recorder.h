#pragma once

#include <QString>
#include <functional>
#include <vector>

#include "records/gauge_records.h"

// A face's recorder of the events its sessions tell: it stamps each with its key, time (UTC), user, host and
// face, and records it. Events held (a backup kept in the middle of a procedure) are recorded before the next
// event told, so that nothing is recorded between a procedure's exchanges.
class EventRecorder {
public:
    // `told` is called with the message to show the first time an event is not recorded in the database but
    // spooled, and the first time one is lost; the face shows each once.
    EventRecorder(GaugeRecords &records, QString face, std::function<void(const QString &)> told);

    void hold(GaugeEvent event);
    void record(GaugeEvent event);
    // What is held, recorded now (the port is closed, the program ends).
    void flush();

    // The account this process runs under (its login name) and the host name.
    static QString userName();
    static QString hostName();

private:
    void write(GaugeEvent event);

    GaugeRecords &records_;
    QString face_;
    std::function<void(const QString &)> told_;
    bool toldSpooled_ = false;
    bool toldLost_ = false;
    std::vector<GaugeEvent> held_;
};

#pragma once

#include <QDate>
#include <QDateTime>
#include <QJsonArray>
#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "calibration/calibration_run.h"
#include "calibration/reference_standard.h"
#include "gauge/gauge_event.h"
#include "records/recorded_event.h"
#include "records/records_location.h"

class RecordsDatabase;

// A reference standard in the list to choose from.
struct ListedStandard {
    ReferenceStandard standard;
    bool pastDue = false;  // on the day asked about
};

// A standard a calibration is to use. One that standardRefusals refuses is used only with a reason for the
// override, and the reason is recorded with the calibration.
struct StandardUse {
    QString standardId;
    QString overrideReason;  // empty: no override
};

// A standard as a calibration used it: its certificate as it was then.
struct UsedStandard {
    ReferenceStandard standard;
    QString role;  // "reference"
    bool overridden = false;
    QString overrideReason;
};

// As the operator entered them; none when not entered.
struct AmbientConditions {
    std::optional<double> temperature;  // °C
    std::optional<double> humidity;     // % relative humidity
    std::optional<double> pressure;     // bar, absolute
};

// What a calibration starts with: the gauge, the setup (kept whole, so that a resumed calibration goes on as it
// started), who, where and through which face, and the standards.
struct CalibrationStart {
    int deviceType = 0;
    std::array<std::uint8_t, 4> identity{};  // class, group, firmware year and week
    std::int32_t serialNumber = 0;
    CalibrationSetup setup;  // its sequence is kept by its version; the evaluation's span is the range's
    QString user;
    QString host;
    QString face;  // "window" or "command line"
    AmbientConditions ambient;
    QDateTime started;  // UTC; now when empty
    QString corrects;   // the closed calibration of the same gauge this one corrects; empty for none
    std::optional<GaugeSnapshot> before;
    std::vector<StandardUse> standards;
    // The reference gauge the reference values are read from, as it identified itself; none when they are typed or
    // come from a file. Held against the standards as standardRefusals does.
    std::optional<ReferenceInstrument> referenceRead;
};

enum class CalibrationState { Open, Closed, Abandoned };

// A calibration as recorded, for resuming it or for its certificate.
struct CalibrationRecord {
    QString id;
    QString gaugeId;
    CalibrationStart start;
    std::vector<UsedStandard> standards;
    CalibrationState state = CalibrationState::Open;
    QDateTime closed;  // closed or abandoned; invalid while open
    // The points in the order taken and the adjust as far as it went. The points' takenMs (the link's clock) is
    // not kept: 0.
    CalibrationProgress progress;
    QJsonArray evaluation;  // each phase evaluated, as phaseJson writes it; empty unless closed
    std::optional<bool> conforms;
    std::optional<GaugeSnapshot> after;
    DamagedSnapshots damaged;  // start.before or after left out: damaged or forged
    QStringList correctedBy;   // the calibrations that correct this one, oldest first
};

// The calibrations in the gauge records, beside its events. A calibration is recorded as it goes: started, each
// point as it is taken, and closed with its evaluation (or abandoned). Once closed or abandoned it never changes;
// its points and the standards it used never change at all (the database refuses it, as for the events). A
// correction is a new calibration that names the one it corrects.
//
// Nothing here goes to the spool: a calibration is recorded in the database or not at all, and the face says so.
//
// Like RecordsDatabase, an object is used only by the thread that made it.
class CalibrationRecords {
public:
    explicit CalibrationRecords(RecordsLocation location);
    ~CalibrationRecords();
    CalibrationRecords(const CalibrationRecords &) = delete;
    CalibrationRecords &operator=(const CalibrationRecords &) = delete;

    // Opened and brought to this program's schema at the first call; false with the message to show.
    bool available(QString &problem);

    // Records a standard (a changed certificate: the same maker, model and serial number again); its id, or
    // nullopt with the message when its data cannot be right (with a device type: 1 to 12, and the gauge's numeric
    // serial) or it cannot be recorded.
    std::optional<QString> addStandard(ReferenceStandard standard, QString &problem);
    // Records a standard of other records as it is there (its id, certificate and time recorded), unless these
    // records hold it already: a calibration kept apart from the lab's standards then names the one it uses where it
    // is kept. False with the message when it cannot be recorded.
    bool keepStandardCopy(const ReferenceStandard &standard, QString &problem);
    // The standards to choose from: the newest certificate of each, by maker, model and serial number.
    std::vector<ListedStandard> standards(const QDate &on, QString &problem);

    // Records a new open calibration and the standards it uses; its id. Refused with the message when a standard
    // is unknown, or refused by standardRefusals on the local day it starts and given no reason; when what it
    // corrects is not a closed calibration of the same gauge; or when its sequence is unknown to this program.
    // The reference read is held against each standard, unless one of them is its instrument.
    std::optional<QString> startCalibration(const CalibrationStart &start, QString &problem);

    // Records the points of `progress` not recorded yet, in the order of the progress (as found, the adjust's
    // zero and full scale, as left), each at the time it is recorded, and the adjust as far as it went. Points
    // recorded before add nothing. A face calls it from CalibrationHooks::progress.
    bool keepProgress(const QString &calibrationId, const CalibrationProgress &progress, QString &problem);

    // Closes an open calibration with what the run ended with: its points not recorded yet, its evaluation
    // (as found required, as left when made), its adjust, and the snapshot after. It conforms as its last phase
    // evaluated does.
    bool closeCalibration(const QString &calibrationId, const CalibrationOutcome &outcome,
                          const std::optional<GaugeSnapshot> &after, QString &problem);
    // An open calibration given up: its points stay as they are.
    bool abandonCalibration(const QString &calibrationId, QString &problem);

    // The gauge's open calibrations, oldest first, each with its points: what can be resumed or abandoned.
    std::vector<CalibrationRecord> openCalibrations(int deviceType, std::int32_t serialNumber, QString &problem);
    // Everything recorded of one calibration; nullopt with the message when it is not recorded.
    std::optional<CalibrationRecord> calibration(const QString &calibrationId, QString &problem);

private:
    struct Head;
    std::optional<Head> head(const QString &calibrationId, QString &problem);
    std::optional<Head> openHead(const QString &calibrationId, QString &problem);

    std::unique_ptr<RecordsDatabase> database_;
};

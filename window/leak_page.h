#pragma once

#include <QWidget>
#include <optional>

#include "gauge/gauge_values.h"

class QLabel;
class QLineEdit;
class QPushButton;

// The page "Leak settings": the stop time of the leak test as hours, minutes and seconds, and the values of
// the test that the readout shows. It owns its controls and keeps the rules of the three fields.
class LeakPage : public QWidget {
public:
    explicit LeakPage(QWidget *parent = nullptr);
    // Makes the controls; until then the page is empty (see TForm1::BuildPages).
    void build();

    // The rules that run after every change of a field; false when the field holds no number of its kind
    // (only a paste can make one), which is left for the user to mend.
    bool applyHoursRule(bool oldFirmware);
    bool applyMinutesRule(bool oldFirmware);
    bool applySecondsRule();
    // The stop time of the fields, limited to what the firmware takes, with the limits shown in the fields;
    // nullopt when a field holds no whole number.
    std::optional<int> limitedStopTime(bool oldFirmware);
    void showStopTime(int seconds);
    void showLeakValues(const DeviceInformation &info);

    QLineEdit *EditLeakh = nullptr;
    QLineEdit *EditLeakMin = nullptr;
    QLineEdit *EditLeakSec = nullptr;
    QPushButton *ButtonWriteLeak = nullptr;
    QLabel *PanelLeakTime = nullptr;
    QLabel *PanelLeakstatus = nullptr;
    QLabel *PanelLeakStopVal = nullptr;
    QLabel *PanelLeakStartVal = nullptr;
};

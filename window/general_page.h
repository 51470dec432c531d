#pragma once

#include <QWidget>

#include "gauge/gauge_values.h"

class QLabel;
class QRadioButton;
class QToolButton;

// The page "General": the port's kind, what the gauge is, its ranges and its channels, and the button of live
// monitoring. It owns its controls.
class GeneralPage : public QWidget {
public:
    explicit GeneralPage(QWidget *parent = nullptr);

    void showPortText(const QString &text);
    // Empties every panel of the readout.
    void clearReadout();
    void showIdentity(const DeviceIdentity &identity);
    // Serial number, ranges and channels, as far as the readout came.
    void showDeviceInformation(const DeviceInformation &info);
    // One tick of monitoring; pressures with the given decimals.
    void showLiveValues(const LiveValues &live, int pressureDecimals);

    QLabel *Image1 = nullptr;
    QLabel *LabelComport = nullptr;
    QLabel *Panel1 = nullptr;
    QLabel *Panel3 = nullptr;
    QLabel *Panel5 = nullptr;
    QLabel *Panel6 = nullptr;
    QLabel *Panel8 = nullptr;
    QLabel *Panel10 = nullptr;
    QLabel *PanelP1 = nullptr;
    QLabel *PanelP2 = nullptr;
    QLabel *PanelTob1 = nullptr;
    QLabel *PanelTob2 = nullptr;
    QLabel *PanelT = nullptr;
    QToolButton *SpeedButtonOnline = nullptr;
    QToolButton *ChartButton = nullptr;  // opens the live chart
    QRadioButton *RadioButtonCom = nullptr;

private:
    void showChannels(const std::array<ChannelValue, 5> &channels, const int (&decimals)[5]);
};

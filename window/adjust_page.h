#pragma once

#include <QWidget>

#include "gauge/gauge_values.h"

class QLineEdit;
class QPushButton;

// The page "Digital adjust": factory settings, the actual values at zero and full scale, the targets, and the
// calculated zero and gain. It owns its controls.
class AdjustPage : public QWidget {
public:
    explicit AdjustPage(QWidget *parent = nullptr);
    // Makes the controls; until then the page is empty (see TForm1::BuildPages).
    void build();

    // The pressure range as the starting actual and target values, and the coefficients the gauge holds.
    void showDeviceInformation(const DeviceInformation &info);
    // The value of the "R" button pressed: at zero or at full scale.
    void showActualValue(const QObject *readButton, float value);
    void showCalculated(float zero, float gain);
    // Each field in the short format, as it was sent.
    void showAdjustInput(float fsIst, float npIst, float fsSoll, float npSoll);
    void setReadButtonsEnabled(bool enabled);
    void setWriteEnabled(bool enabled);

    // The actual and target values as typed; nullopt with the message that names a field holding no number.
    struct Input {
        float fsIst = 0.0F;
        float npIst = 0.0F;
        float fsSoll = 0.0F;
        float npSoll = 0.0F;
    };
    std::optional<Input> adjustInput(QString &error) const;

    QPushButton *ButtonFactorySetting = nullptr;
    QLineEdit *EditNpIst = nullptr;
    QPushButton *ButtonReadZero = nullptr;
    QLineEdit *EditFsIst = nullptr;
    QPushButton *ButtonReadFs = nullptr;
    QLineEdit *EditNpSoll = nullptr;
    QLineEdit *EditFsSoll = nullptr;
    QPushButton *ButtonGainZero = nullptr;
    QLineEdit *EditCustomZero = nullptr;
    QLineEdit *EditCustomGain = nullptr;
    QLineEdit *EditZeroTaste = nullptr;
};

#pragma once

#include <QWidget>

class BuiltInBench;
class QCheckBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;

// View > Simulated bench: the pressure bench the program's simulated gauges stand on. It drives the source
// (a set-point, its own motion, or closed with a leak), changes the errors of the simulated gauge, and shows
// what the bench and both gauges stand at, four times a second while it is shown. Without a moving bench it
// only says that the simulated gauges show fixed values.
class SimulatedBenchWindow : public QWidget {
    Q_OBJECT

public:
    SimulatedBenchWindow(BuiltInBench &simulated, QWidget *parent);

    // Reads the bench and the gauges now, as the timer does.
    void showReadings();

    // nullptr without a moving bench.
    QDoubleSpinBox *SetPointBox = nullptr;  // bar
    QPushButton *SetButton = nullptr;
    QCheckBox *MovingBox = nullptr;
    QDoubleSpinBox *LeakBox = nullptr;  // bar per minute
    QPushButton *CloseSourceButton = nullptr;
    QLineEdit *ErrorsEdit = nullptr;
    QPushButton *ApplyErrorsButton = nullptr;
    QLabel *ErrorsProblem = nullptr;  // why the errors typed were not taken
    QLabel *TruePressure = nullptr;
    QLabel *GaugeP1 = nullptr;
    QLabel *ReferenceP1 = nullptr;
    QLabel *Temperature = nullptr;
    QLabel *SourceState = nullptr;
    QTimer *RefreshTimer = nullptr;

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void buildControls();
    void setSetPoint();
    void setMoving(bool moving);
    void closeSource();
    void applyErrors();

    BuiltInBench &simulated_;
};

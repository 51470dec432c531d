// Live monitoring: the channels of the gauge four times a second on the General page.
#include <QLabel>
#include <QProgressBar>
#include <QRadioButton>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>

#include "window/live_chart.h"
#include "window/tform1.h"

void TForm1::SpeedButtonOnlineClick() {
    const HandlerScope scope(*this);
    bool running = false;
    if (General->SpeedButtonOnline->isChecked()) {
        BeginCommand();
        OpenPort();
        running = ReadDeviceInfo();
        if (running) {
            if (Chart != nullptr) {
                Chart->setChannels(ChannelMask);
            }
            Timer1->start();  // the port stays open and the command stays open while monitoring runs
        }
    }
    if (!running) {
        Timer1->stop();
        stopRecording();
        General->SpeedButtonOnline->setChecked(false);
        ClosePort();
        ShowStatusReady();
        EndCommand();
    }
    ProgressBar->setValue(0);
}

void TForm1::OnTimer1() {
    if (handlerRunning() || !Timer1->isActive()) {
        return;  // a tick that falls due during other work is dropped, not queued
    }
    const HandlerScope scope(*this);
    TabSheets->setCurrentWidget(General);
    General->RadioButtonCom->setChecked(true);
    setStatusText(QStringLiteral("read actual Values ..."));

    const int pressureDecimals = PressureRangeMax >= 10.0F ? 3 : 4;
    const LiveValues live = session().readLiveValues(ChannelMask);
    General->showLiveValues(live, pressureDecimals);
    const bool failed = live.failed;
    if (failed) {
        // The gauge stopped answering: monitoring ends without a message.
        Timer1->stop();
        stopRecording();
        ClosePort();
        General->SpeedButtonOnline->setChecked(false);
        ShowStatusReady();
        EndCommand();
        ProgressBar->setValue(0);
    }
    General->RadioButtonCom->setChecked(false);
    if (!failed) {
        watchLiveValues(live);  // the chart and the recording, once the tick's exchanges are done
    }
    // The values are seen now, between ticks, and not in the wait before the next tick's first request.
    paintChanges();
}

// Live monitoring: the channels of the gauge four times a second on the General page.
#include <QLabel>
#include <QProgressBar>
#include <QRadioButton>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>

#include "gauge/number_format.h"
#include "window/tform1.h"

void TForm1::SpeedButtonOnlineClick() {
    const HandlerScope scope(*this);
    bool running = false;
    if (SpeedButtonOnline->isChecked()) {
        BeginCommand();
        OpenPort();
        running = ReadDeviceInfo();
        if (running) {
            Timer1->start();  // the port stays open and the command stays open while monitoring runs
        }
    }
    if (!running) {
        Timer1->stop();
        SpeedButtonOnline->setChecked(false);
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
    RadioButtonCom->setChecked(true);
    setStatusText(QStringLiteral("read actual Values ..."));

    const int pressureDecimals = PressureRangeMax >= 10.0F ? 3 : 4;
    QLabel *const panels[] = {PanelP1, PanelP2, PanelTob1, PanelTob2, PanelT};
    const int decimals[] = {pressureDecimals, pressureDecimals, 1, 1, 1};
    const LiveValues live = session().readLiveValues(ChannelMask);
    for (std::size_t i = 0; i < live.channels.size(); ++i) {
        if (live.channels[i].reached) {
            panels[i]->setText(live.channels[i].value ? formatFixed(*live.channels[i].value, decimals[i])
                                                      : QStringLiteral("---"));
        }
    }
    const bool failed = live.failed;
    if (failed) {
        // The gauge stopped answering: monitoring ends without a message.
        Timer1->stop();
        ClosePort();
        SpeedButtonOnline->setChecked(false);
        ShowStatusReady();
        EndCommand();
        ProgressBar->setValue(0);
    }
    RadioButtonCom->setChecked(false);
}

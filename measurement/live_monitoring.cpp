// Live monitoring: the channels of the gauge four times a second on the General page.
#include <QLabel>
#include <QProgressBar>
#include <QRadioButton>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>

#include "buslink/bus_link.h"
#include "buslink/device_data_map.h"
#include "window/bus_retry.h"
#include "window/number_format.h"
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
    struct Polled {
        std::uint8_t channel;
        std::uint8_t bit;
        QLabel *panel;
        int decimals;
    };
    const Polled channels[] = {{Channel::P1, ChannelBit::P1, PanelP1, pressureDecimals},
                               {Channel::P2, ChannelBit::P2, PanelP2, pressureDecimals},
                               {Channel::Tob1, ChannelBit::Tob1, PanelTob1, 1},
                               {Channel::Tob2, ChannelBit::Tob2, PanelTob2, 1},
                               {Channel::T, ChannelBit::T, PanelT, 1}};
    const std::uint8_t a = busAddressByte();
    bool failed = false;
    for (const Polled &c : channels) {
        c.panel->setText(QStringLiteral("---"));
        if ((ChannelMask & c.bit) == 0) {
            continue;
        }
        float value = 0.0F;
        std::uint8_t status = 0;
        if (callTwice([&] { return bus().BusF73(a, c.channel, value, status); }) != 0) {
            failed = true;
            break;
        }
        c.panel->setText(formatFixed(value, c.decimals));
        if (c.channel == Channel::T) {
            IncrementProgressbar(1);
        }
    }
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

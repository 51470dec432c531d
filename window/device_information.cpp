// The device information readout: identity, ranges, coefficients, channels and the leak test.
#include <QLabel>
#include <QLineEdit>

#include "buslink/device_data_map.h"
#include "window/host.h"
#include "gauge/number_format.h"
#include "window/leak_page.h"
#include "window/tform1.h"

bool TForm1::ReadDeviceInfo() {
    BusAddress = kDeviceBusAddress;
    if (!IdentifyDevice()) {
        return false;
    }
    const DeviceInformation info = session().readDeviceInformation(DeviceType);
    showDeviceInformation(info);
    if (info.error) {
        env_.host->showMessage(info.error->message);
        return false;
    }
    DeviceInfoRead = true;
    return true;
}

// Fills what the readout got before it ended.
void TForm1::showDeviceInformation(const DeviceInformation &info) {
    if (info.serialNumber) {
        Panel6->setText(QString::number(*info.serialNumber));
    }
    if (info.pressureMin) {
        PressureRangeMin = *info.pressureMin;
        Panel8->setText(formatFixed(PressureRangeMin, 1));
    }
    if (info.pressureMax) {
        PressureRangeMax = *info.pressureMax;
        Panel8->setText(Panel8->text() + QStringLiteral(" .. ") + formatFixed(PressureRangeMax, 1) +
                        QStringLiteral(" bar "));
    }
    if (info.temperatureMin) {
        Panel10->setText(formatFixed(*info.temperatureMin, 1));
    }
    if (info.temperatureMax) {
        Panel10->setText(Panel10->text() + QStringLiteral(" .. ") + formatFixed(*info.temperatureMax, 1) +
                         QStringLiteral(" \u00B0C"));
    }
    Adjust->showDeviceInformation(info);
    if (info.channelFlagsAsked) {
        ChannelMask = info.channelMask.value_or(0);
    }
    QLabel *const panels[] = {PanelP1, PanelP2, PanelTob1, PanelTob2, PanelT};
    const int decimals[] = {3, 3, 1, 1, 1};
    for (std::size_t i = 0; i < info.channels.size(); ++i) {
        if (info.channels[i].reached) {
            panels[i]->setText(info.channels[i].value ? formatFixed(*info.channels[i].value, decimals[i])
                                                      : QStringLiteral("---"));
        }
    }
    Leak->showLeakValues(info);
}

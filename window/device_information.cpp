// The device information readout: identity, ranges, coefficients, channels and the leak test.

#include "buslink/device_data_map.h"
#include "window/host.h"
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
    noteDeviceInformation(info);
    return true;
}

// Fills what the readout got before it ended, on every page that shows it.
void TForm1::showDeviceInformation(const DeviceInformation &info) {
    if (info.pressureMin) {
        PressureRangeMin = *info.pressureMin;
    }
    if (info.pressureMax) {
        PressureRangeMax = *info.pressureMax;
    }
    if (info.channelFlagsAsked) {
        ChannelMask = info.channelMask.value_or(0);
    }
    General->showDeviceInformation(info);
    Adjust->showDeviceInformation(info);
    Leak->showLeakValues(info);
}

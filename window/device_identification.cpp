// Identification of the gauge at the other end of the open port.
#include <QLabel>
#include <QStatusBar>

#include "buslink/bus_link.h"
#include "buslink/clock.h"
#include "buslink/device_data_map.h"
#include "window/device_type_table.h"
#include "window/host.h"
#include "window/tform1.h"

namespace {

constexpr std::int16_t kBluetoothIdentifyTimeoutMs = 3000;
constexpr std::int16_t kBluetoothAnswerTimeoutMs = 1000;
constexpr int kPauseStepMs = 100;

}  // namespace

void TForm1::showDevicePicture(const char *name) {
    if (auto *picture = findChild<QLabel *>(QString::fromLatin1(name))) {
        picture->setVisible(true);
    }
}

bool TForm1::IdentifyDevice() {
    BusAddress = kDeviceBusAddress;
    bool result = true;
    FirmwareVersion = 0.0F;
    for (const char *name : kDevicePictures) {
        if (auto *picture = findChild<QLabel *>(QString::fromLatin1(name))) {
            picture->setVisible(false);
        }
    }
    LabelTyp->setText(QStringLiteral("-------"));
    LabelComport->setText(QString());
    setStatusText(QStringLiteral("Read Data ..."));
    IncrementProgressbar(1);
    if (BluetoothPort) {
        bus().SetBusTimeout(kBluetoothIdentifyTimeoutMs);
    }

    std::uint8_t d1 = 0, d2 = 0, d3 = 0, d4 = 0, d5 = 0, d6 = 0;
    BusResult r = bus().BusF48(busAddressByte(), d1, d2, d3, d4, d5, d6);
    IncrementProgressbar(1);
    if (r != 0) {
        r = bus().BusF48(busAddressByte(), d1, d2, d3, d4, d5, d6);
        IncrementProgressbar(1);
    }
    if (r != 0) {
        env_.clock->sleep(kPauseStepMs);
        for (int i = 0; i < 9; ++i) {
            IncrementProgressbar(1);
            env_.clock->sleep(kPauseStepMs);
        }
        r = bus().BusF48(busAddressByte(), d1, d2, d3, d4, d5, d6);
        IncrementProgressbar(1);
    }

    if (r != 0) {
        result = false;
    } else {
        if (BluetoothPort) {
            bus().SetBusTimeout(kBluetoothAnswerTimeoutMs);
        }
        FirmwareVersion = static_cast<float>(d3 + d4 / 100.0);
        Panel1->setText(QStringLiteral("%1.%2").arg(d1).arg(d2));
        Panel3->setText((d3 < 10 ? QStringLiteral("0") : QString()) + QStringLiteral("%1.%2").arg(d3).arg(d4));
        Panel5->setText(QString::number(d6));
        DeviceClass = d1;
        DeviceGroup = d2;
        const std::optional<DeviceKind> kind = lookupDeviceType(d1, d2, d3, d4);
        if (!kind) {
            env_.host->showMessage(QStringLiteral("Unknown Device !."));
            LabelTyp->setText(QStringLiteral("unknown"));
            showDevicePicture("ImageQuestionmark");
            endProgram();
            return false;  // reached only where ending the program returns (tests)
        }
        DeviceType = kind->deviceType;
        LabelTyp->setText(kind->label);
        showDevicePicture(kind->picture);
    }
    StatusBar1->repaint();
    ApplyUnitsProfile(DeviceType);
    return result;
}

// Identification of the gauge at the other end of the open port.
#include <QLabel>
#include <QStatusBar>

#include "buslink/device_data_map.h"
#include "gauge/device_type_table.h"
#include "window/host.h"
#include "window/tform1.h"

void TForm1::showDevicePicture(const char *name) {
    if (auto *picture = findChild<QLabel *>(QString::fromLatin1(name))) {
        picture->setVisible(true);
    }
}

bool TForm1::IdentifyDevice() {
    BusAddress = kDeviceBusAddress;
    FirmwareVersion = 0.0F;
    for (const char *name : kDevicePictures) {
        if (auto *picture = findChild<QLabel *>(QString::fromLatin1(name))) {
            picture->setVisible(false);
        }
    }
    LabelTyp->setText(QStringLiteral("-------"));
    General->showPortText(QString());
    setStatusText(QStringLiteral("Read Data ..."));

    const Identification identification = session().identify();
    if (identification.ok()) {
        const DeviceIdentity &id = identification.identity;
        lastIdentity_ = {id.bytes[0], id.bytes[1], id.bytes[2], id.bytes[3]};
        FirmwareVersion = id.firmwareVersion();
        General->showIdentity(id);
        DeviceClass = id.deviceClass();
        DeviceGroup = id.deviceGroup();
        if (!id.kind) {
            env_.host->showMessage(QStringLiteral("Unknown Device !."));
            LabelTyp->setText(QStringLiteral("unknown"));
            showDevicePicture("ImageQuestionmark");
            endProgram();
            return false;  // reached only where ending the program returns (tests)
        }
        DeviceType = id.kind->deviceType;
        LabelTyp->setText(id.kind->label);
        showDevicePicture(id.kind->picture);
    }
    StatusBar1->update();
    ApplyUnitsProfile(DeviceType);
    return identification.ok();
}

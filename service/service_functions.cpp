// Service function codes: the configuration check and repair, and the two resolution changes.
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "buslink/device_data_map.h"
#include "service/service_secrets.h"
#include "window/host.h"
#include "window/tform1.h"

// The codes are tried in this order and the first match runs, so if two functions were given the
// same code, only the earlier could be reached.
void TForm1::Button1Click() {
    const HandlerScope scope(*this);
    const ServiceSecrets secrets(env_.settingsFile);
    const QString code = EditFunctionCode->text();
    if (secrets.matches(ServiceSecret::ConfigurationCheck, code)) {
        runConfigurationCheck();
    } else if (secrets.matches(ServiceSecret::ResolutionByCoefficient, code)) {
        runResolutionByCoefficient();
    } else if (secrets.matches(ServiceSecret::ResolutionByScale, code)) {
        runResolutionByScale();
    } else {
        env_.host->showMessage(QStringLiteral("Function-code not valid."));
    }
}

void TForm1::runConfigurationCheck() {
    BeginCommand();
    OpenPort();
    for (QLabel *label : LabelOut) {
        // The last report is cleared first, because showServiceReport() leaves labels without a
        // new value untouched. repaint() draws at once instead of at the next pass of the event
        // loop, so old results are gone before the device is read.
        label->setText(QStringLiteral("........."));
    }
    LabelOutputText->setText(QStringLiteral("........."));
    LabelOutputText->repaint();
    TabSheetOthers->repaint();
    // The configuration is read only after the device information was. This exit, like the normal
    // one, closes the port before ending the command.
    if (!ReadDeviceInfo() || !ReadUnitConfiguration()) {
        ShowStatusError();
        ClosePort();
        EndCommand();
        return;
    }
    showServiceReport(session().checkConfiguration(DeviceClass, DeviceGroup));
    ShowStatusReady();
    WriteButton->setEnabled(true);
    ClosePort();
    EndCommand();
}

// The common end of both resolution changes. The ready state is set first and the error put over
// it, so the write button is enabled either way; a report that did not fail but has a lastCode
// other than 0 still shows the error.
void TForm1::endResolutionProcedure(bool failed, std::int16_t lastCode) {
    ShowStatusReady();
    WriteButton->setEnabled(true);
    if (failed || lastCode != 0) {
        ShowStatusError();
    }
    ClosePort();
    EndCommand();
}

// On true the port is open and the command is running, and the caller must finish with
// endResolutionProcedure(). On false that has been done already, so the caller just returns.
bool TForm1::beginResolutionProcedure(std::uint8_t classA, std::uint8_t classB, const QString &wrongDevice) {
    BeginCommand();
    OpenPort();
    if (!ReadDeviceInfo() || !ReadUnitConfiguration()) {
        endResolutionProcedure(true, 0);
        return false;
    }
    // Stands until something replaces it: a report without an output text leaves it showing.
    LabelOutputText->setText(QStringLiteral("Device not supported"));
    if (DeviceClass != classA && DeviceClass != classB) {
        env_.host->showMessage(wrongDevice);
        LabelOutputText->setText(QStringLiteral("Device not valid. No changes made."));
        endResolutionProcedure(true, 0);
        return false;
    }
    return true;
}

void TForm1::runResolutionByCoefficient() {
    if (!beginResolutionProcedure(DeviceClassCode::Sikt, DeviceClassCode::Drov,
                                  QStringLiteral("Wrong device !  Not Class 10 or 11"))) {
        return;
    }
    const ServiceReport report = session().changeResolutionByCoefficient();
    showServiceReport(report);
    endResolutionProcedure(report.failed, report.lastCode);
}

void TForm1::runResolutionByScale() {
    if (!beginResolutionProcedure(DeviceClassCode::Tarn, 2, QStringLiteral("Wrong device !  Not Class 7 or 2"))) {
        return;
    }
    const ServiceReport report = session().changeResolutionByScale(PressureRangeMin, PressureRangeMax);
    showServiceReport(report);
    endResolutionProcedure(report.failed, report.lastCode);
}

// Labels are matched by index, so a report may not have more of them than LabelOut. The messages
// come last, when the labels already show the result.
void TForm1::showServiceReport(const ServiceReport &report) {
    for (std::size_t i = 0; i < report.labels.size(); ++i) {
        if (report.labels[i]) {
            LabelOut[i]->setText(*report.labels[i]);
        }
    }
    if (report.outputText) {
        LabelOutputText->setText(*report.outputText);
    }
    for (const QString &message : report.messages) {
        env_.host->showMessage(message);
    }
}

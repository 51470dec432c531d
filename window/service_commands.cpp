// Extended mode and the service function codes: the password opens the service page for the rest of the run,
// and a function code runs the configuration check and repair or one of the two resolution changes.
#include <QPushButton>
#include <QTabWidget>

#include "buslink/device_data_map.h"
#include "service/service_secrets.h"
#include "window/host.h"
#include "window/others_page.h"
#include "window/tform1.h"

void TForm1::Special1Click() {
    // Cancel counts as an empty entry. While the stored password cannot be read, the prompt says why.
    const ServiceSecrets secrets(env_.settingsFile);
    QString prompt = QStringLiteral("Tip in password ...");
    if (const QString problem = secrets.problem(ServiceSecret::Password); !problem.isEmpty()) {
        prompt += QStringLiteral("\n\n%1\nNo password opens the service page.").arg(problem);
    }
    const QString entry = env_.host->askPassword(QStringLiteral("Password"), prompt).value_or(QString());
    if (secrets.matches(ServiceSecret::Password, entry)) {
        setTabVisible(TabSheetOthers, true);
    } else {
        env_.host->showMessage(QStringLiteral("Wrong password..."));
    }
}

void TForm1::ButtonChangeCodesClick() {
    const std::optional<std::array<QString, 4>> values = env_.host->askServiceSecrets();
    if (!values) {
        return;
    }
    const ServiceSecret secrets[4] = {ServiceSecret::Password, ServiceSecret::ConfigurationCheck,
                                      ServiceSecret::ResolutionByCoefficient, ServiceSecret::ResolutionByScale};
    const ServiceSecrets store(env_.settingsFile);
    bool saved = true;
    for (std::size_t i = 0; i < 4; ++i) {
        if (!(*values)[i].isEmpty()) {
            saved = store.change(secrets[i], (*values)[i]) && saved;
        }
    }
    if (!saved) {
        env_.host->showMessage(QStringLiteral("Cannot write the settings file %1: the codes were not changed.")
                                   .arg(QString::fromStdString(env_.settingsFile.string())));
    }
}

void TForm1::Button1Click() {
    const HandlerScope scope(*this);
    const ServiceSecrets secrets(env_.settingsFile);
    const QString code = TabSheetOthers->EditFunctionCode->text();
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
    TabSheetOthers->clearReport();
    if (!ReadDeviceInfo() || !ReadUnitConfiguration()) {
        ShowStatusError();
        ClosePort();
        EndCommand();
        return;
    }
    showServiceReport(session().checkConfiguration(DeviceClass, DeviceGroup));
    ShowStatusReady();
    Units->setWriteEnabled(true);
    ClosePort();
    EndCommand();
}

void TForm1::endResolutionProcedure(bool failed, std::int16_t lastCode) {
    ShowStatusReady();
    Units->setWriteEnabled(true);
    if (failed || lastCode != 0) {
        ShowStatusError();
    }
    ClosePort();
    EndCommand();
}

bool TForm1::beginResolutionProcedure(std::uint8_t classA, std::uint8_t classB, const QString &wrongDevice) {
    BeginCommand();
    OpenPort();
    if (!ReadDeviceInfo() || !ReadUnitConfiguration()) {
        endResolutionProcedure(true, 0);
        return false;
    }
    TabSheetOthers->showOutputText(QStringLiteral("Device not supported"));
    if (DeviceClass != classA && DeviceClass != classB) {
        env_.host->showMessage(wrongDevice);
        TabSheetOthers->showOutputText(QStringLiteral("Device not valid. No changes made."));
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

void TForm1::showServiceReport(const ServiceReport &report) {
    TabSheetOthers->showServiceReport(report);
    for (const QString &message : report.messages) {
        env_.host->showMessage(message);
    }
}

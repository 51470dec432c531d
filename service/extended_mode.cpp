// Extended mode: the service password opens the service page for the rest of the run.
#include <QTabWidget>

#include "service/service_secrets.h"
#include "window/host.h"
#include "window/tform1.h"

// The entry is checked against the settings file as it is at the click, so a changed password
// counts from the next entry on. A match shows the page; a wrong entry leaves the tabs as they
// are.
void TForm1::Special1Click() {
    // Cancel counts as an empty entry.
    const QString entry =
        env_.host->askPassword(QStringLiteral("Password"), QStringLiteral("Tip in password ...")).value_or(QString());
    if (ServiceSecrets(env_.settingsFile).matches(ServiceSecret::Password, entry)) {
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
    // The dialog's values are matched to these by index, so both must keep the same order.
    const ServiceSecret secrets[4] = {ServiceSecret::Password, ServiceSecret::ConfigurationCheck,
                                      ServiceSecret::ResolutionByCoefficient, ServiceSecret::ResolutionByScale};
    const ServiceSecrets store(env_.settingsFile);
    bool saved = true;
    for (std::size_t i = 0; i < 4; ++i) {
        // A field left empty keeps its present code.
        if (!(*values)[i].isEmpty()) {
            // change() stands before saved, so the remaining fields are still tried after one has
            // failed.
            saved = store.change(secrets[i], (*values)[i]) && saved;
        }
    }
    if (!saved) {
        env_.host->showMessage(QStringLiteral("Cannot write the settings file %1: the codes were not changed.")
                                   .arg(QString::fromStdString(env_.settingsFile.string())));
    }
}

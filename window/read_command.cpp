// The Read command: the gauge's information onto the General page and its configuration onto the Units page.
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>

#include "buslink/clock.h"
#include "gauge/connection_check.h"
#include "window/host.h"
#include "window/tform1.h"

void TForm1::ReadButtonClick() {
    const HandlerScope scope(*this);
    BeginCommand();
    ShowPortKind();
    TabSheets->setCurrentWidget(General);
    General->SpeedButtonOnline->setEnabled(false);
    General->clearReadout();
    OpenPort();
    const bool opened = PortOpen;
    IncrementProgressbar(1);
    bool read = false;
    if (ReadDeviceInfo()) {
        if (ReadUnitConfiguration()) {
            ShowStatusReady();
            Units->setWriteEnabled(true);
            read = true;
        } else {
            ShowStatusError();
        }
    } else {
        ShowStatusError();
    }
    ClosePort();
    General->SpeedButtonOnline->setEnabled(true);
    EndCommand();
    if (!read) {
        // The last step's text ("done...") must not stand for the outcome.
        setStatusText(
            opened ? QStringLiteral("Read failed: the gauge on COM%1 did not answer as expected.").arg(PortNumber)
                   : QStringLiteral("Read failed: COM%1 could not be opened.").arg(PortNumber));
    }
    CheckConnectionOffer->setVisible(!read);
}

void TForm1::CheckConnectionClick() {
    if (commandRunning()) {
        env_.host->showMessage(QStringLiteral("Stop live monitoring first: the check needs the port."));
        return;
    }
    const HandlerScope scope(*this);
    CheckConnectionOffer->hide();
    const int port = ComboBoxComPort->currentIndex() + 1;
    ConnectionCheckSetup setup(env_.bus->clock());
    setup.port = port;
    setup.catalog = env_.portCatalog;
    setup.settingsFile = env_.settingsFile;
    setup.lineFactory = env_.bus->lineFactory();
    setup.bluetooth = BluetoothPort || CheckBoxBtCom->isChecked();
    setStatusText(QStringLiteral("Checking the connection of COM%1 ...").arg(port));
    const std::vector<ConnectionFinding> findings = checkConnection(setup);
    // The verdict, which is the last finding, stays in the status bar once the report is closed.
    const bool answered = !findings.empty() && findings.back().kind == ConnectionFinding::Kind::Answered;
    setStatusText(answered ? findings.back().text
                           : QStringLiteral("The check of COM%1 found no working gauge.").arg(port));
    env_.host->showMessage(
        QStringLiteral("Connection check of COM%1\n\n%2").arg(port).arg(connectionReportText(findings)));
}

// The frame of every command: busy state, opening and closing the port, status indicator and progress bar.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include "window/host.h"
#include "window/leak_page.h"
#include "window/tform1.h"

namespace {

constexpr int kProgressMaximum = 30;

void showOnly(QLabel *visible, QLabel *hidden1, QLabel *hidden2) {
    hidden1->setVisible(false);
    hidden2->setVisible(false);
    visible->setVisible(true);
    visible->update();
}

}  // namespace

void TForm1::ShowStatusBusy() {
    showOnly(ImageTarn2ok, ImageTarn2, ImageTarn2Error);
    LabelReadyBusyError->setText(QStringLiteral("Busy"));
    LabelReadyBusyError->update();
}

void TForm1::ShowStatusReady() {
    showOnly(ImageTarn2, ImageTarn2ok, ImageTarn2Error);
    LabelReadyBusyError->setText(QStringLiteral("Ready"));
    LabelReadyBusyError->update();
}

void TForm1::ShowStatusError() {
    showOnly(ImageTarn2Error, ImageTarn2, ImageTarn2ok);
    LabelReadyBusyError->setText(QStringLiteral("Error"));
    LabelReadyBusyError->update();
    env_.host->beep();
}

void TForm1::IncrementProgressbar(std::uint8_t step) {
    if (ProgressBar->value() >= kProgressMaximum) {
        ProgressBar->setValue(1);
    } else {
        ProgressBar->setValue(ProgressBar->value() + step);
    }
    ProgressBar->update();
}

void TForm1::BeginCommand() {
    ++commandDepth_;
    ShowStatusBusy();
    for (QWidget *w :
         {static_cast<QWidget *>(ComboBoxComPort), static_cast<QWidget *>(ReadButton),
          static_cast<QWidget *>(Adjust->ButtonFactorySetting), static_cast<QWidget *>(Leak->ButtonWriteLeak),
          static_cast<QWidget *>(Adjust->ButtonReadZero), static_cast<QWidget *>(Adjust->ButtonReadFs)}) {
        w->setEnabled(false);
    }
    ProgressBar->setValue(1);
    ProgressBar->update();
}

void TForm1::EndCommand() {
    for (QWidget *w :
         {static_cast<QWidget *>(ComboBoxComPort), static_cast<QWidget *>(ReadButton),
          static_cast<QWidget *>(Adjust->ButtonFactorySetting), static_cast<QWidget *>(Leak->ButtonWriteLeak)}) {
        w->setEnabled(true);
    }
    ProgressBar->setValue(0);
    ProgressBar->update();
    commandDepth_ = std::max(0, commandDepth_ - 1);
    if (commandDepth_ == 0) {
        recordsAfterCommand();
    }
}

void TForm1::OpenPort() {
    if (CheckBoxBtCom->isChecked()) {
        BluetoothPort = true;
    }
    if (PortOpen) {
        session_.link().CloseComPort();
        PortOpen = false;
        setStatusText(QString());
    }
    PortNumber = ComboBoxComPort->currentIndex() + 1;
    showRecordsInUse(PortNumber);
    setStatusText(QStringLiteral("open Com-Port %1").arg(PortNumber) +
                  (BluetoothPort ? QStringLiteral(" (Bluetooth connection)") : QStringLiteral(" (Seriel connection)")));
    if (session().open(static_cast<std::int16_t>(PortNumber)) != 0) {
        env_.host->showMessage(QStringLiteral("Can`t open comport N` %1").arg(PortNumber));
        return;
    }
    PortOpen = true;
    setStatusText(QStringLiteral("Port %1 in use").arg(PortNumber));
}

void TForm1::ClosePort() {
    if (!PortOpen) {
        return;
    }
    setStatusText(QStringLiteral("close Com-Port..."));
    ProgressBar->setValue(kProgressMaximum);
    ProgressBar->update();
    PortOpen = false;
    session().close();  // on a Bluetooth port with a pause in progress steps
    setStatusText(QStringLiteral("done..."));
}

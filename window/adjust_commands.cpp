// Digital adjust: factory coefficients, reading actual values, and a two-point adjustment of zero and gain.
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <cmath>

#include "window/host.h"
#include "window/tform1.h"

namespace {

// A readout after the write that fails: the code shown is 0.
const QString kInitError = QStringLiteral("Communication-Error.  N\u00B0 Init  Code 0");

}  // namespace

void TForm1::ButtonFactorySettingClick() {
    const HandlerScope scope(*this);
    BeginCommand();
    OpenPort();
    bool enableRead = true;
    if (ReadDeviceInfo()) {
        if (const std::optional<GaugeError> error = session().writeAdjustFactors(0.0F, 1.0F)) {
            env_.host->showMessage(error->message);
            enableRead = false;
        } else if (!ReadDeviceInfo()) {
            env_.host->showMessage(kInitError);
            enableRead = false;
        } else {
            Adjust->setWriteEnabled(true);
        }
    }
    if (enableRead) {
        Adjust->setReadButtonsEnabled(true);
    }
    ClosePort();
    ShowStatusReady();
    EndCommand();
    ProgressBar->setValue(0);
}

void TForm1::EditNpIstDblClick(QObject *sender) {
    const HandlerScope scope(*this);
    BeginCommand();
    OpenPort();
    if (IdentifyDevice()) {
        float value = 0.0F;
        if (session().readActualPressure(value) == 0) {
            ShowStatusReady();
            Adjust->showActualValue(sender, value);
        } else {
            ShowStatusError();
        }
    } else {
        ShowStatusError();
    }
    ClosePort();
    EndCommand();
    Adjust->setReadButtonsEnabled(true);
}

void TForm1::ButtonGainZeroClick() {
    const HandlerScope scope(*this);
    Adjust->setWriteEnabled(false);
    QString error;
    const std::optional<AdjustPage::Input> input = Adjust->adjustInput(error);
    if (!input) {
        env_.host->showMessage(error);
        return;
    }
    const float fsIst = input->fsIst;
    const float npIst = input->npIst;
    const float fsSoll = input->fsSoll;
    const float npSoll = input->npSoll;
    // Each named result is kept as a 32-bit real; the product in the zero is not rounded on its own.
    const float actualSpan = fsIst - npIst;
    const float targetSpan = fsSoll - npSoll;
    if (actualSpan == 0.0F) {
        env_.host->showMessage(
            QStringLiteral("The actual values at zero and at full scale are equal: "
                           "no gain can be computed."));
        return;
    }
    const float gain = static_cast<float>(static_cast<long double>(targetSpan) / actualSpan);
    const float zero = static_cast<float>(static_cast<long double>(npSoll) - static_cast<long double>(npIst) * gain);
    if (!std::isfinite(gain) || !std::isfinite(zero)) {
        env_.host->showMessage(QStringLiteral("The computed gain or zero is out of range: nothing was written."));
        return;
    }
    Adjust->showCalculated(zero, gain);

    BeginCommand();
    OpenPort();
    if (ReadDeviceInfo()) {
        if (const std::optional<GaugeError> error = session().writeAdjustFactors(zero, gain)) {
            env_.host->showMessage(error->message);
        } else if (!ReadDeviceInfo()) {
            env_.host->showMessage(kInitError);
        }
    }
    Adjust->showAdjustInput(fsIst, npIst, fsSoll, npSoll);
    ClosePort();
    ShowStatusReady();
    EndCommand();
    Adjust->setWriteEnabled(false);
    ProgressBar->setValue(0);
}

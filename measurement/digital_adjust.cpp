// Digital adjust: factory coefficients, reading actual values, and a two-point adjustment of zero and gain.
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <cmath>

#include "window/host.h"
#include "gauge/number_format.h"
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
            ButtonGainZero->setEnabled(true);
        }
    }
    if (enableRead) {
        ButtonReadZero->setEnabled(true);
        ButtonReadFs->setEnabled(true);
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
            (sender == ButtonReadZero ? EditNpIst : EditFsIst)->setText(formatFixed(value, 6));
        } else {
            ShowStatusError();
        }
    } else {
        ShowStatusError();
    }
    ClosePort();
    EndCommand();
    ButtonReadZero->setEnabled(true);
    ButtonReadFs->setEnabled(true);
}

void TForm1::ButtonGainZeroClick() {
    const HandlerScope scope(*this);
    ButtonGainZero->setEnabled(false);
    struct Field {
        QLineEdit *edit;
        const char *caption;
        float value = 0.0F;
    };
    Field fields[] = {{EditFsIst, "Value @ FS :"},
                      {EditNpIst, "Value @ Zero :"},
                      {EditFsSoll, "Target FS :"},
                      {EditNpSoll, "Target Zero  :"}};
    for (Field &f : fields) {
        const std::optional<float> value = parseLocaleSingle(f.edit->text());
        if (!value) {
            env_.host->showMessage(
                QStringLiteral("%1 \"%2\" is not a number.").arg(QString::fromLatin1(f.caption), f.edit->text()));
            return;
        }
        f.value = *value;
    }
    const float fsIst = fields[0].value;
    const float npIst = fields[1].value;
    const float fsSoll = fields[2].value;
    const float npSoll = fields[3].value;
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
    EditCustomZero->setText(formatShort(zero));
    EditCustomGain->setText(formatShort(gain));

    BeginCommand();
    OpenPort();
    if (ReadDeviceInfo()) {
        if (const std::optional<GaugeError> error = session().writeAdjustFactors(zero, gain)) {
            env_.host->showMessage(error->message);
        } else if (!ReadDeviceInfo()) {
            env_.host->showMessage(kInitError);
        }
    }
    EditFsIst->setText(formatShort(fsIst));
    EditNpIst->setText(formatShort(npIst));
    EditFsSoll->setText(formatShort(fsSoll));
    EditNpSoll->setText(formatShort(npSoll));
    ClosePort();
    ShowStatusReady();
    EndCommand();
    ButtonGainZero->setEnabled(false);
    ProgressBar->setValue(0);
}

// Digital adjust: factory coefficients, reading actual values, and a two-point adjustment of zero and gain.
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>

#include "gauge/adjust_factors.h"
#include "gauge/error_messages.h"
#include "window/host.h"
#include "window/tform1.h"

namespace {

// Shown when the factors were written but the device could not be read again afterwards.
const QString kInitError = adjustReadbackError();

}  // namespace

// Writes zero 0 and gain 1 between two readouts: the first must succeed before anything is
// written, the second confirms that the gauge still answers.
void TForm1::ButtonFactorySettingClick() {
    const HandlerScope scope(*this);
    BeginCommand();
    OpenPort();
    // Stays true when the first readout fails, as nothing was written then. A failed write or
    // second readout leaves the read buttons as they were.
    bool enableRead = true;
    if (ReadDeviceInfo()) {
        if (const std::optional<GaugeError> error = session().writeAdjustFactors(0.0F, 1.0F)) {
            showFailure(*error);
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

// The sender is passed on so that the page can tell which field asked for the value.
void TForm1::EditNpIstDblClick(QObject *sender) {
    const HandlerScope scope(*this);
    BeginCommand();
    OpenPort();
    if (IdentifyDevice()) {
        float value = 0.0F;
        // Zero means success; on any other result the page keeps its old value.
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

// Input, calculation and the user's consent are all settled before the port is opened, so giving
// up at any of these steps leaves the gauge untouched.
void TForm1::ButtonGainZeroClick() {
    const HandlerScope scope(*this);
    // Has to be taken before the next line disables the button. It is used only when the user
    // declines the question; after invalid input writing stays disabled.
    const bool writable = Adjust->ButtonGainZero->isEnabled();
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
    const std::optional<AdjustFactors> factors = computeAdjustFactors(fsIst, npIst, fsSoll, npSoll, error);
    if (!factors) {
        env_.host->showMessage(error);
        return;
    }
    const float zero = factors->zero;
    const float gain = factors->gain;
    // Shown before the question, so the user can see the values being doubted.
    Adjust->showCalculated(zero, gain);
    // The zero is judged by the range of the last readout (none yet: 0 to 0, which judges nothing).
    const QStringList doubts = doubtfulAdjustFactors(*factors, PressureRangeMin, PressureRangeMax);
    if (!doubts.isEmpty() &&
        !env_.host->askQuestion(joinedDoubts(doubts) + (doubts.size() == 1 ? QStringLiteral(": write it anyway?")
                                                                           : QStringLiteral(": write them anyway?")))) {
        Adjust->setWriteEnabled(writable);  // nothing was written: the values can be corrected and written
        return;
    }

    BeginCommand();
    OpenPort();
    // The device must answer before the factors are written, and it is read once more after a
    // successful write.
    if (ReadDeviceInfo()) {
        if (const std::optional<GaugeError> error = session().writeAdjustFactors(zero, gain)) {
            showFailure(*error);
        } else if (!ReadDeviceInfo()) {
            env_.host->showMessage(kInitError);
        }
    }
    // Puts back the four values taken before the exchange, whether or not the write succeeded.
    Adjust->showAdjustInput(fsIst, npIst, fsSoll, npSoll);
    ClosePort();
    ShowStatusReady();
    EndCommand();
    // Another adjustment needs writing to be enabled again, as ButtonFactorySettingClick does
    // after a successful reset.
    Adjust->setWriteEnabled(false);
    ProgressBar->setValue(0);
}

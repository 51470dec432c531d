// Leak settings: the stop time of the leak test, limited by the firmware.
#include <QTabWidget>

#include "gauge/leak_stop_time.h"
#include "window/host.h"
#include "window/leak_page.h"
#include "window/tform1.h"

namespace {

const QString kNotWholeNumbers = leakStopTimeNotWholeNumbers();

}  // namespace

bool TForm1::oldLeakFirmware() const {
    return isOldLeakFirmware(FirmwareVersion);
}

void TForm1::EditLeakKeyPress(QChar &key) {
    if (key != QChar(8) && !(key >= QChar('0') && key <= QChar('9'))) {
        key = QChar(0);
    }
}

void TForm1::EditLeakhChange() {
    if (!Leak->applyHoursRule(oldLeakFirmware())) {
        env_.host->showMessage(kNotWholeNumbers);
    }
}

void TForm1::EditLeakMinChange() {
    if (!Leak->applyMinutesRule(oldLeakFirmware())) {
        env_.host->showMessage(kNotWholeNumbers);
    }
}

void TForm1::EditLeakSecChange() {
    if (!Leak->applySecondsRule()) {
        env_.host->showMessage(kNotWholeNumbers);
    }
}

void TForm1::ButtonWriteLeakClick() {
    const HandlerScope scope(*this);
    // The limits are applied and shown before the port is opened, so the fields show what is sent.
    const std::optional<int> total = Leak->limitedStopTime(oldLeakFirmware());
    if (!total) {
        env_.host->showMessage(kNotWholeNumbers);
        return;
    }
    BeginCommand();
    OpenPort();
    if (ReadDeviceInfo()) {
        if (const std::optional<GaugeError> error = session().writeLeakStopTime(*total)) {
            showFailure(*error);
        }
    }
    ClosePort();
    ShowStatusReady();
    EndCommand();
    TabSheets->setCurrentWidget(Leak);
}

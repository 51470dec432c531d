// Leak settings: the stop time of the leak test, limited by the firmware.
#include <algorithm>

#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>

#include "buslink/device_data_map.h"
#include "window/host.h"
#include "window/tform1.h"

namespace {

constexpr int kOldMaxHours = 1;
constexpr int kNewMaxHours = 18;
constexpr int kOldMaxMinutesWithHours = 39;

const QString kNotWholeNumbers =
    QStringLiteral("The leak stop time must be whole numbers of hours, minutes and seconds.");

// The fields hold digits only; a sign, a blank or any other character (a paste can bring them) makes the
// text no number of these fields.
std::optional<int> integerOf(const QLineEdit *edit) {
    const QString text = edit->text();
    const bool digitsOnly = !text.isEmpty() && std::all_of(text.begin(), text.end(), [](QChar c) {
        return c >= QChar('0') && c <= QChar('9');
    });
    bool ok = false;
    const int value = digitsOnly ? text.toInt(&ok) : 0;
    return ok ? std::optional<int>(value) : std::nullopt;
}

// Applies a rule to a field: empty becomes "0". Answers false for a text that is no number (only a paste
// can make one): it is left for the user to mend, and the write refuses it too.
template <class Rule>
bool applyFieldRule(QLineEdit *edit, Rule rule) {
    if (edit->text().isEmpty()) {
        edit->setText(QStringLiteral("0"));
        return true;
    }
    const std::optional<int> value = integerOf(edit);
    if (!value) {
        return false;
    }
    const int limited = rule(*value);
    if (limited != *value) {
        edit->setText(QString::number(limited));
    }
    return true;
}

}  // namespace

// Firmware up to 11.19 counts as old; the constant lies between two neighbouring weeks.
bool TForm1::oldLeakFirmware() const {
    return static_cast<long double>(FirmwareVersion) <= static_cast<long double>(11.191L);
}

void TForm1::EditLeakKeyPress(QChar &key) {
    if (key != QChar(8) && !(key >= QChar('0') && key <= QChar('9'))) {
        key = QChar(0);
    }
}

void TForm1::EditLeakhChange() {
    const int maxHours = oldLeakFirmware() ? kOldMaxHours : kNewMaxHours;
    if (!applyFieldRule(EditLeakh, [&](int h) { return h > maxHours ? maxHours : h; })) {
        env_.host->showMessage(kNotWholeNumbers);
    }
}

void TForm1::EditLeakMinChange() {
    const bool old = oldLeakFirmware();
    const int hours = integerOf(EditLeakh).value_or(0);
    const bool isNumber = applyFieldRule(EditLeakMin, [&](int m) {
        if (old && hours > 0 && m > kOldMaxMinutesWithHours) {
            m = kOldMaxMinutesWithHours;
        }
        return m > 59 ? 0 : m;
    });
    if (!isNumber) {
        env_.host->showMessage(kNotWholeNumbers);
    }
}

void TForm1::EditLeakSecChange() {
    if (!applyFieldRule(EditLeakSec, [](int s) { return s > 59 ? 59 : s; })) {
        env_.host->showMessage(kNotWholeNumbers);
    }
}

void TForm1::ButtonWriteLeakClick() {
    const HandlerScope scope(*this);
    const std::optional<int> hours = integerOf(EditLeakh);
    const std::optional<int> minutes = integerOf(EditLeakMin);
    const std::optional<int> seconds = integerOf(EditLeakSec);
    if (!hours || !minutes || !seconds) {
        env_.host->showMessage(kNotWholeNumbers);
        return;
    }
    int total = *hours * 3600 + *minutes * 60 + *seconds;
    if (total > kLeakStopLimitSeconds) {
        total = kLeakStopLimitSeconds;
        EditLeakh->setText(QStringLiteral("18"));
        EditLeakMin->setText(QStringLiteral("0"));
        EditLeakSec->setText(QStringLiteral("0"));
    }
    if (oldLeakFirmware() && total > kLeakStopLimitOldFirmware) {
        total = kLeakStopLimitOldFirmware;
        EditLeakh->setText(QStringLiteral("1"));
        EditLeakMin->setText(QStringLiteral("39"));
        EditLeakSec->setText(QStringLiteral("59"));
    }

    BeginCommand();
    OpenPort();
    if (ReadDeviceInfo()) {
        if (const std::optional<GaugeError> error = session().writeLeakStopTime(total)) {
            env_.host->showMessage(error->message);
        }
    }
    ClosePort();
    ShowStatusReady();
    EndCommand();
    TabSheets->setCurrentWidget(Leak);
}

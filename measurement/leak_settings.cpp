// Leak settings: the stop time of the leak test, limited by the firmware.
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>

#include "buslink/bus_functions.h"
#include "buslink/device_data_map.h"
#include "window/bus_retry.h"
#include "window/host.h"
#include "window/tform1.h"

namespace {

constexpr int kOldMaxHours = 1;
constexpr int kNewMaxHours = 18;
constexpr int kOldMaxMinutesWithHours = 39;

std::optional<int> integerOf(const QLineEdit *edit) {
    bool ok = false;
    const int value = edit->text().toInt(&ok);
    return ok ? std::optional<int>(value) : std::nullopt;
}

// Applies a rule to a field: empty becomes "0"; a text that is no integer (only a paste can make one) is
// left for the write to report.
template <class Rule>
void applyFieldRule(QLineEdit *edit, Rule rule) {
    if (edit->text().isEmpty()) {
        edit->setText(QStringLiteral("0"));
        return;
    }
    const std::optional<int> value = integerOf(edit);
    if (!value) {
        return;
    }
    const int limited = rule(*value);
    if (limited != *value) {
        edit->setText(QString::number(limited));
    }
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
    applyFieldRule(EditLeakh, [&](int h) { return h > maxHours ? maxHours : h; });
}

void TForm1::EditLeakMinChange() {
    const bool old = oldLeakFirmware();
    const int hours = integerOf(EditLeakh).value_or(0);
    applyFieldRule(EditLeakMin, [&](int m) {
        if (old && hours > 0 && m > kOldMaxMinutesWithHours) {
            m = kOldMaxMinutesWithHours;
        }
        return m > 59 ? 0 : m;
    });
}

void TForm1::EditLeakSecChange() {
    applyFieldRule(EditLeakSec, [](int s) { return s > 59 ? 59 : s; });
}

void TForm1::ButtonWriteLeakClick() {
    const HandlerScope scope(*this);
    const std::optional<int> hours = integerOf(EditLeakh);
    const std::optional<int> minutes = integerOf(EditLeakMin);
    const std::optional<int> seconds = integerOf(EditLeakSec);
    if (!hours || !minutes || !seconds) {
        env_.host->showMessage(
            QStringLiteral("The leak stop time must be whole numbers of hours, minutes and seconds."));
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
    const auto high = static_cast<std::uint8_t>(total / 256);
    const auto low = static_cast<std::uint8_t>(total % 256);

    BeginCommand();
    OpenPort();
    if (ReadDeviceInfo()) {
        const std::uint8_t a = busAddressByte();
        const BusResult r = callTwice([&] { return BusF101(a, ConfigIndex::LeakStopTime, high, low, 0, 0, 0); });
        if (r != 0) {
            showCodeMessage(QStringLiteral("Communication-Error.  N\u00B0 101  Code "), r);
        }
    }
    ClosePort();
    ShowStatusReady();
    EndCommand();
    TabSheets->setCurrentWidget(Leak);
}

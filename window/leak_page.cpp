// The page "Leak settings".
#include "window/leak_page.h"

#include <QGroupBox>
#include <QPushButton>
#include <algorithm>
#include <cmath>

#include "buslink/device_data_map.h"
#include "gauge/leak_stop_time.h"
#include "gauge/number_format.h"
#include "window/widget_factory.h"

namespace {

// Pads to at least two digits and never cuts: 7 gives "07", 123 gives "123".
QString twoDigits(int n) {
    return (n < 10 ? QStringLiteral("0") : QString()) + QString::number(n);
}

// "hh : mm : ss" of a leak time in seconds; "---" for a value that is no time (NaN, or hours beyond any integer).
QString leakTimeText(float seconds) {
    constexpr double kIntegerHoursLimit = 2147483648.0;  // 2^31: the hours must fit an int
    // The test comes before the cast because converting a real that does not fit an int is
    // undefined in C++.
    if (!std::isfinite(seconds) || std::fabs(static_cast<double>(seconds) / 3600.0) >= kIntegerHoursLimit) {
        return QStringLiteral("---");
    }
    // The casts drop fractions instead of rounding. For 3725.8 seconds h is 1, the rest is about
    // 125.8, m is 2 and s is 5, so the text is "01 : 02 : 05".
    const int h = static_cast<int>(static_cast<double>(seconds) / 3600.0);
    const float v = static_cast<float>(static_cast<double>(seconds) - 3600.0 * h);  // stored back as a 32-bit real
    const int m = static_cast<int>(static_cast<double>(v) / 60.0);
    const int s = static_cast<int>(static_cast<double>(v) - 60.0 * m);
    return twoDigits(h) + QStringLiteral(" : ") + twoDigits(m) + QStringLiteral(" : ") + twoDigits(s);
}

// The fields hold digits only; a sign, a blank or any other character (a paste can bring them) makes the
// text no number of these fields.
std::optional<int> integerOf(const QLineEdit *edit) {
    // toInt() alone would be too lenient: it takes a sign and surrounding blanks, so "+5" would
    // pass as 5.
    const QString text = edit->text();
    const bool digitsOnly = !text.isEmpty() && std::all_of(text.begin(), text.end(),
                                                           [](QChar c) { return c >= QChar('0') && c <= QChar('9'); });
    // Stays false when toInt() is not run, and toInt() sets it to false for digits too large for
    // an int, so both cases end as nullopt.
    bool ok = false;
    const int value = digitsOnly ? text.toInt(&ok) : 0;
    return ok ? std::optional<int>(value) : std::nullopt;
}

// Applies a rule to a field: empty becomes "0". Answers false for a text that is no number (only a paste
// can make one): it is left for the user to mend, and the write refuses it too.
template <class Rule>
bool applyFieldRule(QLineEdit *edit, Rule rule) {
    // An emptied field is not an error, so the user can clear it and type anew; the rule itself is
    // not run on the "0" put there.
    if (edit->text().isEmpty()) {
        edit->setText(QStringLiteral("0"));
        return true;
    }
    const std::optional<int> value = integerOf(edit);
    if (!value) {
        return false;
    }
    const int limited = rule(*value);
    // Numbers are compared, not texts, so "05" stays as typed when 5 is within the limit. Writing
    // just on a difference also matters because setText() signals a change, which can bring the
    // same rule back here; an unchanged value ends that.
    if (limited != *value) {
        edit->setText(QString::number(limited));
    }
    return true;
}

}  // namespace

LeakPage::LeakPage(QWidget *parent) : QWidget(parent) {}

// Has to run before the other methods are used, because the control pointers they follow are null
// until then.
void LeakPage::build() {
    auto *stop = place(new QGroupBox(QStringLiteral("Leak stop time"), this), "GroupBox8", 4, 4, 415, 70);
    EditLeakh = makeEdit(stop, "EditLeakh", QStringLiteral("hour"), QStringLiteral("0"), 10, 28, 36);
    EditLeakh->setMaxLength(2);
    makeLabel(stop, "LabelLeakHour", QStringLiteral("hour"), 50, 31, 40);
    EditLeakMin = makeEdit(stop, "EditLeakMin", QStringLiteral("min"), QStringLiteral("5"), 96, 28, 42);
    // One digit more than the other two fields, so up to 999 can be typed before the minutes rule
    // limits it.
    EditLeakMin->setMaxLength(3);
    makeLabel(stop, "LabelLeakMin", QStringLiteral("min"), 142, 31, 34);
    EditLeakSec = makeEdit(stop, "EditLeakSec", QStringLiteral("sec"), QStringLiteral("0"), 182, 28, 36);
    EditLeakSec->setMaxLength(2);
    makeLabel(stop, "LabelLeakSec", QStringLiteral("sec"), 222, 31, 34);
    ButtonWriteLeak = place(new QPushButton(QStringLiteral("Write"), stop), "ButtonWriteLeak", 300, 22, 100, 32);

    auto *values = place(new QGroupBox(QStringLiteral("Values"), this), "GroupBox7", 4, 80, 415, 130);
    // Each row carries the address of the member that is to receive its panel, so the loop below
    // can fill the page's own pointers.
    struct Row {
        const char *caption;
        const char *panel;
        const char *unit;
        QLabel **field;
    };
    const Row rows[] = {{"Leak time (aktual/stop)", "PanelLeakTime", "[h : min : sec]", &PanelLeakTime},
                        {"Leak value (aktual/stop)", "PanelLeakStopVal", "[bar]", &PanelLeakStopVal},
                        {"Start value ", "PanelLeakStartVal", "[bar]", &PanelLeakStartVal},
                        {"Leak status", "PanelLeakstatus", "", &PanelLeakstatus}};
    int y = 24;
    int number = 0;
    // The rows are 25 apart, at 24, 49, 74 and 99; the captions sit one lower than the panels.
    for (const Row &r : rows) {
        const QByteArray label = "LabelLeakValue" + QByteArray::number(number++);
        makeLabel(values, label.constData(), QString::fromLatin1(r.caption), 8, y + 1, 150);
        *r.field = makePanel(values, r.panel, QString::fromLatin1(r.caption), 160, y, 120);
        const QByteArray unit = "LabelLeakUnit" + QByteArray::number(number);
        makeLabel(values, unit.constData(), QString::fromLatin1(r.unit), 286, y + 1, 120);
        y += 25;
    }
}

bool LeakPage::applyHoursRule(bool oldFirmware) {
    return applyFieldRule(EditLeakh, [&](int h) { return limitLeakHours(h, oldFirmware); });
}

// The limit for the minutes depends on the hours, so the other field is read as well. Hours that
// are empty or no number count as 0 here, so they do not stop the minutes from being checked.
bool LeakPage::applyMinutesRule(bool oldFirmware) {
    const int hours = integerOf(EditLeakh).value_or(0);
    return applyFieldRule(EditLeakMin, [&](int m) { return limitLeakMinutes(m, hours, oldFirmware); });
}

bool LeakPage::applySecondsRule() {
    return applyFieldRule(EditLeakSec, [](int s) { return limitLeakSeconds(s); });
}

// Stricter than the field rules: an empty field is not turned into "0" but makes the whole result
// nullopt, and the fields are left alone.
std::optional<int> LeakPage::limitedStopTime(bool oldFirmware) {
    const std::optional<int> hours = integerOf(EditLeakh);
    const std::optional<int> minutes = integerOf(EditLeakMin);
    const std::optional<int> seconds = integerOf(EditLeakSec);
    if (!hours || !minutes || !seconds) {
        return std::nullopt;
    }
    const LeakStopTime t = limitLeakStopTime(*hours, *minutes, *seconds, oldFirmware);
    // The fields are rewritten just when a limit took effect, so that they agree with the returned
    // seconds; otherwise they stay as typed.
    if (t.limited) {
        showStopTime(t.seconds);
    }
    return t.seconds;
}

// Splits the total so that minutes and seconds stay below 60: 7384 gives 2, 3 and 4. The hours are
// set first because the minutes rule, run on a change, reads the hours field and would otherwise
// judge the new minutes by the old hours.
void LeakPage::showStopTime(int seconds) {
    EditLeakh->setText(QString::number(seconds / 3600));
    EditLeakMin->setText(QString::number((seconds % 3600) / 60));
    EditLeakSec->setText(QString::number(seconds % 60));
}

// A value that is absent from the readout leaves its panel as it was, so older text can remain
// beside new values.
void LeakPage::showLeakValues(const DeviceInformation &info) {
    if (info.leakTime) {
        PanelLeakTime->setText(leakTimeText(*info.leakTime));
        // The status is shown along with the leak time and not by itself; a missing status counts
        // as 0 and reads "stopped".
        PanelLeakstatus->setText(info.leakStatus.value_or(0) != 0 ? QStringLiteral("running")
                                                                  : QStringLiteral("stopped"));
    }
    if (info.leakStopValue) {
        PanelLeakStopVal->setText(formatFixed(*info.leakStopValue, 3));
    }
    if (info.leakStartValue) {
        PanelLeakStartVal->setText(formatFixed(*info.leakStartValue, 3));
    }
}

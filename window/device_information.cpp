// The device information readout: identity, ranges, coefficients, channels and the leak test.
#include <QLabel>
#include <QLineEdit>
#include <cmath>

#include "buslink/bus_link.h"
#include "buslink/device_data_map.h"
#include "window/bus_retry.h"
#include "window/host.h"
#include "window/number_format.h"
#include "window/tform1.h"

namespace {

QString twoDigits(int n) {
    return (n < 10 ? QStringLiteral("0") : QString()) + QString::number(n);
}

// "hh : mm : ss" of a leak time in seconds; "---" for a value that is no time (NaN, or hours beyond any integer).
QString leakTimeText(float seconds) {
    constexpr double kIntegerHoursLimit = 2147483648.0;  // 2^31: the hours must fit an int
    if (!std::isfinite(seconds) || std::fabs(static_cast<double>(seconds) / 3600.0) >= kIntegerHoursLimit) {
        return QStringLiteral("---");
    }
    const int h = static_cast<int>(static_cast<double>(seconds) / 3600.0);
    const float v = static_cast<float>(static_cast<double>(seconds) - 3600.0 * h);  // stored back as a 32-bit real
    const int m = static_cast<int>(static_cast<double>(v) / 60.0);
    const int s = static_cast<int>(static_cast<double>(v) - 60.0 * m);
    return twoDigits(h) + QStringLiteral(" : ") + twoDigits(m) + QStringLiteral(" : ") + twoDigits(s);
}

}  // namespace

bool TForm1::ReadDeviceInfo() {
    BusAddress = kDeviceBusAddress;
    if (!IdentifyDevice()) {
        return false;
    }
    const std::uint8_t a = busAddressByte();
    auto fail = [this](const QString &text, BusResult code) {
        env_.host->showMessage(text + QString::number(code));
        return false;
    };

    IncrementProgressbar(1);
    std::int32_t serial = 0;
    BusResult r = callTwice([&] { return bus().BusF69(a, serial); });
    if (r != 0) {
        return fail(QStringLiteral("Communication-Error.  N\u00B0 69  Code "), r);
    }
    Panel6->setText(QString::number(serial));

    const QString f30 = QStringLiteral("Communication-Error.  N\u00B0 30  Code ");
    float value = 0.0F;
    auto readCoefficient = [&](std::uint8_t number) {
        IncrementProgressbar(1);
        return callTwice([&] { return bus().BusF30(a, number, value); });
    };
    if ((r = readCoefficient(Coefficient::PressureRangeMin)) != 0) {
        return fail(f30, r);
    }
    PressureRangeMin = value;
    EditNpIst->setText(formatFixed(value, 5));
    EditNpSoll->setText(formatFixed(value, 5));
    Panel8->setText(formatFixed(value, 1));
    if ((r = readCoefficient(Coefficient::PressureRangeMax)) != 0) {
        return fail(f30, r);
    }
    PressureRangeMax = value;
    EditFsIst->setText(formatFixed(value, 5));
    EditFsSoll->setText(formatFixed(value, 5));
    Panel8->setText(Panel8->text() + QStringLiteral(" .. ") + formatFixed(value, 1) + QStringLiteral(" bar "));
    if ((r = readCoefficient(Coefficient::TemperatureRangeMin)) != 0) {
        return fail(f30, r);
    }
    Panel10->setText(formatFixed(value, 1));
    if ((r = readCoefficient(Coefficient::TemperatureRangeMax)) != 0) {
        return fail(f30, r);
    }
    Panel10->setText(Panel10->text() + QStringLiteral(" .. ") + formatFixed(value, 1) + QStringLiteral(" \u00B0C"));
    const std::pair<std::uint8_t, QLineEdit *> shownCoefficients[] = {{Coefficient::ZeroKey, EditZeroTaste},
                                                                      {Coefficient::AdjustZero, EditCustomZero},
                                                                      {Coefficient::AdjustGain, EditCustomGain}};
    for (const auto &[number, edit] : shownCoefficients) {
        if ((r = readCoefficient(number)) != 0) {
            return fail(f30, r);
        }
        edit->setText(formatFixed(value, 4));
    }

    IncrementProgressbar(1);
    ChannelMask = 0;
    std::uint8_t d[5] = {};
    r = callTwice([&] { return bus().BusF100(a, ConfigIndex::ChannelFlags, d[0], d[1], d[2], d[3], d[4]); });
    if (r != 0) {
        return fail(QStringLiteral("Communication-Error.  N\u00B0 100 I2 Code "), r);
    }
    ChannelMask = d[0] | d[1];

    IncrementProgressbar(1);
    struct ChannelPanel {
        std::uint8_t channel;
        std::uint8_t bit;
        QLabel *panel;
        int decimals;
    };
    const ChannelPanel channels[] = {{Channel::P1, ChannelBit::P1, PanelP1, 3},
                                     {Channel::P2, ChannelBit::P2, PanelP2, 3},
                                     {Channel::Tob1, ChannelBit::Tob1, PanelTob1, 1},
                                     {Channel::Tob2, ChannelBit::Tob2, PanelTob2, 1},
                                     {Channel::T, ChannelBit::T, PanelT, 1}};
    std::uint8_t status = 0;
    auto readChannel = [&](std::uint8_t channel) {
        const BusResult result = callTwice([&] { return bus().BusF73(a, channel, value, status); });
        if (result != 0) {
            fail(QStringLiteral("Communication-Error.  N\u00B0 73 I %1  Code ").arg(channel), result);
        }
        return result;
    };
    bool first = true;
    for (const ChannelPanel &c : channels) {
        if (!first) {
            IncrementProgressbar(1);
        }
        first = false;
        c.panel->setText(QStringLiteral("---"));
        if ((ChannelMask & c.bit) != 0) {
            if (readChannel(c.channel) != 0) {
                return false;
            }
            c.panel->setText(formatFixed(value, c.decimals));
        }
    }

    if (DeviceType == 8) {
        IncrementProgressbar(1);
        if (readChannel(Channel::LeakTime) != 0) {
            return false;
        }
        PanelLeakTime->setText(leakTimeText(value));
        PanelLeakstatus->setText(status != 0 ? QStringLiteral("running") : QStringLiteral("stopped"));
        IncrementProgressbar(1);
        if (readChannel(Channel::P2) != 0) {
            return false;
        }
        PanelLeakStopVal->setText(formatFixed(value, 3));
        IncrementProgressbar(1);
        if (readChannel(Channel::Tob2) != 0) {
            return false;
        }
        PanelLeakStartVal->setText(formatFixed(value, 3));
    }
    DeviceInfoRead = true;
    return true;
}

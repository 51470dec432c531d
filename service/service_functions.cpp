// Service function codes: the configuration check and repair, and the two resolution changes.
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <cmath>

#include "buslink/bus_link.h"
#include "buslink/clock.h"
#include "buslink/device_data_map.h"
#include "service/service_secrets.h"
#include "window/bus_retry.h"
#include "window/host.h"
#include "window/number_format.h"
#include "window/tform1.h"

namespace {

constexpr float kTargetResolution = 0.001F;
constexpr long double kResolutionLimit = 0.002L;  // compared with the 32-bit real as it is
constexpr int kSettleAfterWriteMs = 1000;
constexpr long double kMaxScale = 65535.0L;

const QString kRemoveBattery =
    QStringLiteral("Please remove Battery or disconnect device from powersupply for 5 seconds.");
const QString kF48Error = QStringLiteral("Communication-Error.  F48   Code ");

QString indexLine(int index, const std::uint8_t (&d)[5]) {
    return QStringLiteral("Index %1 : %2  %3  %4  %5  %6").arg(index).arg(d[0]).arg(d[1]).arg(d[2]).arg(d[3]).arg(d[4]);
}

}  // namespace

void TForm1::Button1Click() {
    const HandlerScope scope(*this);
    const ServiceSecrets secrets(env_.settingsFile);
    const QString code = EditFunctionCode->text();
    if (secrets.matches(ServiceSecret::ConfigurationCheck, code)) {
        runConfigurationCheck();
    } else if (secrets.matches(ServiceSecret::ResolutionByCoefficient, code)) {
        runResolutionByCoefficient();
    } else if (secrets.matches(ServiceSecret::ResolutionByScale, code)) {
        runResolutionByScale();
    } else {
        env_.host->showMessage(QStringLiteral("Function-code not valid."));
    }
}

void TForm1::runConfigurationCheck() {
    BeginCommand();
    OpenPort();
    for (QLabel *label : LabelOut) {
        label->setText(QStringLiteral("........."));
    }
    LabelOutputText->setText(QStringLiteral("........."));
    LabelOutputText->repaint();
    TabSheetOthers->repaint();
    if (!ReadDeviceInfo() || !ReadUnitConfiguration()) {
        ShowStatusError();
        ClosePort();
        EndCommand();
        return;
    }
    LabelOutputText->setText(QStringLiteral("Device not supported"));
    const std::uint8_t a = busAddressByte();
    [&] {
        if (DeviceClass != DeviceClassCode::Tarn || DeviceGroup >= 3) {
            return;
        }
        LabelOutputText->setText(QStringLiteral("The configuration was ok. No changes made."));
        std::uint8_t index0[5] = {}, index2[5] = {}, index3[5] = {};
        const std::pair<std::uint8_t, std::uint8_t *> reads[] = {{ConfigIndex::ServiceCheck, index0},
                                                                 {ConfigIndex::ChannelFlags, index2},
                                                                 {ConfigIndex::ServiceGroup, index3}};
        const QString readErrors[] = {QStringLiteral("Communication-Error.  F100 I0  Code "),
                                      QStringLiteral("Communication-Error.  F100 I2 Code "),
                                      QStringLiteral("Communication-Error.  F100 I3 Code ")};
        for (std::size_t i = 0; i < 3; ++i) {
            std::uint8_t *d = reads[i].second;
            const BusResult r = callTwice([&] { return bus().BusF100(a, reads[i].first, d[0], d[1], d[2], d[3], d[4]); });
            if (r != 0) {
                showCodeMessage(readErrors[i], r);
                return;
            }
        }
        LabelOut[0]->setText(indexLine(0, index0));
        LabelOut[2]->setText(indexLine(2, index2));
        LabelOut[3]->setText(indexLine(3, index3));
        const bool ok = index0[0] == kServiceCheckValue && index2[0] == kChannelFlagsConfigured[0] &&
                        index2[1] == kChannelFlagsConfigured[1] && index2[2] == kChannelFlagsConfigured[2] &&
                        index2[3] == kChannelFlagsConfigured[3] && index3[1] == kServiceGroupValue;
        if (ok) {
            return;
        }
        std::uint8_t id[6] = {};
        BusResult r = callTwice([&] { return bus().BusF48WithCode(a, id[0], id[1], id[2], id[3], id[4], id[5]); });
        if (r != 0) {
            showCodeMessage(kF48Error, r);
            return;
        }
        const QString writeError = QStringLiteral("Communication-Error.  WriteError   Code ");
        if ((r = callTwice([&] { return bus().BusF101(a, ConfigIndex::ServiceCheck, kServiceCheckValue, 0, 0, 0, 0); })) !=
            0) {
            showCodeMessage(writeError, r);  // the repair goes on with the next index
        }
        if ((r = callTwice([&] {
                 return bus().BusF101(a, ConfigIndex::ChannelFlags, kChannelFlagsConfigured[0], kChannelFlagsConfigured[1],
                                kChannelFlagsConfigured[2], kChannelFlagsConfigured[3], 0);
             })) != 0) {
            showCodeMessage(writeError, r);
        }
        if ((r = callTwice([&] { return bus().BusF101(a, ConfigIndex::ServiceGroup, 0, kServiceGroupValue, 0, 0, 0); })) !=
            0) {
            showCodeMessage(writeError, r);
            return;
        }
        callTwice([&] { return bus().BusF48(a, id[0], id[1], id[2], id[3], id[4], id[5]); });
        env_.host->showMessage(QStringLiteral(
            "The device had a deviation in configuration. Changes done. Please remove Battery for 5 seconds."));
        LabelOutputText->setText(QStringLiteral("The device had a deviation in configuration."));
    }();
    ShowStatusReady();
    WriteButton->setEnabled(true);
    ClosePort();
    EndCommand();
}

void TForm1::endResolutionProcedure(bool failed, std::int16_t lastCode) {
    ShowStatusReady();
    WriteButton->setEnabled(true);
    if (failed || lastCode != 0) {
        ShowStatusError();
    }
    ClosePort();
    EndCommand();
}

bool TForm1::beginResolutionProcedure(std::uint8_t classA, std::uint8_t classB, const QString &wrongDevice) {
    BeginCommand();
    OpenPort();
    if (!ReadDeviceInfo() || !ReadUnitConfiguration()) {
        endResolutionProcedure(true, 0);
        return false;
    }
    LabelOutputText->setText(QStringLiteral("Device not supported"));
    if (DeviceClass != classA && DeviceClass != classB) {
        env_.host->showMessage(wrongDevice);
        LabelOutputText->setText(QStringLiteral("Device not valid. No changes made."));
        endResolutionProcedure(true, 0);
        return false;
    }
    return true;
}

void TForm1::runResolutionByCoefficient() {
    if (!beginResolutionProcedure(DeviceClassCode::Sikt, DeviceClassCode::Drov,
                                  QStringLiteral("Wrong device !  Not Class 10 or 11"))) {
        return;
    }
    const std::uint8_t a = busAddressByte();
    const QString readError = QStringLiteral("Communication-Error.  F30  I92   Code ");
    float resolution = 0.0F;
    BusResult r = callTwice([&] { return bus().BusF30(a, Coefficient::Resolution, resolution); });
    if (r != 0) {
        showCodeMessage(readError, r);
        endResolutionProcedure(false, r);
        return;
    }
    LabelOut[0]->setText(QStringLiteral("Reolution is : ") + formatFixed(resolution, 5));
    LabelOut[1]->setText(QStringLiteral("no changes made ..."));
    if (!(static_cast<long double>(resolution) > kResolutionLimit)) {
        LabelOutputText->setText(QStringLiteral("done..."));
        endResolutionProcedure(false, 0);
        return;
    }
    std::uint8_t id[6] = {};
    if ((r = callTwice([&] { return bus().BusF48WithCode(a, id[0], id[1], id[2], id[3], id[4], id[5]); })) != 0) {
        showCodeMessage(kF48Error, r);
        endResolutionProcedure(false, r);
        return;
    }
    if ((r = callTwice([&] { return bus().BusF31(a, Coefficient::Resolution, kTargetResolution); })) != 0) {
        showCodeMessage(QStringLiteral("Communication-Error.  F31  I92   Code "), r);
        endResolutionProcedure(false, r);
        return;
    }
    callTwice([&] { return bus().BusF48(a, id[0], id[1], id[2], id[3], id[4], id[5]); });
    env_.clock->sleep(kSettleAfterWriteMs);
    if ((r = callTwice([&] { return bus().BusF30(a, Coefficient::Resolution, resolution); })) != 0) {
        showCodeMessage(readError, r);
        endResolutionProcedure(false, r);
        return;
    }
    LabelOut[1]->setText(QStringLiteral("New Reolution is : ") + formatFixed(resolution, 5));
    env_.host->showMessage(kRemoveBattery);
    LabelOutputText->setText(QStringLiteral("done..."));
    endResolutionProcedure(false, r);
}

void TForm1::runResolutionByScale() {
    if (!beginResolutionProcedure(DeviceClassCode::Tarn, 2, QStringLiteral("Wrong device !  Not Class 7 or 2"))) {
        return;
    }
    const std::uint8_t a = busAddressByte();
    std::uint8_t d[5] = {};
    BusResult r = callTwice([&] { return bus().BusF100(a, ConfigIndex::Scale, d[0], d[1], d[2], d[3], d[4]); });
    if (r != 0) {
        showCodeMessage(QStringLiteral("Communication-Error.  F100  I4   Code "), r);
        endResolutionProcedure(false, r);
        return;
    }
    const int scale = d[0] * 256 + d[1];
    const long double span = static_cast<long double>(PressureRangeMax) - static_cast<long double>(PressureRangeMin);
    if (scale == 0) {
        // No resolution follows from a scale of 0: nothing is written.
        const QString why = QStringLiteral("The scale of the device is 0. No changes made.");
        LabelOutputText->setText(why);
        env_.host->showMessage(why);
        endResolutionProcedure(true, 0);
        return;
    }
    const auto resolution = static_cast<float>(span / scale);
    LabelOut[0]->setText(QStringLiteral("Reolution is : ") + formatFixed(resolution, 3) +
                         QStringLiteral("     Scale = ") + QString::number(scale));
    LabelOut[1]->setText(QStringLiteral("P-Span (Range) is : ") + formatFixed(static_cast<double>(span), 3) +
                         QStringLiteral(" bar"));
    LabelOut[2]->setText(QStringLiteral("no changes made ..."));
    LabelOutputText->setText(QStringLiteral("no changes made ..."));
    if (!(static_cast<long double>(resolution) > kResolutionLimit)) {
        LabelOutputText->setText(QStringLiteral("done..."));
        endResolutionProcedure(false, 0);
        return;
    }
    // Halves go to the even neighbour (the default rounding mode).
    const long double newScale = std::nearbyint(span / 0.001L);
    if (newScale > kMaxScale || newScale < 1) {
        // The scale field holds 16 bits: a cut-off value would set a wrong resolution.
        const QString why = QStringLiteral(
                                "A resolution of 0.001 bar needs a scale of %1, more than the device can hold. "
                                "No changes made.")
                                .arg(static_cast<double>(newScale), 0, 'f', 0);
        LabelOutputText->setText(
            QStringLiteral("No changes made: scale %1 too large.").arg(static_cast<double>(newScale), 0, 'f', 0));
        env_.host->showMessage(why);
        endResolutionProcedure(true, 0);
        return;
    }
    LabelOutputText->setText(QStringLiteral("Set BRIX Solution to 0.001 bar ..."));
    std::uint8_t id[6] = {};
    if ((r = callTwice([&] { return bus().BusF48WithCode(a, id[0], id[1], id[2], id[3], id[4], id[5]); })) != 0) {
        showCodeMessage(kF48Error, r);
        endResolutionProcedure(false, r);
        return;
    }
    const auto scaleValue = static_cast<std::uint16_t>(newScale);
    const auto high = static_cast<std::uint8_t>(scaleValue >> 8);
    const auto low = static_cast<std::uint8_t>(scaleValue & 0xFF);
    if ((r = callTwice([&] { return bus().BusF101(a, ConfigIndex::Scale, high, low, d[2], d[3], d[4]); })) != 0) {
        showCodeMessage(QStringLiteral("Communication-Error.  F101  I4   Code "), r);
        endResolutionProcedure(false, r);
        return;
    }
    r = callTwice([&] { return bus().BusF48(a, id[0], id[1], id[2], id[3], id[4], id[5]); });
    LabelOut[2]->setText(QStringLiteral("New Reolution is : 0.001bar   Scale") + QString::number(scaleValue));
    env_.host->showMessage(kRemoveBattery);
    LabelOutputText->setText(QStringLiteral("done..."));
    endResolutionProcedure(false, r);
}

// The page "General".
#include "window/general_page.h"

#include <QGroupBox>
#include <QRadioButton>
#include <QToolButton>

#include "gauge/number_format.h"
#include "window/widget_factory.h"

// Lays the page out at fixed coordinates; those inside a group box count from the box. The two
// tables pair each label with the address of the member that is to hold its panel, and the loops
// create the widgets and store them there.
GeneralPage::GeneralPage(QWidget *parent) : QWidget(parent) {
    Image1 = makePicture(this, "Image1", QStringLiteral(":/banner.svg"), 8, 4, 300, 45);
    LabelComport = makeLabel(this, "LabelComport", QStringLiteral("................"), 8, 50, 405);

    auto *box = place(new QGroupBox(QStringLiteral("Device information"), this), "GroupBox5", 6, 70, 206, 178);
    struct Row {
        const char *label;
        const char *labelName;
        const char *panel;
        QLabel **field;
    };
    const Row info[] = {{"Device", "Label1", "Panel1", &Panel1},  {"Firmware", "Label3", "Panel3", &Panel3},
                        {"State", "Label5", "Panel5", &Panel5},   {"SN'", "Label6", "Panel6", &Panel6},
                        {"P-Range", "Label8", "Panel8", &Panel8}, {"T-Range", "Label9", "Panel10", &Panel10}};
    // The six rows start at 22, 47, 72, 97, 122 and 147, inside a box 178 high; a seventh would
    // start at 172 and not fit.
    int y = 22;
    for (const Row &r : info) {
        makeLabel(box, r.labelName, QString::fromLatin1(r.label), 8, y + 1, 62);
        *r.field = makePanel(box, r.panel, QString::fromLatin1(r.label), 70, y, 128);
        y += 25;
    }

    auto *live = place(new QGroupBox(QStringLiteral("Live monitoring values"), this), "GroupBox4", 216, 70, 202, 178);
    struct ValueRow {
        const char *label;
        const char *labelName;
        const char *panel;
        const char *unitName;
        const char *unit;
        QLabel **field;
    };
    const ValueRow values[] = {{"P1", "Label23", "PanelP1", "Label29", " bar", &PanelP1},
                               {"P2", "Label24", "PanelP2", "Label30", " bar", &PanelP2},
                               {"TOB1", "Label25", "PanelTob1", "Label31", " \u00B0C", &PanelTob1},
                               {"TOB2", "Label27", "PanelTob2", "Label2", " \u00B0C", &PanelTob2},
                               {"T", "Label28", "PanelT", "Label4", " \u00B0C", &PanelT}};
    y = 22;
    for (const ValueRow &r : values) {
        makeLabel(live, r.labelName, QString::fromLatin1(r.label), 8, y + 1, 40);
        *r.field = makePanel(live, r.panel, QString::fromLatin1(r.label), 50, y, 100);
        // Read as UTF-8 because of the degree sign, which takes two bytes there; fromLatin1,
        // enough for the plain labels, would turn it into two characters.
        makeLabel(live, r.unitName, QString::fromUtf8(r.unit), 152, y + 1, 44);
        y += 25;
    }
    SpeedButtonOnline = place(new QToolButton(this), "SpeedButtonOnline", 216, 256, 140, 30);
    SpeedButtonOnline->setText(QStringLiteral("Live Monitoring"));
    SpeedButtonOnline->setCheckable(true);
    ChartButton = place(new QToolButton(this), "ChartButton", 150, 256, 62, 30);
    ChartButton->setText(QStringLiteral("Chart"));
    ChartButton->setToolTip(QStringLiteral("The live values as a chart"));
    RadioButtonCom = place(new QRadioButton(QStringLiteral("Com"), this), "RadioButtonCom", 362, 261, 56, 20);
    // Disabled, so the user cannot switch it.
    RadioButtonCom->setEnabled(false);
}

void GeneralPage::showPortText(const QString &text) {
    LabelComport->setText(text);
}

void GeneralPage::clearReadout() {
    // A new panel has to be added to this list. The methods below leave a panel alone when its
    // value did not come, so the old text would otherwise stay.
    for (QLabel *panel :
         {Panel1, Panel3, Panel5, Panel6, Panel8, Panel10, PanelP1, PanelP2, PanelTob1, PanelTob2, PanelT}) {
        panel->setText(QString());
    }
}

void GeneralPage::showIdentity(const DeviceIdentity &identity) {
    Panel1->setText(identity.deviceText());
    Panel3->setText(identity.firmwareText());
    // The sixth byte, shown as a decimal number: 0x1F reads 31.
    Panel5->setText(QString::number(identity.bytes[5]));
}

void GeneralPage::showDeviceInformation(const DeviceInformation &info) {
    if (info.serialNumber) {
        Panel6->setText(QString::number(*info.serialNumber));
    }
    if (info.pressureMin) {
        Panel8->setText(formatFixed(*info.pressureMin, 1));
    }
    if (info.pressureMax) {
        // Appended to the minimum written just above, so the order matters: 0 and 10 give "0.0 ..
        // 10.0 bar ". With a minimum in the same call the text starts afresh; without one, the
        // maximum follows whatever the panel holds.
        Panel8->setText(Panel8->text() + QStringLiteral(" .. ") + formatFixed(*info.pressureMax, 1) +
                        QStringLiteral(" bar "));
    }
    if (info.temperatureMin) {
        Panel10->setText(formatFixed(*info.temperatureMin, 1));
    }
    if (info.temperatureMax) {
        // Built in the same two steps: -10 and 50 give "-10.0 .. 50.0 °C".
        Panel10->setText(Panel10->text() + QStringLiteral(" .. ") + formatFixed(*info.temperatureMax, 1) +
                         QStringLiteral(" \u00B0C"));
    }
    // One entry for each channel, in the order of the panels in showChannels: the two pressures,
    // then the three temperatures.
    const int decimals[5] = {3, 3, 1, 1, 1};
    showChannels(info.channels, decimals);
}

void GeneralPage::showLiveValues(const LiveValues &live, int pressureDecimals) {
    const int decimals[5] = {pressureDecimals, pressureDecimals, 1, 1, 1};
    showChannels(live.channels, decimals);
}

// A channel reached shows its value, or "---" when it has none; one not reached keeps its text.
void GeneralPage::showChannels(const std::array<ChannelValue, 5> &channels, const int (&decimals)[5]) {
    // Matched to channels and decimals by position alone, so all three have to keep the order P1,
    // P2, TOB1, TOB2, T.
    QLabel *const panels[] = {PanelP1, PanelP2, PanelTob1, PanelTob2, PanelT};
    for (std::size_t i = 0; i < channels.size(); ++i) {
        if (channels[i].reached) {
            panels[i]->setText(channels[i].value ? formatFixed(*channels[i].value, decimals[i])
                                                 : QStringLiteral("---"));
        }
    }
}

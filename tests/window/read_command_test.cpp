/*
 * Runs the Read command of the main form against a simulated gauge and checks what goes over the
 * line and what the pages, bar and status texts show afterwards. A table-driven suite reads twelve
 * gauge types and compares the requests with a list derived from each type's preset. The ReadTest
 * cases then vary a single condition each: locale, absent port, injected fault, changed gauge
 * data. The fixture supplies form, gauge, clock and host, so a test prepares the gauge, calls
 * selectPort, then read, and then inspects the records.
 */
#include <gtest/gtest.h>

#include <bit>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>

#include "gauge/number_format.h"
#include "sim/gauge_model.h"
#include "tests/support/form_fixture.h"

namespace {

using Requests = std::vector<std::pair<int, int>>;

// The exchanges of a Read, in order, for a gauge of the given type.
Requests expectedReadRequests(int type) {
    // Each pair is function and item. Functions 48 and 69 carry -1 because they are listed without
    // an item. The first ten requests are the same for every type, and the last of them fetches
    // index 2, whose bytes decide which channels follow.
    Requests r{{48, -1}, {69, -1}, {30, 80}, {30, 81}, {30, 86}, {30, 87}, {30, 52}, {30, 64}, {30, 65}, {100, 2}};
    const ConfigBytes flags = gaugePreset(type).indexes.at(2);
    // A channel counts as present when either of the first two bytes has its bit, so both are
    // merged. With 0x02 and 0x08 the mask is 0x0A, which gives channels 1 and 3.
    const int mask = flags[0] | flags[1];
    for (int channel : {1, 2, 4, 5, 3}) {  // P1, P2, TOB1, TOB2, T: the channel's bit is 1 << channel
        if ((mask & (1 << channel)) != 0) {
            r.emplace_back(73, channel);
        }
    }
    // The leak readings come on top of the masked channels and do not depend on the mask, so
    // channels 2 and 5 can appear twice in one Read.
    if (type == 8) {
        r.insert(r.end(), {{73, 0}, {73, 2}, {73, 5}});
    }
    // From here on the list covers the unit configuration. Types 7 and 9 take neither branch,
    // which leaves them with the ten requests of the loop below; the others have twelve, and type
    // 8 has thirteen with index 18.
    if (type == 1 || type == 2) {
        r.insert(r.end(), {{100, 5}, {100, 7}});
    } else if (type != 7 && type != 9) {
        r.insert(r.end(), {{100, 15}, {100, 17}});
    }
    if (type == 8) {
        r.emplace_back(100, 18);
    }
    // Coefficient and index alternate, one pair per unit: 112 with 9 first, 116 with 13 last.
    for (int n = 1; n <= 5; ++n) {
        r.insert(r.end(), {{30, 111 + n}, {100, 8 + n}});
    }
    return r;
}

// One row of expectations per gauge type. The strings are compared as the labels show them, so
// leading zeros and blanks count.
struct TypeCase {
    int type;
    const char *device;    // Panel1
    const char *firmware;  // Panel3
    const char *label;     // LabelTyp
    const char *picture;
    int charEntries;
    int startupUnits;
    int progressSteps;  // IncrementProgressbar calls of the whole Read
};

// Joins the form fixture with the table parameter, so that every row starts with its own form and
// gauge.
class ReadEveryTypeTest : public FormFixture, public ::testing::WithParamInterface<TypeCase> {};

TEST_P(ReadEveryTypeTest, ReadsTheGaugeOntoBothPages) {
    const TypeCase &c = GetParam();
    // The gauge type has to be set before the Read, since the form learns it only from the
    // answers.
    useGauge(c.type);
    selectPort(3);
    read();

    EXPECT_TRUE(host.messages.isEmpty()) << host.messages.join('|').toStdString();
    EXPECT_EQ(requests(), expectedReadRequests(c.type));
    TForm1 &f = form();
    EXPECT_EQ(f.DeviceType, c.type);
    EXPECT_EQ(f.General->Panel1->text(), c.device);
    EXPECT_EQ(f.General->Panel3->text(), c.firmware);
    EXPECT_EQ(f.LabelTyp->text(), c.label);
    // Takes every label whose name starts with Image, except Image1 itself and names starting with
    // ImageTarn2. Exactly the picture named in the row may be visible; isVisibleTo asks relative
    // to the form, so the form need not be on the screen.
    for (QLabel *picture : f.findChildren<QLabel *>(QRegularExpression("^Image(?!1$|Tarn2)"))) {
        EXPECT_EQ(picture->isVisibleTo(&f), picture->objectName() == c.picture) << picture->objectName().toStdString();
    }
    EXPECT_EQ(f.General->Panel6->text(), QString::number(gaugePreset(c.type).serialNumber));
    EXPECT_EQ(comboBox(2)->count(), c.charEntries);
    EXPECT_EQ(f.Units->ComboBoxAufstarteinheit->count(), c.startupUnits);
    EXPECT_TRUE(f.DeviceInfoRead);
    EXPECT_EQ(f.LabelReadyBusyError->text(), "Ready");
    EXPECT_TRUE(f.Units->WriteButton->isEnabled());
    EXPECT_FALSE(f.PortOpen);
    EXPECT_EQ(f.ProgressBar->value(), 0);
    EXPECT_EQ(host.beeps, 0);
    // Every step shows on the bar: BeginCommand sets 1, each step adds one (wrapping after 30), closing sets 30.
    int position = 1;
    std::vector<int> expected{1};
    for (int i = 0; i < c.progressSteps; ++i) {
        // Type 8 makes 33 steps: the 29th reaches 30, the 30th wraps to 1 and the 33rd stands at
        // 4.
        position = position >= 30 ? 1 : position + 1;
        expected.push_back(position);
    }
    // A bar that already stands at 30 does not change on closing, so no second 30 is recorded. The
    // types with 29 steps end that way, while those with 27 stop at 28 and then jump to 30.
    if (position != 30) {
        expected.push_back(30);
    }
    expected.push_back(0);
    EXPECT_EQ(progress, expected);
}

// Read = 1 (after open) + 2 (identification) + 14 readout (+3 leak) + unit configuration (10, 12 or 13).
INSTANTIATE_TEST_SUITE_P(Table, ReadEveryTypeTest,
                         ::testing::Values(TypeCase{1, "7.0", "09.5", "Tarn1 / Tarn2", "ImageTARN1", 36, 7, 29},
                                           TypeCase{2, "7.1", "09.5", "Tarn2MC / Tarn3", "ImageTarn3", 36, 7, 29},
                                           TypeCase{3, "11.0", "10.12", "Drov", "ImageDrov", 36, 5, 29},
                                           TypeCase{4, "10.5", "13.30", "SIKT", "ImageSIKT", 36, 14, 29},
                                           TypeCase{5, "10.0", "12.8", "Tarn2x / BRIX2", "ImageBRIX2", 36, 7, 29},
                                           TypeCase{6, "11.10", "12.40", "Drov-PS", "ImageDrovPS", 36, 3, 29},
                                           TypeCase{7, "7.2", "11.3", "BRIX 1", "ImageBrix1", 36, 7, 27},
                                           TypeCase{8, "10.6", "12.10", "SIKT (Leak)", "ImageSIKT", 36, 14, 33},
                                           TypeCase{9, "30.0", "14.20", "TARN5", "ImageTARN5", 36, 14, 27},
                                           TypeCase{10, "30.0", "15.1", "TARN5", "ImageTARN5", 67, 14, 29},
                                           TypeCase{11, "10.2", "08.17", "TARN-Record", "ImageTarnRecord", 36, 14, 29},
                                           TypeCase{12, "10.2", "06.44", "TARN-Record", "ImageTarnRecord", 36, 7, 29}),
                         [](const auto &info) { return "Type" + std::to_string(info.param.type); });

using ReadTest = FormFixture;

TEST_F(ReadTest, FillsTheGeneralAndAdjustPagesWithTheirFormats) {
    selectPort(3);
    read();
    TForm1 &f = form();
    EXPECT_EQ(f.General->Panel5->text(), "0");
    // The trailing blank belongs to the format. Pressure and temperature ranges have one decimal,
    // pressures on the panels three, the adjust fields five, and the zero and gain fields four.
    EXPECT_EQ(f.General->Panel8->text(), "0.0 .. 16.0 bar ");
    EXPECT_EQ(f.General->Panel10->text(), QString::fromUtf8("-20.0 .. 60.0 \u00B0C"));
    EXPECT_EQ(f.General->PanelP1->text(), "1.235");
    EXPECT_EQ(f.General->PanelP2->text(), "0.500");
    EXPECT_EQ(f.General->PanelTob1->text(), "22.3");
    EXPECT_EQ(f.General->PanelTob2->text(), "23.0");
    EXPECT_EQ(f.General->PanelT->text(), "21.5");
    EXPECT_EQ(f.Adjust->EditNpIst->text(), "0.00000");
    EXPECT_EQ(f.Adjust->EditNpSoll->text(), "0.00000");
    EXPECT_EQ(f.Adjust->EditFsIst->text(), "16.00000");
    EXPECT_EQ(f.Adjust->EditFsSoll->text(), "16.00000");
    EXPECT_EQ(f.Adjust->EditZeroTaste->text(), "0.0012");
    EXPECT_EQ(f.Adjust->EditCustomZero->text(), "0.0000");
    EXPECT_EQ(f.Adjust->EditCustomGain->text(), "1.0000");
    EXPECT_EQ(f.PressureRangeMax, 16.0F);
    // Bits 1 to 5 are set, so all five channels are read and none of the panels shows dashes.
    EXPECT_EQ(f.ChannelMask, 0x3E);
    EXPECT_EQ(f.FirmwareVersion, 13.30F);
    EXPECT_EQ(f.BusAddress, 250);
}

TEST_F(ReadTest, UsesTheDecimalSeparatorOfTheLocale) {
    // The separator is changed before the Read, because the texts are formatted while the answers
    // come in.
    setDecimalSeparator(QChar(','));
    selectPort(3);
    read();
    EXPECT_EQ(form().General->Panel8->text(), "0,0 .. 16,0 bar ");
    EXPECT_EQ(form().General->PanelP1->text(), "1,235");
    EXPECT_EQ(edit(4)->text(), "100000,00000");
}

TEST_F(ReadTest, FillsTheUnitsPage) {
    selectPort(3);
    read();
    TForm1 &f = form();
    EXPECT_EQ(f.Units->ComboBoxAufstarteinheit->currentText(), "Bar");
    EXPECT_EQ(f.Units->EditAusschaltenNach->text(), "20");
    std::uint32_t shown = 0;  // LockFun1, LockFun2, LockFun3 as the 24 boxes show them
    for (std::size_t i = 0; i < 24; ++i) {
        // Box i supplies bit i. The expected 0x1F7F0F therefore means boxes 0 to 3, 8 to 14 and 16
        // to 20 checked and the rest clear.
        shown |= (f.Units->flagBoxes[i]->isChecked() ? 1U : 0U) << i;
    }
    EXPECT_EQ(shown, 0x1F7F0FU);
    EXPECT_TRUE(checkBox(15)->isChecked());
    EXPECT_EQ(edit(4)->text(), "100000.00000");
    EXPECT_EQ(edit(5)->text(), "750.06201");
    EXPECT_FALSE(checkBox(17)->isChecked());  // FF FF FF FF
    EXPECT_EQ(edit(6)->text(), "");
    EXPECT_FALSE(checkBox(18)->isChecked());  // FE FF FF FF
    EXPECT_EQ(edit(8)->text(), "1.50000");
    QStringList unit5;
    // These four boxes hold one character each of the fifth unit's name; joining them lets a
    // failure show the whole name at once.
    for (int c = 18; c <= 21; ++c) {
        unit5 << comboBox(c)->currentText();
    }
    EXPECT_EQ(unit5.join('|'), QString::fromUtf8("h|P|A|\u00B0"));
    EXPECT_EQ(comboBox(2)->currentIndex(), 14);  // "P"
    // The list has 36 entries for this gauge, so 35 is the last index.
    EXPECT_EQ(comboBox(5)->currentIndex(), 35);  // the blank
}

TEST_F(ReadTest, StatusBarTellsEveryStepOfAWiredRead) {
    selectPort(3);
    read();
    EXPECT_EQ(statusTexts, (QStringList{"Standard Serial Com-Port : COM3", "open Com-Port 3 (Seriel connection)",
                                        "Port 3 in use", "Read Data ...", "close Com-Port...", "done..."}));
    EXPECT_EQ(line->readTimeoutMs(), 200);
    // The first pause belongs to opening the port and comes before any request.
    EXPECT_EQ(clock.waits().front(), 500);
}

TEST_F(ReadTest, AbsentPortEndsInErrorAfterThreeAttempts) {
    selectPort(5);
    read();
    // The attempts end in one message and one beep, not one per attempt.
    EXPECT_EQ(host.messages, QStringList{"Can`t open comport N` 5"});
    EXPECT_EQ(form().LabelReadyBusyError->text(), "Error");
    EXPECT_EQ(host.beeps, 1);
    // Nothing was opened, so the closing path with its two texts must not run, and the failure
    // text stays as the last status.
    EXPECT_FALSE(statusTexts.contains("close Com-Port..."));
    EXPECT_FALSE(statusTexts.contains("done..."));
    EXPECT_EQ(form().statusText(), "Read failed: COM5 could not be opened.");
    EXPECT_TRUE(gauge.traffic().empty());
    EXPECT_FALSE(form().Adjust->ButtonReadZero->isEnabled());
    EXPECT_FALSE(form().Adjust->ButtonReadFs->isEnabled());
    // The user must be able to try again after the failure, so these two buttons stay enabled
    // although the adjust buttons do not.
    EXPECT_TRUE(form().General->SpeedButtonOnline->isEnabled());
    EXPECT_TRUE(form().ReadButton->isEnabled());
}

TEST_F(ReadTest, SilentGaugeGetsThreeRequestsWithASecondBeforeTheLast) {
    gauge.addFault(*FaultRule::parse("silence"));
    selectPort(3);
    read();
    // Identification gets three attempts. The other requests get two, as the failure tests below
    // show.
    EXPECT_EQ(requests(), (Requests{{48, -1}, {48, -1}, {48, -1}}));
    // Open, then per attempt the pre-write wait; ten pauses of 100 ms before the third attempt.
    EXPECT_EQ(clock.waits(), (std::vector<int>{500, 1, 1, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 1}));
    EXPECT_TRUE(host.messages.isEmpty());
    EXPECT_EQ(form().LabelReadyBusyError->text(), "Error");
    EXPECT_EQ(form().LabelTyp->text(), "-------");
    EXPECT_FALSE(form().DeviceInfoRead);
    // 1, then 1 + 13 steps of identification, then closing.
    EXPECT_EQ(progress, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 30, 0}));
}

TEST_F(ReadTest, GaugeAnsweringTheThirdRequestIsRead) {
    // The first answer has a flipped bit and the second is cut short, so only the third is usable.
    // The ten waits of 100 ms counted at the end show that the pause before the third attempt was
    // taken.
    gauge.addFault(*FaultRule::parse("flipbit function=48 at=1"));
    gauge.addFault(*FaultRule::parse("short function=48 at=2"));
    selectPort(3);
    read();
    EXPECT_TRUE(host.messages.isEmpty());
    EXPECT_EQ(form().LabelReadyBusyError->text(), "Ready");
    EXPECT_EQ(std::count(clock.waits().begin(), clock.waits().end(), 100), 10);
}

TEST_F(ReadTest, FailureAtTheUpperRangeEndStopsTheReadout) {
    // A complete first Read leaves known values behind, so the failing second one shows what is
    // overwritten and what is kept.
    selectPort(3);
    read();
    ASSERT_EQ(form().PressureRangeMax, 16.0F);
    gauge.model().setCoefficient(80, -1.0F);
    gauge.addFault(*FaultRule::parse("exception function=30 item=81 code=2"));
    gauge.clearTraffic();
    read();
    EXPECT_EQ(host.messages, QStringList{QString::fromUtf8("Communication-Error.  N\u00B0 30  Code 2")});
    // Each value is stored and shown as it arrives: the new lower end is there, while the upper
    // end keeps the 16.0 of the first Read.
    EXPECT_EQ(form().General->Panel8->text(), "-1.0");
    EXPECT_EQ(form().PressureRangeMin, -1.0F);
    EXPECT_EQ(form().PressureRangeMax, 16.0F);
    EXPECT_EQ(requests().back(), (std::pair<int, int>{30, 81}));
    EXPECT_EQ(requests().size(), 5U);  // F48, F69, 80 and 81 twice
    EXPECT_EQ(form().LabelReadyBusyError->text(), "Error");
    EXPECT_TRUE(form().DeviceInfoRead);  // an earlier complete readout keeps the pages open
}

TEST_F(ReadTest, ChannelFailureNamesTheChannel) {
    gauge.addFault(*FaultRule::parse("silence function=73 item=2"));
    selectPort(3);
    read();
    EXPECT_EQ(host.messages, QStringList{QString::fromUtf8("Communication-Error.  N\u00B0 73 I 2  Code -4")});
    // The failed channel shows dashes, P1 was read before it and keeps its value, and TOB1 comes
    // later in the order, so its panel is still empty.
    EXPECT_EQ(form().General->PanelP2->text(), "---");
    EXPECT_EQ(form().General->PanelP1->text(), "1.235");
    EXPECT_EQ(form().General->PanelTob1->text(), "");
}

TEST_F(ReadTest, ChannelMaskDecidesWhatIsRead) {
    // Each of the two bytes has one channel bit, so the test fails if either byte is ignored.
    gauge.model().indexes[2] = {0x02, 0x08, 0, 0, 0};
    selectPort(3);
    read();
    Requests channels;
    for (const auto &r : requests()) {
        if (r.first == 73) {
            channels.push_back(r);
        }
    }
    EXPECT_EQ(channels, (Requests{{73, 1}, {73, 3}}));
    EXPECT_EQ(form().General->PanelP2->text(), "---");
    EXPECT_EQ(form().General->PanelT->text(), "21.5");
}

TEST_F(ReadTest, FailingUnitConfigurationLeavesTheWriteButtonAsItWas) {
    // Index 17 belongs to the unit configuration, which follows the general readout.
    // DeviceInfoRead is therefore already true when the Read fails.
    gauge.addFault(*FaultRule::parse("exception function=100 item=17 code=3"));
    selectPort(3);
    read();
    EXPECT_EQ(host.messages, QStringList{QString::fromUtf8("Communication-Error.  N\u00B0 100  Code 3")});
    EXPECT_EQ(form().LabelReadyBusyError->text(), "Error");
    EXPECT_FALSE(form().Units->WriteButton->isEnabled());
    EXPECT_TRUE(form().DeviceInfoRead);
    const Requests sent = requests();
    EXPECT_EQ(std::count(sent.begin(), sent.end(), std::pair<int, int>{100, 17}), 2);
}

// A leak time that is no time (a NaN pattern, or hours beyond any integer) is shown as missing.
TEST_F(ReadTest, LeakTimeThatIsNoTimeShowsDashes) {
    useGauge(8);
    selectPort(3);
    // In order: two NaN patterns, plus and minus infinity, 2 to the power of 127, and minus 2 to
    // the power of 63. The last two are finite, so a test for NaN and infinity alone would let
    // them through.
    for (const std::uint32_t bits : {0xFFFFFFFFU, 0x7FC00000U, 0x7F800000U, 0xFF800000U, 0x7F000000U, 0xDF000000U}) {
        gauge.model().channels[0] = {std::bit_cast<float>(bits), 0};
        read();
        EXPECT_EQ(form().Leak->PanelLeakTime->text(), "---") << std::hex << bits;
    }
    // 7.7e12 seconds divided by 3600 stays just below 2147483647. Neighbouring singles are about
    // 145 hours apart here, so only the leading digits are compared.
    gauge.model().channels[0] = {7.7e12F, 0};  // 2138888888 hours still fit
    read();
    EXPECT_TRUE(form().Leak->PanelLeakTime->text().startsWith("2138888"))
        << form().Leak->PanelLeakTime->text().toStdString();
}

TEST_F(ReadTest, LeakGaugeFillsTheLeakPage) {
    useGauge(8);
    // 59.9 must show as 59: the seconds are cut off, not rounded. The second value of the channel
    // selects stopped for 0 and running for 1.
    gauge.model().channels[0] = {59.9F, 0};
    selectPort(3);
    read();
    EXPECT_EQ(form().Leak->PanelLeakTime->text(), "00 : 00 : 59");
    EXPECT_EQ(form().Leak->PanelLeakstatus->text(), "stopped");
    EXPECT_EQ(form().Leak->PanelLeakStopVal->text(), "0.012");
    EXPECT_EQ(form().Leak->PanelLeakStartVal->text(), "10.500");
    EXPECT_EQ(form().Leak->EditLeakh->text(), "0");
    EXPECT_EQ(form().Leak->EditLeakMin->text(), "10");
    EXPECT_EQ(form().Leak->EditLeakSec->text(), "0");
    gauge.model().channels[0] = {3725.0F, 1};
    // 0x0E8D is 3725, which is 1 hour, 2 minutes and 5 seconds, the same span as the channel value
    // above.
    gauge.model().indexes[18] = {0x0E, 0x8D, 0, 0, 0};
    read();
    EXPECT_EQ(form().Leak->PanelLeakTime->text(), "01 : 02 : 05");
    EXPECT_EQ(form().Leak->PanelLeakstatus->text(), "running");
    EXPECT_EQ(form().Leak->EditLeakh->text(), "1");
    EXPECT_EQ(form().Leak->EditLeakMin->text(), "2");
    EXPECT_EQ(form().Leak->EditLeakSec->text(), "5");
}

TEST_F(ReadTest, UnknownClassEndsTheProgramWithTheSettingsSaved) {
    gauge.model().identity.deviceClass = 5;
    selectPort(3);
    read();
    EXPECT_EQ(host.messages, QStringList{"Unknown Device !."});
    // The end of the program is only recorded by the host, so the form still exists and can be
    // inspected.
    EXPECT_EQ(host.programEnds, 1);
    EXPECT_EQ(form().LabelTyp->text(), "unknown");
    EXPECT_FALSE(form().PortOpen);
    EXPECT_TRUE(readSettings().contains("Port=3\r\n"));
}

TEST_F(ReadTest, PageGuardHoldsUntilOneCompleteReadout) {
    // Before a complete readout, a change of page is turned back to General.
    form().TabSheets->setCurrentWidget(form().Units);
    EXPECT_EQ(form().TabSheets->currentWidget(), form().General);
    selectPort(3);
    read();
    form().TabSheets->setCurrentWidget(form().Units);
    EXPECT_EQ(form().TabSheets->currentWidget(), form().Units);
}

}  // namespace

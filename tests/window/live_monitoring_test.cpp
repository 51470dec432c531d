/*
 * Runs live monitoring of a simulated gauge through the form, calling the timer handler directly
 * so that each tick happens at a known point. A start opens the port and activates the timer; a
 * tick then requests the channels in the gauge's mask and fills the panels. Releasing the button,
 * a silent gauge or closing the window ends the run. Changes to the mask or the pressure range are
 * made before start(), and the length of the traffic log before a tick marks where its requests
 * begin.
 */
#include <gtest/gtest.h>

#include "tests/support/form_fixture.h"

namespace {

class LiveMonitoringTest : public FormFixture {
protected:
    // setChecked() emits no clicked signal, so the handler is called by hand. It tells a start
    // from a stop by the checked state, which must therefore be set first.
    void start() {
        selectPort(3);
        form().General->SpeedButtonOnline->setChecked(true);
        form().SpeedButtonOnlineClick();
    }
    void release() {
        form().General->SpeedButtonOnline->setChecked(false);
        form().SpeedButtonOnlineClick();
    }
    // Collects the channel byte of each request logged from index from onwards. A repeated request
    // is logged again, so a channel can occur twice.
    std::vector<int> channelsOfLastTick(std::size_t from) const {
        std::vector<int> out;
        for (std::size_t i = from; i < gauge.traffic().size(); ++i) {
            out.push_back(gauge.traffic()[i].request[2]);
        }
        return out;
    }
};

TEST_F(LiveMonitoringTest, TicksReadEveryChannelOfTheMaskInOrder) {
    start();
    TForm1 &f = form();
    ASSERT_TRUE(f.Timer1->isActive());
    EXPECT_TRUE(f.PortOpen);
    EXPECT_FALSE(f.ReadButton->isEnabled());
    EXPECT_EQ(f.LabelReadyBusyError->text(), "Busy");
    EXPECT_EQ(f.ProgressBar->value(), 0);

    gauge.model().channels[1] = {2.5F, 0};
    const std::size_t before = gauge.traffic().size();
    // Another page is put in front to show that a tick brings the General page back.
    f.TabSheets->setCurrentWidget(f.Units);
    f.OnTimer1();
    EXPECT_EQ(channelsOfLastTick(before), (std::vector<int>{1, 2, 4, 5, 3}));
    EXPECT_EQ(f.General->PanelP1->text(), "2.500");  // a 16 bar range: three decimals
    EXPECT_EQ(f.General->PanelT->text(), "21.5");
    EXPECT_EQ(f.TabSheets->currentWidget(), f.General);
    EXPECT_EQ(f.statusText(), "read actual Values ...");
    EXPECT_FALSE(f.General->RadioButtonCom->isChecked());
    EXPECT_EQ(f.ProgressBar->value(), 1);
    f.OnTimer1();
    EXPECT_EQ(f.ProgressBar->value(), 2);
    EXPECT_TRUE(host.messages.isEmpty());
}

TEST_F(LiveMonitoringTest, OnlyTheChannelsOfTheMaskAreRead) {
    // 0x02 has bit 1 set and 0x08 has bit 3 set, and the tick asks for channels 1 and 3.
    gauge.model().indexes[2] = {0x02, 0x08, 0, 0, 0};
    start();
    const std::size_t before = gauge.traffic().size();
    form().OnTimer1();
    EXPECT_EQ(channelsOfLastTick(before), (std::vector<int>{1, 3}));
    EXPECT_EQ(form().General->PanelP2->text(), "---");
    EXPECT_EQ(form().General->PanelTob1->text(), "---");
    EXPECT_EQ(form().General->PanelTob2->text(), "---");
}

TEST_F(LiveMonitoringTest, EmptyMaskReadsNothingAndGoesOn) {
    // The mask is not all zeros: bit 0 of the first byte and bit 6 of the second are set, but
    // neither leads to a request.
    gauge.model().indexes[2] = {0x01, 0x40, 0, 0, 0};
    start();
    const std::size_t before = gauge.traffic().size();
    form().OnTimer1();
    EXPECT_EQ(gauge.traffic().size(), before);
    EXPECT_TRUE(form().Timer1->isActive());
    for (QLabel *panel : {form().General->PanelP1, form().General->PanelP2, form().General->PanelTob1,
                          form().General->PanelTob2, form().General->PanelT}) {
        EXPECT_EQ(panel->text(), "---");
    }
}

TEST_F(LiveMonitoringTest, PressureDecimalsFollowTheRange) {
    // The range decides, not the value: 1.2345 gets three decimals at a range of 10 and four at
    // 9.99. Each round ends with release(), so that the next start() reads the changed
    // coefficient.
    for (const auto &[range, text] : {std::pair{10.0F, "1.235"}, std::pair{9.99F, "1.2345"}}) {
        gauge.model().setCoefficient(81, range);
        start();
        form().OnTimer1();
        EXPECT_EQ(form().General->PanelP1->text(), text) << range;
        release();
    }
}

TEST_F(LiveMonitoringTest, GaugeThatStopsAnsweringEndsMonitoringSilently) {
    start();
    form().OnTimer1();
    ASSERT_EQ(form().General->PanelTob1->text(), "22.3");
    // A marker that must survive the tick: channels after the failed one are neither read nor
    // blanked.
    form().General->PanelTob1->setText("old");
    gauge.addFault(*FaultRule::parse("silence function=73 item=2"));
    const std::size_t before = gauge.traffic().size();
    form().OnTimer1();
    // Channel 2 is asked twice, the request and one repeat, and the tick gives up before channels
    // 4, 5 and 3.
    EXPECT_EQ(channelsOfLastTick(before), (std::vector<int>{1, 2, 2}));
    EXPECT_FALSE(form().Timer1->isActive());
    EXPECT_FALSE(form().General->SpeedButtonOnline->isChecked());
    EXPECT_FALSE(form().PortOpen);
    EXPECT_FALSE(line->isOpen());
    EXPECT_EQ(form().General->PanelP2->text(), "---");
    EXPECT_EQ(form().General->PanelTob1->text(), "old");
    EXPECT_EQ(form().LabelReadyBusyError->text(), "Ready");
    EXPECT_TRUE(form().ReadButton->isEnabled());
    EXPECT_TRUE(host.messages.isEmpty());
    EXPECT_EQ(form().ProgressBar->value(), 0);
}

TEST_F(LiveMonitoringTest, ReleasingTheButtonStopsAndClosesThePort) {
    start();
    form().OnTimer1();
    release();
    EXPECT_FALSE(form().Timer1->isActive());
    EXPECT_FALSE(form().PortOpen);
    EXPECT_EQ(form().LabelReadyBusyError->text(), "Ready");
    EXPECT_TRUE(form().ReadButton->isEnabled());
    const std::size_t before = gauge.traffic().size();
    form().OnTimer1();  // a tick that was already due does nothing
    EXPECT_EQ(gauge.traffic().size(), before);
}

TEST_F(LiveMonitoringTest, FailedStartReturnsToIdle) {
    // Function 30 reads coefficients during the start. Unlike a gauge that falls silent during a
    // tick, a failure here is reported to the user.
    gauge.addFault(*FaultRule::parse("exception function=30 code=2"));
    start();
    EXPECT_FALSE(form().Timer1->isActive());
    EXPECT_FALSE(form().General->SpeedButtonOnline->isChecked());
    EXPECT_FALSE(form().PortOpen);
    EXPECT_EQ(form().LabelReadyBusyError->text(), "Ready");
    EXPECT_EQ(host.messages, QStringList{QString::fromUtf8("Communication-Error.  N\u00B0 30  Code 2")});
}

TEST_F(LiveMonitoringTest, ClosingTheWindowWhileMonitoringClosesThePortAndSavesTheSettings) {
    start();
    form().OnTimer1();
    form().close();
    EXPECT_FALSE(form().Timer1->isActive());
    EXPECT_FALSE(form().PortOpen);
    EXPECT_FALSE(line->isOpen());
    EXPECT_TRUE(readSettings().contains("Port=3\r\n"));
}

}  // namespace

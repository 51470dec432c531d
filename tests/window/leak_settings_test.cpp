/*
 * Drives the leak-test page of the form against a simulated gauge and checks what the three
 * stop-time fields show, which bytes reach the gauge and which messages the user gets.
 * readLeakGauge() must run first, because the limits of the fields depend on the firmware the form
 * has read. It also empties the traffic and message logs, so later checks see only what the edits
 * and the write button cause.
 */
#include <gtest/gtest.h>

#include <QTest>

#include "tests/support/form_fixture.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

class LeakSettingsTest : public FormFixture {
protected:
    // A leak-test gauge with old (11.19) or new (12.10) firmware, read once.
    void readLeakGauge(bool oldFirmware) {
        // useGauge(8) leaves the new firmware in the model. The old one is set over it before
        // read(), since the form learns the firmware by reading.
        useGauge(8);
        if (oldFirmware) {
            gauge.model().identity.firmwareYear = 11;
            gauge.model().identity.firmwareWeek = 19;
        }
        selectPort(3);
        read();
        gauge.clearTraffic();
        host.messages.clear();
    }
    void setFields(const char *h, const char *m, const char *s) {
        form().Leak->EditLeakh->setText(h);
        form().Leak->EditLeakMin->setText(m);
        form().Leak->EditLeakSec->setText(s);
    }
    QStringList fields() {
        return {form().Leak->EditLeakh->text(), form().Leak->EditLeakMin->text(), form().Leak->EditLeakSec->text()};
    }
    // Finds the first request with function 101 and index 18 and returns its data alone, without
    // the three leading bytes and the two that close the frame. Nullopt means no such request was
    // sent.
    std::optional<Bytes> writtenStopTime() const {
        for (const TrafficEntry &e : gauge.traffic()) {
            if (e.request[1] == 101 && e.request[2] == 18) {
                return Bytes(e.request.begin() + 3, e.request.end() - 2);
            }
        }
        return std::nullopt;
    }
};

// The sent bytes are the whole time in seconds, high byte first, then three zeros: 5 minutes are
// 300 s = 1 * 256 + 44, hence {1, 44, 0, 0, 0}.
struct StopTimeCase {
    bool oldFirmware;
    const char *h, *m, *s;
    QStringList shown;
    Bytes sent;
};

class LeakStopTimeTest : public LeakSettingsTest, public ::testing::WithParamInterface<StopTimeCase> {};

TEST_P(LeakStopTimeTest, LimitsEncodesAndWrites) {
    const StopTimeCase &c = GetParam();
    readLeakGauge(c.oldFirmware);
    form().Leak->EditLeakh->setText("0");
    form().Leak->EditLeakMin->setText(c.m);  // minutes first, while the hours field is 0
    form().Leak->EditLeakh->setText(c.h);
    form().Leak->EditLeakSec->setText(c.s);
    form().ButtonWriteLeakClick();
    EXPECT_EQ(fields(), c.shown);
    EXPECT_EQ(writtenStopTime(), c.sent);
    EXPECT_EQ(form().TabSheets->currentWidget(), form().Leak);
    EXPECT_EQ(form().LabelReadyBusyError->text(), "Ready");
    EXPECT_TRUE(host.messages.isEmpty());
}

// Times above the limit come down to it: 18:30:00 becomes 18:00:00, 64800 s = 253 * 256 + 32, and
// on old firmware 1:50:00 becomes 1:39:59, 5999 s = 23 * 256 + 111. The rows with 17:59:59 and
// 1:39:59 must pass unchanged.
INSTANTIATE_TEST_SUITE_P(Table, LeakStopTimeTest,
                         ::testing::Values(StopTimeCase{false, "18", "30", "0", {"18", "0", "0"}, {253, 32, 0, 0, 0}},
                                           StopTimeCase{true, "1", "50", "0", {"1", "39", "59"}, {23, 111, 0, 0, 0}},
                                           StopTimeCase{false, "0", "5", "0", {"0", "5", "0"}, {1, 44, 0, 0, 0}},
                                           StopTimeCase{true, "1", "39", "59", {"1", "39", "59"}, {23, 111, 0, 0, 0}},
                                           StopTimeCase{
                                               false, "17", "59", "59", {"17", "59", "59"}, {253, 31, 0, 0, 0}}));

TEST_F(LeakSettingsTest, FieldRulesFollowTheFirmware) {
    readLeakGauge(false);
    // The hours go in first, so the minutes are judged against the already limited 18 hours and
    // fall to 0, while the seconds only come down to 59.
    setFields("19", "75", "75");
    EXPECT_EQ(fields(), (QStringList{"18", "0", "59"}));
    form().Leak->EditLeakMin->clear();
    EXPECT_EQ(form().Leak->EditLeakMin->text(), "0");

    readLeakGauge(true);
    setFields("2", "", "");
    EXPECT_EQ(fields(), (QStringList{"1", "0", "0"}));
    form().Leak->EditLeakMin->setText("75");  // hours above 0: the old firmware's 39 first
    EXPECT_EQ(form().Leak->EditLeakMin->text(), "39");
    form().Leak->EditLeakh->setText("0");
    form().Leak->EditLeakMin->setText("75");
    EXPECT_EQ(form().Leak->EditLeakMin->text(), "0");
}

TEST_F(LeakSettingsTest, OldFirmwareEndsAtElevenNineteen) {
    readLeakGauge(false);
    // Year and week count together: 12.10 is new although its week is below 19. The form notices
    // the changed model only through another read().
    gauge.model().identity.firmwareYear = 11;
    gauge.model().identity.firmwareWeek = 20;
    read();
    form().Leak->EditLeakh->setText("5");
    EXPECT_EQ(form().Leak->EditLeakh->text(), "5");  // 11.20 is new
    readLeakGauge(true);
    form().Leak->EditLeakh->setText("5");
    EXPECT_EQ(form().Leak->EditLeakh->text(), "1");  // 11.19 is old
}

TEST_F(LeakSettingsTest, KeysOtherThanDigitsAreDropped) {
    readLeakGauge(false);
    form().Leak->EditLeakSec->clear();
    EXPECT_EQ(form().Leak->EditLeakSec->text(), "0");  // a cleared field shows 0
    form().Leak->EditLeakSec->selectAll();
    // The selection lets the first key replace the 0. The result, 42, lies below the limit of 59,
    // so limiting cannot hide a wrongly accepted key.
    QTest::keyClicks(form().Leak->EditLeakSec, "4a-,2");
    EXPECT_EQ(form().Leak->EditLeakSec->text(), "42");
}

class PastedLeakFieldTest : public LeakSettingsTest, public ::testing::WithParamInterface<const char *> {};

// A sign or any other character is no number of these fields: -5 minutes would be sent as 65492 s.
TEST_P(PastedLeakFieldTest, IsReportedAtOnceAndOpensNoPort) {
    readLeakGauge(false);
    gauge.clearTraffic();
    const QString notWhole = "The leak stop time must be whole numbers of hours, minutes and seconds.";
    for (QLineEdit *field : {form().Leak->EditLeakh, form().Leak->EditLeakMin, form().Leak->EditLeakSec}) {
        host.messages.clear();
        // Valid values go back into all three fields, so only the field of this round is wrong.
        // The single message expected below also shows that restoring them reports nothing.
        setFields("0", "5", "0");
        field->setText(GetParam());
        EXPECT_EQ(host.messages, QStringList{notWhole}) << field->objectName().toStdString();
        EXPECT_EQ(field->text(), GetParam());  // left for the user to mend
        form().ButtonWriteLeakClick();
        EXPECT_EQ(host.messages, (QStringList{notWhole, notWhole}));
        EXPECT_TRUE(gauge.traffic().empty());
        EXPECT_FALSE(line->isOpen());
    }
}

INSTANTIATE_TEST_SUITE_P(Texts, PastedLeakFieldTest, ::testing::Values("1x", "-5", "+5", " 5", "5 "));

TEST_F(LeakSettingsTest, FailedWritePrintsTheLowByte) {
    readLeakGauge(false);
    // A missing answer is error -4, and its low byte is 256 - 4 = 252, the code in the message.
    gauge.addFault(*FaultRule::parse("silence function=101"));
    form().ButtonWriteLeakClick();
    EXPECT_EQ(host.messages, QStringList{QString::fromUtf8("Communication-Error.  N\u00B0 101  Code 252")});
    EXPECT_EQ(form().LabelReadyBusyError->text(), "Ready");
}

TEST_F(LeakSettingsTest, FailedReadoutWritesNothingButShowsTheLimitedFields) {
    readLeakGauge(false);
    setFields("18", "30", "0");
    // Set after the first read, the fault strikes the readout that the write button starts before
    // it writes.
    gauge.addFault(*FaultRule::parse("exception function=69 code=1"));
    form().ButtonWriteLeakClick();
    EXPECT_EQ(fields(), (QStringList{"18", "0", "0"}));
    EXPECT_FALSE(writtenStopTime());
    EXPECT_EQ(host.messages, QStringList{QString::fromUtf8("Communication-Error.  N\u00B0 69  Code 1")});
}

}  // namespace

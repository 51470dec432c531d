/*
 * Checks the adjustment page, which corrects a gauge's reading with a zero offset and a gain.
 * Factory settings write neutral coefficients and open the next steps, the read buttons fetch
 * actual values, and the two-point step computes and writes new coefficients. The tests start from
 * a completed Read, then compare the coefficient requests the simulated gauge received, the
 * messages shown and which buttons are left enabled. Failing answers, unusable input and doubtful
 * results are covered along the same path.
 */
#include <gtest/gtest.h>

#include "buslink/big_endian.h"
#include "gauge/number_format.h"
#include "tests/support/form_fixture.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

class DigitalAdjustTest : public FormFixture {
protected:
    // Traffic and messages of the preparing Read are dropped, so that later checks see only what
    // the tested click caused.
    void readFirst() {
        selectPort(3);
        read();
        gauge.clearTraffic();
        host.messages.clear();
    }
    // Picks the requests with function 31 or 95 in the order they were sent. The leading address
    // and the two trailing bytes are cut off, so that each entry starts with the function and can
    // be compared with realWrite().
    std::vector<Bytes> coefficientWrites() const {
        std::vector<Bytes> out;
        for (const TrafficEntry &e : gauge.traffic()) {
            if (e.request[1] == 31 || e.request[1] == 95) {
                out.emplace_back(e.request.begin() + 1, e.request.end() - 2);
            }
        }
        return out;
    }
};

// Builds the expected request body: function, item, then the value as a big-endian 32-bit real.
// For example, realWrite(31, 65, 1.0F) gives 1F 41 3F 80 00 00 in hex.
Bytes realWrite(std::uint8_t function, std::uint8_t item, float value) {
    Bytes b{function, item, 0, 0, 0, 0};
    PutBigEndian32(&b[2], value);
    return b;
}

TEST_F(DigitalAdjustTest, FactorySettingsWriteNeutralCoefficientsAndOpenTheNextSteps) {
    // Both coefficients start away from neutral, so the gain of 1.0000 shown at the end must come
    // from the write and the readout after it.
    gauge.model().setCoefficient(64, 0.5F);
    gauge.model().setCoefficient(65, 1.2F);
    readFirst();
    form().ButtonFactorySettingClick();
    EXPECT_EQ(coefficientWrites(),
              (std::vector<Bytes>{realWrite(31, 64, 0.0F), realWrite(31, 65, 1.0F), realWrite(95, 1, 0.0F)}));
    EXPECT_TRUE(form().Adjust->ButtonReadZero->isEnabled());
    EXPECT_TRUE(form().Adjust->ButtonReadFs->isEnabled());
    EXPECT_TRUE(form().Adjust->ButtonGainZero->isEnabled());
    EXPECT_EQ(form().Adjust->EditCustomGain->text(), "1.0000");
    EXPECT_EQ(form().LabelReadyBusyError->text(), "Ready");
    EXPECT_FALSE(form().PortOpen);
}

TEST_F(DigitalAdjustTest, FactorySettingsWithAFailingSecondReadout) {
    readFirst();
    // The click's first readout passes; its second readout fails, retry included.
    gauge.addFault(*FaultRule::parse("silence function=69 at=2"));
    // One lost answer would be made good by the retry, so two requests in a row have to stay
    // silent for the readout to fail.
    gauge.addFault(*FaultRule::parse("silence function=69 at=3"));
    form().ButtonFactorySettingClick();
    EXPECT_EQ(host.messages, (QStringList{QString::fromUtf8("Communication-Error.  N\u00B0 69  Code -4"),
                                          QString::fromUtf8("Communication-Error.  N\u00B0 Init  Code 0")}));
    EXPECT_FALSE(form().Adjust->ButtonReadZero->isEnabled());
    EXPECT_FALSE(form().Adjust->ButtonReadFs->isEnabled());
    EXPECT_FALSE(form().Adjust->ButtonGainZero->isEnabled());
    EXPECT_EQ(form().LabelReadyBusyError->text(), "Ready");
}

TEST_F(DigitalAdjustTest, FactorySettingsPrintTheLowByteOfTheCode) {
    readFirst();
    gauge.addFault(*FaultRule::parse("silence function=31 item=65"));
    form().ButtonFactorySettingClick();
    // A silent gauge gives code -4, and its low byte read as unsigned is 256 - 4 = 252. The
    // exception code 3 further down is the same either way.
    EXPECT_EQ(host.messages, QStringList{QString::fromUtf8("Communication-Error.  N\u00B0 31  Code 252")});
    EXPECT_FALSE(form().Adjust->ButtonReadZero->isEnabled());

    host.messages.clear();
    gauge.clearFaults();
    gauge.addFault(*FaultRule::parse("exception function=95 code=3"));
    form().ButtonFactorySettingClick();
    EXPECT_EQ(host.messages, QStringList{QString::fromUtf8("Communication-Error.  N\u00B0 95  Code 3")});
}

TEST_F(DigitalAdjustTest, FirstReadoutFailingStillOpensTheReadButtons) {
    // With function 48 unanswered the click fails before it writes a coefficient. The read buttons
    // open all the same, but the calculation stays locked.
    readFirst();
    gauge.addFault(*FaultRule::parse("silence function=48"));
    form().ButtonFactorySettingClick();
    EXPECT_TRUE(coefficientWrites().empty());
    EXPECT_TRUE(form().Adjust->ButtonReadZero->isEnabled());
    EXPECT_FALSE(form().Adjust->ButtonGainZero->isEnabled());
}

TEST_F(DigitalAdjustTest, ReadButtonsFillTheirOwnFieldWithSixDecimals) {
    readFirst();
    form().ButtonFactorySettingClick();
    gauge.model().channels[1] = {9.95F, 0};
    gauge.clearTraffic();
    // Both read buttons share one handler, and the button passed in decides which field is filled.
    form().EditNpIstDblClick(form().Adjust->ButtonReadFs);
    EXPECT_EQ(form().Adjust->EditFsIst->text(), "9.950000");
    EXPECT_EQ(gauge.traffic().size(), 2U);  // identification and P1 only
    gauge.model().channels[1] = {0.02F, 0};
    form().EditNpIstDblClick(form().Adjust->ButtonReadZero);
    EXPECT_EQ(form().Adjust->EditNpIst->text(), "0.020000");
    EXPECT_TRUE(form().Adjust->ButtonReadZero->isEnabled());
    EXPECT_TRUE(form().Adjust->ButtonGainZero->isEnabled());  // the "R" buttons leave it as it was

    // A failed pressure read shows only in the status label: no message appears, and the field
    // keeps its earlier value.
    gauge.addFault(*FaultRule::parse("silence function=73"));
    form().EditNpIstDblClick(form().Adjust->ButtonReadZero);
    EXPECT_EQ(form().LabelReadyBusyError->text(), "Error");
    EXPECT_TRUE(host.messages.isEmpty());
    EXPECT_EQ(form().Adjust->EditNpIst->text(), "0.020000");
}

TEST_F(DigitalAdjustTest, TwoPointAdjustmentOfTheWorkedExample) {
    readFirst();
    form().ButtonFactorySettingClick();
    form().Adjust->EditNpIst->setText("0.02");
    form().Adjust->EditFsIst->setText("9.95");
    form().Adjust->EditNpSoll->setText("0");
    form().Adjust->EditFsSoll->setText("10");
    gauge.clearTraffic();
    // The calculated texts stand in the fields only until the readout after the write replaces
    // them, so they are caught through the change signals. They are padded to eight characters,
    // unlike the "1.0070" that is read back.
    QStringList calculated;
    QObject::connect(form().Adjust->EditCustomZero, &QLineEdit::textChanged,
                     [&](const QString &t) { calculated << t; });
    QObject::connect(form().Adjust->EditCustomGain, &QLineEdit::textChanged,
                     [&](const QString &t) { calculated << t; });
    form().ButtonGainZeroClick();

    // The gain is the target span over the actual span, 10 / 9.93 = 1.00705, and the zero is the
    // lower target minus the lower actual times the gain, 0 - 0.02 * 1.00705 = -0.02014. The
    // product is formed in long double and rounded once, because the requests are compared byte
    // for byte.
    const float gain = 10.0F / (9.95F - 0.02F);
    const float zero = static_cast<float>(0.0L - static_cast<long double>(0.02F) * gain);
    EXPECT_EQ(coefficientWrites(),
              (std::vector<Bytes>{realWrite(31, 64, zero), realWrite(31, 65, gain), realWrite(95, 1, 0.0F)}));
    EXPECT_NEAR(gain, 1.00705F, 1e-5F);
    EXPECT_NEAR(zero, -0.02014F, 1e-5F);
    ASSERT_GE(calculated.size(), 2);
    EXPECT_EQ(calculated[0], " -0.0201");
    EXPECT_EQ(calculated[1], "  1.0070");
    EXPECT_EQ(form().Adjust->EditNpIst->text(), "  0.0200");
    EXPECT_EQ(form().Adjust->EditFsIst->text(), "  9.9500");
    EXPECT_EQ(form().Adjust->EditNpSoll->text(), "  0.0000");
    EXPECT_EQ(form().Adjust->EditFsSoll->text(), " 10.0000");
    EXPECT_EQ(form().Adjust->EditCustomGain->text(), "1.0070");  // read back from the gauge
    EXPECT_FALSE(form().Adjust->ButtonGainZero->isEnabled());
    EXPECT_TRUE(host.messages.isEmpty());
}

TEST_F(DigitalAdjustTest, UnusableValuesSendNothing) {
    // The first case is not a number, the second has an actual span of zero to divide by, and the
    // third gives a gain of 3e38 / 1e-30, which is too large for a 32-bit real.
    const char *const cases[][4] = {{"abc", "1", "0", "1"}, {"0", "0", "0", "1"}, {"0", "1e-30", "0", "3e38"}};
    for (const auto &c : cases) {
        readFirst();
        // Each pass needs this click again, because the rejected calculation of the pass before
        // has locked the button.
        form().ButtonFactorySettingClick();
        form().Adjust->EditNpIst->setText(c[0]);
        form().Adjust->EditFsIst->setText(c[1]);
        form().Adjust->EditNpSoll->setText(c[2]);
        form().Adjust->EditFsSoll->setText(c[3]);
        form().Adjust->EditCustomGain->setText("unchanged");
        gauge.clearTraffic();
        host.messages.clear();
        form().ButtonGainZeroClick();
        EXPECT_EQ(host.messages.size(), 1) << c[0] << " " << c[1];
        EXPECT_TRUE(gauge.traffic().empty());
        EXPECT_EQ(form().Adjust->EditCustomGain->text(), "unchanged");
        EXPECT_FALSE(form().Adjust->ButtonGainZero->isEnabled());
    }
}

TEST_F(DigitalAdjustTest, IdenticalActualAndTargetGiveNeutralCoefficients) {
    readFirst();
    form().Adjust->EditNpIst->setText("0");
    form().Adjust->EditFsIst->setText("1");
    form().Adjust->EditNpSoll->setText("0");
    form().Adjust->EditFsSoll->setText("1");
    gauge.clearTraffic();
    form().ButtonGainZeroClick();
    // The comparison is by bytes, so the zero must be a positive one: -0.0 would be sent as 80 00
    // 00 00 in hex.
    EXPECT_EQ(coefficientWrites()[0], realWrite(31, 64, 0.0F));
    EXPECT_EQ(coefficientWrites()[1], realWrite(31, 65, 1.0F));
}

// Factors that a mistyped or swapped value gives are asked about before anything is sent; "No" sends nothing
// and leaves the page to be corrected and written. The gauge's range is 0 to 16 bar.
struct AdjustQuestion {
    const char *values[4];  // at zero and full scale: actual, then target
    bool yes;
    const char *asked;  // nullptr: no question
};

class AdjustQuestionTest : public DigitalAdjustTest, public ::testing::WithParamInterface<AdjustQuestion> {};

TEST_P(AdjustQuestionTest, AsksBeforeWritingFactorsThatLookMistaken) {
    const AdjustQuestion &c = GetParam();
    readFirst();
    form().ButtonFactorySettingClick();
    QLineEdit *const fields[] = {form().Adjust->EditNpIst, form().Adjust->EditFsIst, form().Adjust->EditNpSoll,
                                 form().Adjust->EditFsSoll};
    for (int i = 0; i < 4; ++i) {
        fields[i]->setText(QString::fromLatin1(c.values[i]));
    }
    gauge.clearTraffic();
    host.answers = {c.yes};
    form().ButtonGainZeroClick();

    EXPECT_EQ(host.questions, c.asked != nullptr ? QStringList{QString::fromUtf8(c.asked)} : QStringList{});
    const bool written = c.asked == nullptr || c.yes;
    // A complete write is three requests: items 64 and 65 with function 31, then item 1 with
    // function 95. A refused question must leave no traffic at all, not even an identification.
    EXPECT_EQ(coefficientWrites().size(), written ? 3U : 0U);
    EXPECT_EQ(gauge.traffic().empty(), !written);
    EXPECT_EQ(form().Adjust->ButtonGainZero->isEnabled(), !written);
    EXPECT_TRUE(host.messages.isEmpty());
}

// 0.001 is slightly larger as a 32-bit real, so 16 / 0.001 shows as 15999.999. Swapped actual
// values give 16 / -16 = -1, and a zero of 16 that is not asked about because it only equals the
// range. Actual -20 to 0 for target 0 to 20 keeps the gain at 1 but needs an offset of 20, beyond
// 16. The last two rows sit on the limits, a gain of exactly 2 and an offset of exactly 16, and
// pass without a question.
INSTANTIATE_TEST_SUITE_P(
    Values, AdjustQuestionTest,
    ::testing::Values(
        AdjustQuestion{
            {"0", "0.001", "0", "16"}, false, "The gain 15999.999 is far from 1 (0.5 to 2 is usual): write it anyway?"},
        AdjustQuestion{
            {"0", "0.001", "0", "16"}, true, "The gain 15999.999 is far from 1 (0.5 to 2 is usual): write it anyway?"},
        AdjustQuestion{{"16", "0", "0", "16"}, false, "The gain -1 is not positive: write it anyway?"},
        AdjustQuestion{{"-20", "0", "0", "20"},
                       false,
                       "The zero offset 20 bar is larger than the whole range of the gauge (0 to 16 bar): write it "
                       "anyway?"},
        AdjustQuestion{{"0", "1", "40", "80"},
                       false,
                       "The gain 40 is far from 1 (0.5 to 2 is usual) and the zero offset 40 bar is larger than the "
                       "whole range of the gauge (0 to 16 bar): write them anyway?"},
        AdjustQuestion{{"0", "8", "0", "16"}, false, nullptr},
        AdjustQuestion{{"0", "16", "16", "32"}, false, nullptr}));

}  // namespace

/*
 * Checks the connection check that the window offers after a failed Read and that its menu action
 * also starts. A gauge simulated behind COM3 is silenced or left to answer, and the last message
 * given to the host is taken as the report. The offer appears when a Read fails, goes once the
 * check has run and stays hidden after a good Read.
 */
#include <gtest/gtest.h>

#include "tests/support/form_fixture.h"

namespace {

// The window's gauge as the demo port lists it: the check opens it through the window's own lines.
class CheckConnectionTest : public FormFixture {
protected:
    CheckConnectionTest() {
        catalog.entries = {{QStringLiteral("Simulated gauge"), QStringLiteral("COM3"), kSimulatedGaugePath}};
    }
    // Without messages this gives an empty string, so a check that says nothing fails the
    // comparisons instead of reading from an empty list.
    QString report() const { return host.messages.isEmpty() ? QString() : host.messages.last(); }
};

TEST_F(CheckConnectionTest, AFailedReadOffersTheCheckAndTheCheckSaysWhy) {
    selectPort(3);
    gauge.addFault(*FaultRule::parse("silence"));
    read();
    ASSERT_TRUE(form().CheckConnectionOffer->isVisibleTo(&form()));
    const QStringList readMessages = host.messages;

    form().CheckConnectionOffer->click();
    EXPECT_EQ(host.messages.size(), readMessages.size() + 1);  // the Read's own messages stay as they were
    EXPECT_TRUE(report().startsWith("Connection check of COM3\n\n")) << report().toStdString();
    EXPECT_TRUE(report().contains("came back as its echo, but no gauge answered at address 250"))
        << report().toStdString();
    EXPECT_FALSE(form().CheckConnectionOffer->isVisibleTo(&form()));
    EXPECT_FALSE(form().PortOpen);

    gauge.clearFaults();
    read();
    EXPECT_FALSE(form().CheckConnectionOffer->isVisibleTo(&form()));
}

TEST_F(CheckConnectionTest, HelpCheckConnectionNamesTheGaugeOrTheMissingDevice) {
    selectPort(3);
    form().CheckConnection->trigger();
    EXPECT_TRUE(report().contains("The gauge answers on COM3 (simulated:gauge): SIKT, device type 4"))
        << report().toStdString();

    // COM7 has no entry in the catalog, so the report names the missing mapping and lists the
    // ports that are present.
    selectPort(7);
    form().CheckConnection->trigger();
    EXPECT_TRUE(report().startsWith("Connection check of COM7\n\nCOM7 is mapped to no device. Present ports: COM3 "))
        << report().toStdString();
}

}  // namespace

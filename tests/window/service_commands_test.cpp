/*
 * Checks the password that reveals the service page and the function codes that start repairs on
 * the gauge. The first group covers password entry, stored hashes and settings that cannot be
 * read; the second enters a code, presses the button and compares the service requests byte by
 * byte with the expected sequence. Both work on the fixture's form and simulated gauge, and each
 * function is also tried on a gauge it must leave alone. A service function runs after a readout,
 * so the helpers separate its requests from the readout's.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "buslink/big_endian.h"
#include "buslink/device_data_map.h"
#include "service/service_secrets.h"
#include "tests/support/form_fixture.h"
#include "tests/support/unprivileged_scope.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Answers the password prompt through the scripted host, and watches whether the service tab is
// visible.
class ExtendedModeTest : public FormFixture {
protected:
    bool othersTabVisible() { return form().TabSheets->isTabVisible(form().TabSheets->indexOf(form().TabSheetOthers)); }
    void enter(std::optional<QString> password) {
        // The answer has to be in place before the click, because the click asks for it. An empty
        // optional is a prompt that yields no text.
        host.nextPassword = std::move(password);
        form().Special1Click();
    }
};

TEST_F(ExtendedModeTest, RightPasswordShowsTheServicePageForTheRestOfTheRun) {
    EXPECT_FALSE(othersTabVisible());
    enter(QStringLiteral("QUPT"));
    EXPECT_TRUE(othersTabVisible());
    EXPECT_TRUE(host.messages.isEmpty());
    EXPECT_EQ(host.prompts, QStringList{"Password|Tip in password ..."});
    // The password only makes the tab visible; the current page does not change.
    EXPECT_EQ(form().TabSheets->currentWidget(), form().General);
    enter(QStringLiteral("wrong"));
    EXPECT_TRUE(othersTabVisible());  // never hidden again
}

TEST_F(ExtendedModeTest, AnythingElseIsAWrongPassword) {
    // Blanks at either end, another case, an empty text and no text at all must each fail: the
    // entry is neither trimmed nor folded.
    for (const std::optional<QString> &entry :
         {std::optional<QString>("QUPT "), std::optional<QString>(" QUPT"), std::optional<QString>("qupt"),
          std::optional<QString>(""), std::optional<QString>()}) {
        host.messages.clear();
        enter(entry);
        EXPECT_EQ(host.messages, QStringList{"Wrong password..."});
        EXPECT_FALSE(othersTabVisible());
    }
}

TEST_F(ExtendedModeTest, ServicePageOpensOnlyAfterACompleteReadout) {
    enter(QStringLiteral("QUPT"));
    // A visible tab can still not be opened: the page guard sends the user back to General until a
    // readout has been completed.
    form().TabSheets->setCurrentWidget(form().TabSheetOthers);
    EXPECT_EQ(form().TabSheets->currentWidget(), form().General);
    selectPort(3);
    read();
    form().TabSheets->setCurrentWidget(form().TabSheetOthers);
    EXPECT_EQ(form().TabSheets->currentWidget(), form().TabSheetOthers);
    gauge.addFault(*FaultRule::parse("silence"));
    read();  // a failed readout does not bring the guard back
    form().TabSheets->setCurrentWidget(form().Units);
    EXPECT_EQ(form().TabSheets->currentWidget(), form().Units);
}

TEST_F(ExtendedModeTest, ChangedSecretsAreStoredOnlyAsHashes) {
    // The four places are the password and the three function codes. An empty text leaves that
    // secret as it is, so only the first and third change here.
    host.nextSecrets = std::array<QString, 4>{"NEWP", "", "ZZ9", ""};
    form().ButtonChangeCodesClick();
    const QByteArray settings = readSettings();
    EXPECT_FALSE(settings.contains("NEWP"));
    EXPECT_FALSE(settings.contains("ZZ9"));
    EXPECT_TRUE(settings.contains("Password=pbkdf2-sha256$"));
    EXPECT_FALSE(settings.contains("FunctionCode1"));  // unchanged: the starting value still counts
    // Once a new password is stored, the starting one no longer counts.
    enter(QStringLiteral("QUPT"));
    EXPECT_EQ(host.messages, QStringList{"Wrong password..."});
    enter(QStringLiteral("NEWP"));
    EXPECT_TRUE(othersTabVisible());

    // A second object on the same file shows that the new values come from what was stored and not
    // from the form's memory.
    const ServiceSecrets secrets(settingsFile);
    EXPECT_TRUE(secrets.matches(ServiceSecret::ConfigurationCheck, "XJQ"));
    EXPECT_TRUE(secrets.matches(ServiceSecret::ResolutionByCoefficient, "ZZ9"));
    EXPECT_FALSE(secrets.matches(ServiceSecret::ResolutionByCoefficient, "KRDM274"));
    EXPECT_TRUE(secrets.matches(ServiceSecret::ResolutionByScale, "PAVRIN593"));

    // Destroying the form writes the settings again, and the hash line must survive that.
    destroyForm();  // the exit keeps the service settings
    EXPECT_TRUE(readSettings().contains("Password=pbkdf2-sha256$"));
}

// Settings that cannot be read never fall back to the starting values: no entry opens the service page, and the
// prompt names the file and the reason. A readable file without the line still counts the starting value.
TEST_F(ExtendedModeTest, SecretsThatCannotBeReadOpenNothingAndThePromptSaysWhy) {
    namespace fs = std::filesystem;
    const QString file = QString::fromStdString(settingsFile.string());
    const QString opening = QStringLiteral("Password|Tip in password ...\n\n");
    const QString closing = QStringLiteral("\nNo password opens the service page.");
    // One state of the settings file. The prepare step runs with no file in place, and the reason
    // is the text expected between the opening and the closing of the prompt.
    struct Case {
        const char *name;
        std::function<void()> prepare;
        QString reason;  // empty: the starting password opens
    };
    // Only the first case has a readable file without a password line, so only there the starting
    // password opens the page. In the last case the stored clear text equals the entry and is
    // still refused, because the setting must hold a hash.
    const std::vector<Case> cases = {
        {"line deleted", [&] { writeSettings("[Service]\r\nFunctionCode1=x\r\n"); }, {}},
        {"folder", [&] { fs::create_directory(settingsFile); },
         QStringLiteral("The settings file %1 cannot be read (file to open is a directory).").arg(file)},
        {"damaged hash",
         [&] { writeSettings("[Service]\r\nPassword=pbkdf2-sha256$20000$x0RbUysFsfePETtyOXFbhQ==$SnTt\r\n"); },
         QStringLiteral("The setting Password in section [Service] of the settings file %1 is damaged.").arg(file)},
        {"clear text", [&] { writeSettings("[Service]\r\nPassword=QUPT\r\n"); },
         QStringLiteral("The setting Password in section [Service] of the settings file %1 is damaged.").arg(file)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The old form goes first, since it writes the settings on exit and would otherwise undo
        // the prepared state. The next form is created by the entry below.
        destroyForm();
        std::error_code ec;
        // The folder case leaves a directory behind, so remove_all is needed instead of remove.
        fs::remove_all(settingsFile, ec);
        c.prepare();
        host.prompts.clear();
        host.messages.clear();
        enter(QStringLiteral("QUPT"));
        if (c.reason.isEmpty()) {
            EXPECT_TRUE(othersTabVisible());
            EXPECT_EQ(host.prompts, QStringList{"Password|Tip in password ..."});
            continue;
        }
        EXPECT_FALSE(othersTabVisible());
        EXPECT_EQ(host.prompts, QStringList{opening + c.reason + closing});
        EXPECT_EQ(host.messages, QStringList{"Wrong password..."});
    }
}

TEST_F(ExtendedModeTest, ASettingsFileThatMayNotBeReadOpensNothing) {
    namespace fs = std::filesystem;
    form();  // built first: its start may write the settings file
    writeSettings("[Service]\r\n");
    fs::permissions(settingsFile, fs::perms::none, fs::perm_options::replace);
    // The folder is opened to everyone so that the refusal comes from the file itself and not from
    // the path to it.
    fs::permissions(settingsFile.parent_path(), fs::perms::all, fs::perm_options::replace);
    // Built before the privileges drop, when root could still read the file. The last check of
    // this test thus depends on what happens at the moment of matching.
    const ServiceSecrets secrets(settingsFile);
    UnprivilegedScope unprivileged;
    // Where the file opens in spite of its permissions, the case cannot be produced, so the test
    // is skipped.
    if (std::ifstream(settingsFile).is_open()) {
        GTEST_SKIP() << "permission bits do not stop this user from reading";
    }
    enter(QStringLiteral("QUPT"));
    EXPECT_FALSE(othersTabVisible());
    EXPECT_EQ(host.prompts, QStringList{QStringLiteral("Password|Tip in password ...\n\nThe settings file %1 cannot "
                                                       "be read (Permission denied).\nNo password opens the service "
                                                       "page.")
                                            .arg(QString::fromStdString(settingsFile.string()))});
    EXPECT_EQ(host.messages, QStringList{"Wrong password..."});
    EXPECT_FALSE(secrets.matches(ServiceSecret::ConfigurationCheck, "XJQ"));  // nor do the function codes
}

// Runs service functions by their code and filters the recorded traffic down to what the function
// itself sent.
class ServiceFunctionTest : public FormFixture {
protected:
    void make(const char *code) {
        form().TabSheetOthers->EditFunctionCode->setText(code);
        selectPort(3);
        // Traffic and messages are cleared just before the click, so a test can call this several
        // times and see only the latest run. The readout made by the click is still part of the
        // traffic.
        gauge.clearTraffic();
        host.messages.clear();
        form().Button1Click();
    }
    // Requests after the two readouts: from the first F100 of a service index or the first code-bearing F48.
    std::vector<Bytes> serviceRequests() const {
        std::vector<Bytes> out;
        bool started = false;
        for (const TrafficEntry &e : gauge.traffic()) {
            // Cuts off the first byte and the last two, so a body starts with the function code.
            const Bytes body(e.request.begin() + 1, e.request.end() - 2);
            // A plain F48 request has four bytes and one with the two code bytes has six. Index 2
            // is no start mark, since the readout requests it too. Once started, everything is
            // kept, including later plain F48 requests.
            started = started || (e.request[1] == 48 && e.request.size() == 6) ||
                      (e.request[1] == 100 && (e.request[2] == 0 || e.request[2] == 3 || e.request[2] == 4)) ||
                      (e.request[1] == 30 && e.request[2] == 92);
            if (started) {
                out.push_back(body);
            }
        }
        return out;
    }
    QStringList labels() {
        QStringList out;
        // The numbered output lines come first and the result text is always the last entry.
        for (QLabel *l : form().TabSheetOthers->LabelOut) {
            out << l->text();
        }
        return out << form().TabSheetOthers->LabelOutputText->text();
    }
};

TEST_F(ServiceFunctionTest, CodesAreComparedExactly) {
    // Other case, blanks, a digit missing, a digit too many and nothing. Each is refused before
    // the port is used, so there is no traffic and the bar stays at 0.
    for (const char *code : {"xjq", "XJQ ", " XJQ", "KRDM27", "PAVRIN5930", ""}) {
        make(code);
        EXPECT_EQ(host.messages, QStringList{"Function-code not valid."}) << code;
        EXPECT_TRUE(gauge.traffic().empty());
        EXPECT_EQ(form().ProgressBar->value(), 0);
    }
}

TEST_F(ServiceFunctionTest, ConfigurationCheckLeavesAnotherClassAlone) {
    make("XJQ");  // the type 4 gauge is of class 10
    // An unsupported gauge is not an error here: the text appears on the page, no message comes up
    // and the status is Ready.
    EXPECT_EQ(form().TabSheetOthers->LabelOutputText->text(), "Device not supported");
    EXPECT_TRUE(host.messages.isEmpty());
    EXPECT_EQ(form().LabelReadyBusyError->text(), "Ready");
    EXPECT_TRUE(serviceRequests().empty());

    useGauge(1);
    // The class alone is not enough; with the wrong group the same gauge is refused as well.
    gauge.model().identity.deviceGroup = 3;
    make("XJQ");
    EXPECT_EQ(form().TabSheetOthers->LabelOutputText->text(), "Device not supported");
    EXPECT_TRUE(serviceRequests().empty());
}

TEST_F(ServiceFunctionTest, ConfigurationCheckFindsNothingToDo) {
    useGauge(1);
    // The last byte of index 2 differs from what a repair would write, yet it does not count as a
    // deviation.
    gauge.model().indexes[2][4] = 5;  // not compared
    make("XJQ");
    EXPECT_EQ(labels(),
              (QStringList{"Index 0 : 170  0  0  0  0", ".........", "Index 2 : 2  80  10  0  5",
                           "Index 3 : 0  2  0  0  0", ".........", "The configuration was ok. No changes made."}));
    // Three reads and nothing else: without a deviation neither the code nor a write is sent.
    EXPECT_EQ(serviceRequests(), (std::vector<Bytes>{{100, 0}, {100, 2}, {100, 3}}));
    EXPECT_TRUE(host.messages.isEmpty());
    EXPECT_TRUE(form().Units->WriteButton->isEnabled());
    EXPECT_FALSE(form().PortOpen);
}

TEST_F(ServiceFunctionTest, ConfigurationCheckRepairsWithTheExactBytes) {
    useGauge(2);
    // Only the third byte is a deviation, 11 instead of 10, but the repair rewrites all three
    // indexes.
    gauge.model().indexes[2] = {2, 80, 11, 0, 5};
    make("XJQ");
    const Bytes withCode{48, kServiceWriteCode[0], kServiceWriteCode[1]};
    // The order matters: the three reads, then F48 with the code, then the writes, and a plain F48
    // at the end. A write consists of function, index and the five bytes.
    EXPECT_EQ(serviceRequests(), (std::vector<Bytes>{{100, 0},
                                                     {100, 2},
                                                     {100, 3},
                                                     withCode,
                                                     {101, 0, 170, 0, 0, 0, 0},
                                                     {101, 2, 2, 80, 10, 0, 0},
                                                     {101, 3, 0, 2, 0, 0, 0},
                                                     {48}}));
    EXPECT_EQ(host.messages, QStringList{"The device had a deviation in configuration. Changes done. Please remove "
                                         "Battery for 5 seconds."});
    EXPECT_EQ(form().TabSheetOthers->LabelOutputText->text(), "The device had a deviation in configuration.");
    // The uncompared last byte has gone from 5 to 0, because the index is written as a whole.
    EXPECT_EQ(gauge.model().indexes.at(2), (ConfigBytes{2, 80, 10, 0, 0}));
}

TEST_F(ServiceFunctionTest, FailedWriteOfIndexTwoGoesOnWithTheRest) {
    useGauge(1);
    // The deviation is in index 0 while the fault hits index 2, so the repair has something to do
    // and one of its writes fails.
    gauge.model().indexes[0][0] = 0;
    gauge.addFault(*FaultRule::parse("exception function=101 item=2 code=3"));
    make("XJQ");
    EXPECT_EQ(host.messages,
              (QStringList{"Communication-Error.  WriteError   Code 3",
                           "The device had a deviation in configuration. Changes done. Please remove Battery for 5 "
                           "seconds."}));
    EXPECT_EQ(gauge.model().indexes.at(0)[0], 170);
    // A refused write is reported, but it does not turn the run into an error.
    EXPECT_EQ(form().LabelReadyBusyError->text(), "Ready");
}

TEST_F(ServiceFunctionTest, FailureBeforeAnyWriteStopsTheRepair) {
    useGauge(1);
    gauge.model().indexes[3][1] = 9;
    gauge.addFault(*FaultRule::parse("silence function=48 at=2"));  // the readout's F48 passes
    // Two silent answers are needed, as a single one would be made good by the repeated request.
    gauge.addFault(*FaultRule::parse("silence function=48 at=3"));
    make("XJQ");
    // 252 is -4 seen as an unsigned byte, the code that a silent channel gives in the Read tests.
    EXPECT_EQ(host.messages, QStringList{"Communication-Error.  F48   Code 252"});
    // Without an accepted F48 none of the three indexes may be written.
    for (const Bytes &r : serviceRequests()) {
        EXPECT_NE(r[0], 101);
    }
    EXPECT_FALSE(form().PortOpen);
}

TEST_F(ServiceFunctionTest, ResolutionByCoefficientOnlyWhenCoarserThanTwoThousandths) {
    useGauge(4);  // holds 0.001
    make("KRDM274");
    EXPECT_EQ(form().TabSheetOthers->LabelOut[0]->text(), "Reolution is : 0.00100");
    EXPECT_EQ(form().TabSheetOthers->LabelOut[1]->text(), "no changes made ...");
    EXPECT_EQ(form().TabSheetOthers->LabelOutputText->text(), "done...");
    // At 0.001 the resolution is fine enough, so the single read of coefficient 92 is all that is
    // sent.
    EXPECT_EQ(serviceRequests(), (std::vector<Bytes>{{30, 92}}));

    gauge.model().setCoefficient(92, 0.002F);  // the nearest single lies above 0.002: it is changed
    clock.clearWaits();
    make("KRDM274");
    Bytes write{31, 92, 0, 0, 0, 0};
    // The coefficient travels as a single with its highest byte first, after function and number.
    PutBigEndian32(&write[2], 0.001F);
    const Bytes withCode{48, kServiceWriteCode[0], kServiceWriteCode[1]};
    // The second read of coefficient 92 fetches the value now held by the gauge, which the page
    // then shows as the new one.
    EXPECT_EQ(serviceRequests(), (std::vector<Bytes>{{30, 92}, withCode, write, {48}, {30, 92}}));
    // The waits were cleared before this run, so the one pause of a second belongs to the change.
    EXPECT_EQ(std::count(clock.waits().begin(), clock.waits().end(), 1000), 1);
    EXPECT_EQ(form().TabSheetOthers->LabelOut[1]->text(), "New Reolution is : 0.00100");
    EXPECT_EQ(host.messages, QStringList{"Please remove Battery or disconnect device from powersupply for 5 seconds."});
    EXPECT_EQ(form().LabelReadyBusyError->text(), "Ready");
}

TEST_F(ServiceFunctionTest, ResolutionChangesRefuseOtherClasses) {
    useGauge(1);
    // Each resolution function is tried on a gauge meant for the other one. Unlike the
    // configuration check, a wrong class here gives a message and the status Error.
    make("KRDM274");
    EXPECT_EQ(host.messages, QStringList{"Wrong device !  Not Class 10 or 11"});
    EXPECT_EQ(form().TabSheetOthers->LabelOutputText->text(), "Device not valid. No changes made.");
    EXPECT_EQ(form().LabelReadyBusyError->text(), "Error");
    useGauge(4);
    make("PAVRIN593");
    EXPECT_EQ(host.messages, QStringList{"Wrong device !  Not Class 7 or 2"});
    EXPECT_EQ(form().LabelReadyBusyError->text(), "Error");
}

TEST_F(ServiceFunctionTest, ResolutionByScaleWritesTheNewScale) {
    useGauge(1);
    // 0x1388 is 5000, and 10 bar over 5000 steps gives 0.002 bar. For 0.001 bar the scale must be
    // 10000, which is 0x2710 or the bytes 39 and 16; the bytes 7, 8 and 9 go back unchanged.
    gauge.model().indexes[4] = {0x13, 0x88, 7, 8, 9};  // 5000 steps over 0 to 10 bar
    make("PAVRIN593");
    const Bytes withCode{48, kServiceWriteCode[0], kServiceWriteCode[1]};
    EXPECT_EQ(serviceRequests(), (std::vector<Bytes>{{100, 4}, withCode, {101, 4, 39, 16, 7, 8, 9}, {48}}));
    EXPECT_EQ(labels(),
              (QStringList{"Reolution is : 0.002     Scale = 5000", "P-Span (Range) is : 10.000 bar",
                           "New Reolution is : 0.001bar   Scale10000", "..........", "..........", "done..."}));
    EXPECT_EQ(host.messages, QStringList{"Please remove Battery or disconnect device from powersupply for 5 seconds."});

    // The simulated gauge has kept the written scale, so the second run finds 0.001 bar and stops
    // after the read.
    make("PAVRIN593");  // now 10000 steps: nothing to do
    EXPECT_EQ(serviceRequests(), (std::vector<Bytes>{{100, 4}}));
    EXPECT_EQ(form().TabSheetOthers->LabelOutputText->text(), "done...");
}

TEST_F(ServiceFunctionTest, ScaleThatCannotBeUsedWritesNothing) {
    useGauge(1);
    // With a scale of 0 there is no resolution to calculate, since the span would be divided by
    // zero. The run ends after the read with one message.
    gauge.model().indexes[4] = {0, 0, 0, 0, 0};
    make("PAVRIN593");
    EXPECT_EQ(serviceRequests(), (std::vector<Bytes>{{100, 4}}));
    EXPECT_EQ(host.messages.size(), 1);
    EXPECT_EQ(form().LabelReadyBusyError->text(), "Error");
    EXPECT_FALSE(form().PortOpen);

    gauge.model().indexes[4] = {0x27, 0x10, 0, 0, 0};
    // 100 bar over 10000 steps is 0.01 bar. The 100000 steps needed for 0.001 do not fit into the
    // two bytes of the scale, which end at 65535, so the message names the number and nothing is
    // written.
    gauge.model().setCoefficient(81, 100.0F);  // 0.01 bar per step; 0.001 would need 100000 steps
    make("PAVRIN593");
    EXPECT_EQ(serviceRequests(), (std::vector<Bytes>{{100, 4}}));
    EXPECT_EQ(host.messages.size(), 1);
    EXPECT_TRUE(host.messages.front().contains("100000"));
    EXPECT_EQ(form().LabelReadyBusyError->text(), "Error");
}

}  // namespace

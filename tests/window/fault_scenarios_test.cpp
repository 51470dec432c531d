#include <gtest/gtest.h>

#include <filesystem>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtWidgets>

#include "buslink/bus_link.h"
#include "buslink/event_loop_clock.h"
#include "gauge/number_format.h"
#include "ports/linux_port_catalog.h"
#include "ports/settings_location.h"
#include "sim/pty_gauge_process.h"
#include "tests/support/scripted_host.h"
#include "window/tform1.h"

namespace {

// Faults end to end: the real serial backend against presvik-gauge on a pty, reached through a link that
// [Ports] maps to COM42, so that a gauge that comes back on another pty is found again.
class FaultScenarioTest : public ::testing::Test {
protected:
    FaultScenarioTest() {
        setDecimalSeparator(QChar('.'));  // the texts below are those of a point locale
        link = dir.filePath("gauge").toStdString();
        settings = (dir.path() + QStringLiteral("/TarnKonfig.ini")).toStdString();
        EXPECT_TRUE(writePortMappingSettings(settings, 42, link));
        catalog = std::make_unique<LinuxPortCatalog>(settings);
    }
    ~FaultScenarioTest() override { form.reset(); }
    // (Re)starts the gauge behind the link, with fault rules if given.
    void startGauge(int type, const QByteArray &faults = {}) {
        QStringList args{"--type", QString::number(type),      "--link", QString::fromStdString(link),
                         "--log",  dir.filePath("traffic.log")};
        if (!faults.isEmpty()) {
            QFile file(dir.filePath("faults"));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(faults);
            file.close();
            args << "--faults" << dir.filePath("faults");
        }
        gauge = std::make_unique<PtyGaugeProcess>(QStringLiteral(PRESVIK_GAUGE_PATH));
        ASSERT_TRUE(gauge->start(args));
        if (!form) {
            form = std::make_unique<TForm1>(FormEnvironment{&host, &bus, catalog.get(), settings,
                                                            dir.filePath(QStringLiteral("backups")).toStdString()});
        }
    }
    // The gauge disappears: its pty closes at once and, as an unplugged adapter's device node does, the link
    // goes too. A link left behind would lead to the next pty the system hands out, which may be another
    // test's gauge.
    void pullThePlug() {
        gauge->process().kill();
        gauge->process().waitForFinished(5000);
        std::filesystem::remove(link);
    }
    // Pulls the plug once, when the progress bar reaches the given step of the next command.
    void pullThePlugAtStep(int step) {
        plug = QObject::connect(form->ProgressBar, &QProgressBar::valueChanged, form.get(), [this, step](int value) {
            if (value == step) {
                QObject::disconnect(plug);
                pullThePlug();
            }
        });
    }
    void expectUsableAfterAFailure() {
        EXPECT_EQ(form->LabelReadyBusyError->text(), "Error");
        EXPECT_FALSE(form->PortOpen);
        EXPECT_TRUE(form->ReadButton->isEnabled());
        EXPECT_TRUE(form->ComboBoxComPort->isEnabled());
        EXPECT_EQ(form->ProgressBar->value(), 0);
    }
    int requestsInLog(const char *prefix) {
        QFile log(dir.filePath("traffic.log"));
        return log.open(QIODevice::ReadOnly) ? static_cast<int>(log.readAll().count(QByteArray("-> ") + prefix)) : -1;
    }

    QTemporaryDir dir;
    std::string link;
    std::filesystem::path settings;
    std::unique_ptr<LinuxPortCatalog> catalog;
    std::unique_ptr<PtyGaugeProcess> gauge;
    EventLoopClock clock;
    BusLink bus{clock, [this](int port) { return devicePathOf(*catalog, port); }};
    ScriptedHost host;
    std::unique_ptr<TForm1> form;
    QMetaObject::Connection plug;
};

TEST_F(FaultScenarioTest, GaugeDisappearsDuringARead) {
    startGauge(4);
    pullThePlugAtStep(8);  // among the coefficient reads
    form->ReadButtonClick();
    ASSERT_EQ(host.messages.size(), 1);
    EXPECT_TRUE(host.messages.front().startsWith(QString::fromUtf8("Communication-Error.  N\u00B0 30  Code ")))
        << host.messages.front().toStdString();
    expectUsableAfterAFailure();

    host.messages.clear();
    startGauge(4);  // it comes back on another pty behind the same link
    form->ReadButtonClick();
    EXPECT_TRUE(host.messages.isEmpty());
    EXPECT_EQ(form->LabelReadyBusyError->text(), "Ready");
}

TEST_F(FaultScenarioTest, GaugeDisappearsDuringAWrite) {
    startGauge(4);
    form->ReadButtonClick();
    ASSERT_EQ(form->LabelReadyBusyError->text(), "Ready");
    pullThePlugAtStep(6);  // after the identification and the first writes
    form->WriteButtonClick();
    ASSERT_GE(host.messages.size(), 1);
    EXPECT_TRUE(host.messages.front().startsWith("Communication-Error.")) << host.messages.front().toStdString();
    expectUsableAfterAFailure();  // the Read that follows failed too: nothing answers
    EXPECT_TRUE(form->Units->WriteButton->isEnabled());
}

TEST_F(FaultScenarioTest, GaugeDisappearsDuringMonitoring) {
    startGauge(4);
    form->General->SpeedButtonOnline->setChecked(true);
    form->SpeedButtonOnlineClick();
    ASSERT_TRUE(form->Timer1->isActive());
    form->OnTimer1();
    pullThePlug();
    form->OnTimer1();
    EXPECT_FALSE(form->Timer1->isActive());
    EXPECT_FALSE(form->General->SpeedButtonOnline->isChecked());
    EXPECT_FALSE(form->PortOpen);
    EXPECT_TRUE(host.messages.isEmpty());
    EXPECT_EQ(form->LabelReadyBusyError->text(), "Ready");
    EXPECT_TRUE(form->ReadButton->isEnabled());
}

TEST_F(FaultScenarioTest, PortHeldByAnotherHolder) {
    startGauge(4);
    QProcess holder;  // another program with the device open
    holder.setStandardInputFile(QString::fromStdString(link));
    holder.start(QStringLiteral("sleep"), {QStringLiteral("60")});
    ASSERT_TRUE(holder.waitForStarted(5000));
    form->ReadButtonClick();
    EXPECT_EQ(host.messages, QStringList{"Can`t open comport N` 42"});
    EXPECT_EQ(requestsInLog(""), 0);  // nothing reached the gauge
    expectUsableAfterAFailure();
    holder.kill();
    holder.waitForFinished(5000);
    host.messages.clear();
    form->ReadButtonClick();
    EXPECT_TRUE(host.messages.isEmpty());
}

TEST_F(FaultScenarioTest, SlowAnswersInsideTheTimeoutSucceedAndLateOnesAreAskedAgain) {
    startGauge(4, "delay function=69 ms=150\ndelay function=30 item=80 ms=260 at=1\n");
    form->ReadButtonClick();
    EXPECT_TRUE(host.messages.isEmpty()) << host.messages.join('|').toStdString();
    EXPECT_EQ(form->LabelReadyBusyError->text(), "Ready");
    EXPECT_EQ(requestsInLog("FA 45"), 1);     // F69 answered in 150 ms, within the 200 ms timeout
    EXPECT_EQ(requestsInLog("FA 1E 50"), 2);  // coefficient 80 answered too late: asked again
    EXPECT_EQ(form->General->Panel8->text(), "0.0 .. 16.0 bar ");
}

TEST_F(FaultScenarioTest, StormOfCorruptAnswersDuringAWrite) {
    startGauge(4, "flipbit function=101 bytes=3\n");
    form->ReadButtonClick();
    ASSERT_EQ(form->LabelReadyBusyError->text(), "Ready");
    form->Units->EditAusschaltenNach->setText("42");
    form->WriteButtonClick();
    EXPECT_EQ(host.messages, QStringList{QString::fromUtf8("Communication-Error.  N\u00B0 101  Code -5")});
    EXPECT_EQ(requestsInLog("FA 65"), 2);  // index 17 twice, then nothing more
    EXPECT_EQ(requestsInLog("FA 1F"), 0);
    // The gauge did take the write although its answers were garbled: the Read shows what it holds.
    EXPECT_EQ(form->Units->EditAusschaltenNach->text(), "42");
}

}  // namespace

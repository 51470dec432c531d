/*
 * Runs whole window commands against a gauge process over a serial device, and judges them by the
 * window's texts and by the request bytes in the gauge's traffic log. Each test calls start()
 * first, which builds the chain from gauge to port settings to catalog to form. The click handlers
 * are called directly and their results are checked as soon as they return.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "buslink/bus_link.h"
#include "buslink/event_loop_clock.h"
#include "gauge/number_format.h"
#include "ports/linux_port_catalog.h"
#include "ports/settings_location.h"
#include "sim/pty_gauge_process.h"
#include "tests/support/scripted_host.h"
#include "window/tform1.h"

#include <QtWidgets>

namespace {

// The window's commands through the real serial backend against presvik-gauge on a pty mapped in [Ports].
class CommandsEndToEndTest : public ::testing::Test {
protected:
    // The order matters: the gauge's device path is known only once it has started, the settings
    // map COM42 to that path, and the catalog and the form are built on those settings.
    void start(int type) {
        setDecimalSeparator(QChar('.'));  // the texts below are those of a point locale
        ASSERT_TRUE(gauge.start({"--type", QString::number(type), "--log", dir.filePath("traffic.log")}));
        settings = (dir.path() + QStringLiteral("/TarnKonfig.ini")).toStdString();
        ASSERT_TRUE(writePortMappingSettings(settings, 42, gauge.path()));
        catalog = std::make_unique<LinuxPortCatalog>(settings);
        form = std::make_unique<TForm1>(FormEnvironment{&host, &bus, catalog.get(), settings,
                                                        dir.filePath(QStringLiteral("backups")).toStdString()});
    }
    ~CommandsEndToEndTest() override { form.reset(); }
    QString trafficLog() {
        QFile log(dir.filePath("traffic.log"));
        return log.open(QIODevice::ReadOnly) ? QString::fromLatin1(log.readAll()) : QString();
    }

    QTemporaryDir dir;
    PtyGaugeProcess gauge{QStringLiteral(PRESVIK_GAUGE_PATH)};
    std::filesystem::path settings;
    std::unique_ptr<LinuxPortCatalog> catalog;
    EventLoopClock clock;
    // The lambda looks at the catalog when a port is resolved, not here, where the pointer is
    // still empty. So start() must have run before any command.
    BusLink bus{clock, [this](int port) { return devicePathOf(*catalog, port); }};
    ScriptedHost host;
    std::unique_ptr<TForm1> form;
};

TEST_F(CommandsEndToEndTest, WriteMonitorAdjustAndLeakOnALeakGauge) {
    start(8);
    form->ReadButtonClick();
    ASSERT_EQ(form->LabelReadyBusyError->text(), "Ready");

    form->Units->EditAusschaltenNach->setText("33");
    form->WriteButtonClick();
    EXPECT_EQ(form->Units->EditAusschaltenNach->text(), "33");  // read back from the gauge
    // In hex, FA is address 250, 65 is function 101, 11 is index 17, and the final 21 is the 33
    // typed above.
    EXPECT_TRUE(trafficLog().contains("-> FA 65 11 00 7F 1F 00 21"));

    form->General->SpeedButtonOnline->setChecked(true);
    form->SpeedButtonOnlineClick();
    ASSERT_TRUE(form->Timer1->isActive());
    // The panel is emptied so that the value checked below must come from this tick, which is
    // called by hand instead of waited for.
    form->General->PanelP1->clear();
    form->OnTimer1();
    EXPECT_EQ(form->General->PanelP1->text(), "1.235");
    form->General->SpeedButtonOnline->setChecked(false);
    form->SpeedButtonOnlineClick();
    EXPECT_FALSE(form->PortOpen);

    form->ButtonFactorySettingClick();
    EXPECT_TRUE(form->Adjust->ButtonGainZero->isEnabled());
    form->Leak->EditLeakh->setText("0");
    form->Leak->EditLeakMin->setText("7");
    form->Leak->EditLeakSec->setText("30");
    form->ButtonWriteLeakClick();
    // 7 * 60 + 30 = 450 is 01 C2 in hex, sent high byte first to index 18.
    EXPECT_TRUE(trafficLog().contains("-> FA 65 12 01 C2 00 00 00"));  // 450 s
    EXPECT_TRUE(host.messages.isEmpty()) << host.messages.join('|').toStdString();
}

TEST_F(CommandsEndToEndTest, ServiceProceduresOnATarnGauge) {
    start(1);
    form->TabSheetOthers->EditFunctionCode->setText("XJQ");
    form->Button1Click();
    EXPECT_EQ(form->TabSheetOthers->LabelOutputText->text(), "The configuration was ok. No changes made.");
    form->TabSheetOthers->EditFunctionCode->setText("PAVRIN593");
    form->Button1Click();
    EXPECT_EQ(form->TabSheetOthers->LabelOut[0]->text(), "Reolution is : 0.001     Scale = 10000");
    EXPECT_EQ(form->TabSheetOthers->LabelOutputText->text(), "done...");
    EXPECT_TRUE(host.messages.isEmpty()) << host.messages.join('|').toStdString();
    EXPECT_FALSE(form->PortOpen);
}

}  // namespace

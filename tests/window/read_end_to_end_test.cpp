/*
 * Performs one Read over the real serial classes against a gauge process on a pseudo terminal,
 * then checks a few displayed values. The settings file maps a port number to the terminal's path,
 * and the catalog gives that path to the bus when the form opens the port.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QLabel>
#include <QTemporaryDir>

#include "buslink/bus_link.h"
#include "buslink/event_loop_clock.h"
#include "buslink/qt_serial_line.h"
#include "ports/linux_port_catalog.h"
#include "ports/settings_location.h"
#include "sim/pty_gauge_process.h"
#include "tests/support/scripted_host.h"
#include "window/tform1.h"

namespace {

// A Read through the real serial backend against presvik-gauge on a pty mapped in [Ports].
TEST(ReadEndToEnd, ReadsAGaugeOnAPtyMappedInTheSettingsFile) {
    PtyGaugeProcess gauge{QStringLiteral(PRESVIK_GAUGE_PATH)};
    ASSERT_TRUE(gauge.start({"--type", "8"}));
    QTemporaryDir dir;
    const std::filesystem::path settings = (dir.path() + QStringLiteral("/TarnKonfig.ini")).toStdString();
    // The test selects no port itself, so number 42 has to reach the form through this file.
    ASSERT_TRUE(writePortMappingSettings(settings, 42, gauge.path()));

    LinuxPortCatalog catalog(settings);
    EventLoopClock clock;
    BusLink bus(clock, [&catalog](int port) { return devicePathOf(catalog, port); });
    ScriptedHost host;
    {
        // The inner block destroys the form while host, bus, catalog and the settings folder still
        // exist.
        TForm1 form(
            FormEnvironment{&host, &bus, &catalog, settings, dir.filePath(QStringLiteral("backups")).toStdString()});
        form.ReadButtonClick();
        EXPECT_TRUE(host.messages.isEmpty()) << host.messages.join('|').toStdString();
        EXPECT_EQ(form.LabelTyp->text(), "SIKT (Leak)");
        EXPECT_EQ(form.General->Panel6->text(), "80456");
        EXPECT_EQ(form.Leak->PanelLeakTime->text(), "01 : 02 : 05");
        EXPECT_EQ(form.LabelReadyBusyError->text(), "Ready");
        EXPECT_FALSE(form.PortOpen);
    }
}

}  // namespace

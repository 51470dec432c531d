#pragma once

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QtWidgets>  // tests reach into every kind of control
#include <memory>
#include <utility>
#include <vector>

#include "buslink/bus_link.h"
#include "ports/port_catalog.h"
#include "sim/simulated_gauge.h"
#include "sim/simulated_line.h"
#include "sim/virtual_clock.h"
#include "tests/support/scripted_host.h"
#include "window/tform1.h"

class FakePortCatalog : public PortCatalog {
public:
    std::vector<PortEntry> entries;
    std::function<std::vector<PortEntry>()> listing;  // when set, the ports come from it instead
    int refreshes = 0;
    std::vector<PortEntry> ports() override { return listing ? listing() : entries; }
    void refresh() override { ++refreshes; }
};

// The window built headless on an in-process simulated gauge (a type 4 gauge on COM3 unless a test says
// otherwise), the virtual clock and a scripted host. Status texts and progress positions are recorded.
class FormFixture : public ::testing::Test {
protected:
    FormFixture();
    ~FormFixture() override;

    void useGauge(int deviceType);
    // Writes the settings file before the window exists.
    void writeSettings(const QByteArray &bytes);
    QByteArray readSettings() const;
    TForm1 &form();
    void selectPort(int port);
    void read() { form().ReadButtonClick(); }
    void destroyForm() { form_.reset(); }

    // Controls by their numbered design names: ComboBox2, Edit4, CheckBox15.
    QComboBox *comboBox(int n) { return form().findChild<QComboBox *>(QStringLiteral("ComboBox%1").arg(n)); }
    QLineEdit *edit(int n) { return form().findChild<QLineEdit *>(QStringLiteral("Edit%1").arg(n)); }
    QCheckBox *checkBox(int n) { return form().findChild<QCheckBox *>(QStringLiteral("CheckBox%1").arg(n)); }

    // (function, item) of every request the gauge received; item is -1 for requests without one.
    std::vector<std::pair<int, int>> requests() const;

    VirtualClock clock;
    SimulatedGauge gauge;
    ScriptedHost host;
    FakePortCatalog catalog;
    QTemporaryDir dir;
    std::filesystem::path settingsFile;
    std::filesystem::path backupFolder;  // the window's backups
    QString recordsDatabase;             // the window's gauge records unless the settings file names others
    QStringList statusTexts;
    std::vector<int> progress;
    SimulatedLine *line = nullptr;
    SimulatedLine::LineFaults lineFaults;  // the faults every line starts with
    PortResolver portResolver;             // the device of a COM number: the catalog's, unless a test says
    TForm1::PageBuilding pageBuilding = TForm1::PageBuilding::AtOnce;  // as the program: AfterFirstFrame
    BusLink bus;

private:
    std::vector<std::unique_ptr<SimulatedLine>> lines_;  // every line made, alive for the whole test
    std::unique_ptr<TForm1> form_;
};

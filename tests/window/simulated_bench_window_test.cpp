// View > Simulated bench: driving the bench of the program's simulated gauges and what they show on it.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "sim/built_in_bench.h"
#include "tests/support/form_fixture.h"
#include "window/simulated_bench_window.h"

namespace {

class SimulatedBenchWindowTest : public FormFixture {
protected:
    // The window of the program with its simulated gauges (a type 4 gauge, 0 to 16 bar) on a bench that runs on
    // the virtual clock.
    SimulatedBenchWindow &openBench(BenchMode mode = BenchMode::Moving) {
        benchForm.reset();
        simulated = std::make_unique<BuiltInBench>(
            4, [this] { return clock.nowMs(); }, mode);
        FormEnvironment environment{&host, &bus, &catalog, settingsFile, backupFolder, recordsDatabase};
        environment.simulatedBench = simulated.get();
        benchForm = std::make_unique<TForm1>(environment);
        auto *item = benchForm->findChild<QAction *>(QStringLiteral("ViewBench"));
        EXPECT_NE(item, nullptr);
        item->trigger();
        return *benchForm->BenchWindow;
    }
    // Moves the virtual clock on and reads the readouts as the window's timer would.
    void after(std::int64_t ms) {
        clock.advance(ms);
        benchForm->BenchWindow->showReadings();
    }
    static double bar(const QLabel *readout) { return readout->text().section(' ', 0, 0).toDouble(); }

    std::unique_ptr<BuiltInBench> simulated;
    std::unique_ptr<TForm1> benchForm;
};

TEST_F(SimulatedBenchWindowTest, MenuItemOnlyWithTheProgramsSimulatedGauges) {
    EXPECT_EQ(form().findChild<QAction *>(QStringLiteral("ViewBench")), nullptr);

    SimulatedBenchWindow &window = openBench();
    EXPECT_TRUE(window.isVisible());
    benchForm->ViewBench->trigger();  // the one window, raised again
    EXPECT_EQ(benchForm->findChildren<SimulatedBenchWindow *>().size(), 1);
    EXPECT_TRUE(window.RefreshTimer->isActive());
    window.close();
    EXPECT_FALSE(window.RefreshTimer->isActive());

    // A bench kept still: the window says so and drives nothing.
    SimulatedBenchWindow &still = openBench(BenchMode::Still);
    EXPECT_EQ(still.SetButton, nullptr);
    EXPECT_EQ(still.findChildren<QPushButton *>().size(), 0);
    EXPECT_TRUE(still.findChild<QLabel *>(QStringLiteral("StillLabel"))->text().contains("fixed values"));
}

// Set ends the bench's own motion; the true pressure reaches the set-point after the lag, the gauge shows it
// through its errors (zero 0.05 bar, gain 0.4 %), the reference nearly as it is.
TEST_F(SimulatedBenchWindowTest, SetMovesThePressureAndTheGaugesFollow) {
    struct Case {
        double setPoint;
        QString gaugeShows;  // empty: a value
    };
    for (const Case &c : {Case{12.0, {}}, Case{-0.5, {}}, Case{20.0, QStringLiteral("overload")}}) {
        SimulatedBenchWindow &window = openBench();
        after(60000);  // the bench moving by itself, between 1.6 and 6.4 bar
        EXPECT_TRUE(window.MovingBox->isChecked());
        window.SetPointBox->setValue(c.setPoint);
        window.SetButton->click();
        EXPECT_FALSE(window.MovingBox->isChecked());
        EXPECT_FALSE(simulated->bench()->motion());

        after(1000);
        EXPECT_GT(std::abs(bar(window.TruePressure) - c.setPoint), 1.0) << c.setPoint;  // still on its way
        after(30000);
        EXPECT_NEAR(bar(window.TruePressure), c.setPoint, 0.001);
        if (c.gaugeShows.isEmpty()) {
            EXPECT_NEAR(bar(window.GaugeP1), c.setPoint * 1.004 + 0.05, 0.003) << c.setPoint;
            EXPECT_NEAR(bar(window.ReferenceP1), c.setPoint, 0.001);
        } else {
            EXPECT_EQ(window.GaugeP1->text(), c.gaugeShows);
            EXPECT_EQ(window.ReferenceP1->text(), c.gaugeShows);
        }
        EXPECT_EQ(window.SourceState->text(), QStringLiteral("open toward %1 bar").arg(c.setPoint, 0, 'f', 4));

        window.MovingBox->setChecked(true);  // back to moving by itself
        ASSERT_TRUE(simulated->bench()->motion());
        after(15000);
        EXPECT_TRUE(window.SourceState->text().startsWith(QStringLiteral("moving by itself")));
        EXPECT_GT(bar(window.TruePressure), 1.5);
        EXPECT_LT(bar(window.TruePressure), 6.5);
    }
}

TEST_F(SimulatedBenchWindowTest, ClosedSourceFallsAtTheLeakRate) {
    SimulatedBenchWindow &window = openBench();
    window.SetPointBox->setValue(10.0);
    window.SetButton->click();
    after(60000);
    window.LeakBox->setValue(0.5);
    window.CloseSourceButton->click();
    EXPECT_EQ(window.SourceState->text(), QStringLiteral("closed, leak 0.5000 bar/min"));
    after(120000);
    EXPECT_NEAR(bar(window.TruePressure), 9.0, 0.001);
    after(30000);
    EXPECT_NEAR(bar(window.TruePressure), 8.75, 0.001);
}

// The errors of the simulated gauge in their text form: a damaged text says why and changes nothing, a good one
// changes what the gauge shows at once.
TEST_F(SimulatedBenchWindowTest, ErrorModelAppliedOnlyWhenWhole) {
    SimulatedBenchWindow &window = openBench();
    const QString needingAdjust = QStringLiteral(
        "zero=0.05,gain=0.004,nonlinearity=0.0002,hysteresis=0.0003,noise=0.0002,resolution=0.001,tempco=1e-05");
    EXPECT_EQ(window.ErrorsEdit->text(), needingAdjust);
    window.SetPointBox->setValue(8.0);
    window.SetButton->click();
    after(60000);

    const std::pair<QString, QString> damaged[] = {
        {QStringLiteral("zero=0.05,gain=abc"), QStringLiteral("Not applied: 'abc' for gain is not a number")},
        {QStringLiteral("zero=0,offset=1"), QStringLiteral("Not applied: unknown gauge error 'offset'")},
        {QStringLiteral("noise=-1"), QStringLiteral("Not applied: noise cannot be negative")},
    };
    for (const auto &[text, reason] : damaged) {
        window.ErrorsEdit->setText(text);
        window.ApplyErrorsButton->click();
        EXPECT_EQ(window.ErrorsProblem->text(), reason);
        EXPECT_EQ(QString::fromStdString(gaugeErrorsText(simulated->gaugeOnBench()->errors())), needingAdjust);
        after(250);
        EXPECT_NEAR(bar(window.GaugeP1), 8.0 * 1.004 + 0.05, 0.003);
    }

    window.ErrorsEdit->setText(QStringLiteral("zero=-0.2,resolution=0.001"));
    window.ApplyErrorsButton->click();
    EXPECT_EQ(window.ErrorsProblem->text(), QString());
    EXPECT_NEAR(bar(window.GaugeP1), 7.8, 0.0015);
}

}  // namespace

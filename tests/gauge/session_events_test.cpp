// What the session tells of each procedure: once its exchanges are over, with the exact bytes it replaced and
// wrote, and the identification with the serial number learned after it.
#include <gtest/gtest.h>

#include "gauge/backup_keeper.h"
#include "gauge/display_memory.h"
#include "gauge/gauge_session.h"
#include "tests/support/bus_fixture.h"
#include "tests/support/odd_gauge.h"

namespace {

class SessionEventsTest : public BusFixture {
protected:
    void openOdd(int deviceType) {
        gauge.model() = oddGauge(deviceType);
        ASSERT_EQ(session.open(kPort), 0);
        // The handler runs in the middle of a session call, so it notes the traffic count at that
        // very moment, before the procedure returns to the test.
        session.setEvents([this](const GaugeEvent &e) {
            events.push_back(e);
            exchangesWhenTold.push_back(gauge.traffic().size());
        });
    }
    // The second function decides whether a pending change may go ahead. It copies accept because
    // the session calls it long after this helper has returned.
    void keepBackups(bool accept = true) {
        session.setBackups([] { return std::optional<GaugeReadings>(); },
                           [accept](const PendingChange &) { return accept; });
    }
    std::vector<GaugeEventKind> kinds() const {
        std::vector<GaugeEventKind> out;
        for (const GaugeEvent &e : events) {
            out.push_back(e.kind);
        }
        return out;
    }

    GaugeSession session{bus};
    std::vector<GaugeEvent> events;
    // Runs parallel to events: the number of exchanges the gauge had seen when that event was
    // told. If the last entry equals the final traffic size, no exchange came after the event.
    std::vector<std::size_t> exchangesWhenTold;
};

TEST_F(SessionEventsTest, TheIdentificationWaitsForTheSerialNumberOrTheClose) {
    openOdd(4);
    ASSERT_TRUE(session.identify().ok());
    EXPECT_TRUE(events.empty());
    // This readout fetches the serial number, which releases the waiting identification ahead of
    // the readout's own event.
    session.readDeviceInformation(4);
    ASSERT_EQ(kinds(), (std::vector{GaugeEventKind::Identified, GaugeEventKind::InformationRead}));
    EXPECT_EQ(events[0].serialNumber, 4711);
    EXPECT_EQ(events[0].deviceType, 4);
    EXPECT_EQ(events[1].serialNumber, 4711);

    // Identified again and closed before anything tells the serial number: told without it.
    events.clear();
    // A new identification does not take over the 4711 learned before, so the close has to tell it
    // with no serial number.
    ASSERT_TRUE(session.identify().ok());
    session.close();
    ASSERT_EQ(kinds(), std::vector{GaugeEventKind::Identified});
    EXPECT_FALSE(events[0].serialNumber.has_value());
}

TEST_F(SessionEventsTest, AWriteTellsTheBytesItReplacedAndWroteAfterItsLastExchange) {
    openOdd(4);
    keepBackups();
    ASSERT_TRUE(session.identify().ok());
    // The gauge's memory must be copied before the write, since afterwards the model holds the new
    // bytes. changedPart then cuts the copy down to what a display change touches on type 4, the
    // part the event reports as before.
    GaugeMemory all;
    all.indexes.insert(gauge.model().indexes.begin(), gauge.model().indexes.end());
    all.coefficients.insert(gauge.model().coefficients.begin(), gauge.model().coefficients.end());
    const GaugeMemory held = changedPart(all, BackupItem::Display, 4);
    UnitConfigurationWrite c;
    c.minutes = 30;
    ASSERT_FALSE(session.writeUnitConfiguration(4, c).has_value());

    ASSERT_EQ(kinds(), (std::vector{GaugeEventKind::Identified, GaugeEventKind::UnitsWritten}));
    const GaugeEvent &written = events[1];
    EXPECT_EQ(written.serialNumber, 4711);  // asked before the change
    ASSERT_TRUE(written.before && written.after);
    EXPECT_EQ(written.before->memory, held);
    EXPECT_EQ(written.after->memory, displayMemoryOf(4, c));
    EXPECT_FALSE(written.before->tarnText.isEmpty());  // a whole display configuration
    EXPECT_EQ(exchangesWhenTold.back(), gauge.traffic().size());
    EXPECT_EQ(written.code, 0);
}

TEST_F(SessionEventsTest, ADeclinedOrFailedChangeTellsNoAfter) {
    openOdd(8);
    keepBackups(false);
    ASSERT_TRUE(session.identify().ok());
    // A refusal comes back as an error, so a value here means that nothing was written. Its step
    // is kDeclinedStep instead of the name of a request.
    ASSERT_TRUE(session.writeLeakStopTime(60).has_value());
    ASSERT_EQ(events.back().kind, GaugeEventKind::LeakStopTime);
    EXPECT_EQ(events.back().step, QLatin1String(GaugeSession::kDeclinedStep));
    EXPECT_FALSE(events.back().after.has_value());
    EXPECT_TRUE(events.back().before.has_value());  // what it would have replaced was read
}

TEST_F(SessionEventsTest, ARestoreIsOneEventOfEverythingItWroteBack) {
    openOdd(8);
    keepBackups();
    ASSERT_TRUE(session.identify().ok());
    // Covers two adjust coefficients and the leak stop time, which have write procedures of their
    // own. Restored together they must give one Restore event and no event for each part.
    GaugeBackup backup;
    backup.deviceType = 8;
    backup.serialNumber = 4711;
    backup.held.coefficients = {{Coefficient::AdjustZero, SingleBits(0.5F)},
                                {Coefficient::AdjustGain, SingleBits(2.0F)}};
    // 90 seconds, high byte first. The gauge held 0x0E 0x10 (3600) followed by 0x33 0x44 0x55, so
    // the comparison also shows that the three bytes after the time are reported as they were and
    // restored as the backup has them.
    backup.held.indexes = {{ConfigIndex::LeakStopTime, {0, 90, 0, 0, 0}}};
    QStringList differences;
    ASSERT_FALSE(session.restoreBackup(backup, differences).has_value());
    ASSERT_EQ(kinds(), (std::vector{GaugeEventKind::Identified, GaugeEventKind::Restore}));
    ASSERT_TRUE(events[1].after.has_value());
    EXPECT_EQ(events[1].after->memory, backup.held);
    ASSERT_TRUE(events[1].before.has_value());
    EXPECT_EQ(events[1].before->memory.coefficients.at(Coefficient::AdjustZero), 0xFFFFFFFFU);
    EXPECT_EQ(events[1].before->memory.indexes.at(ConfigIndex::LeakStopTime),
              (std::array<std::uint8_t, 5>{0x0E, 0x10, 0x33, 0x44, 0x55}));
    EXPECT_EQ(exchangesWhenTold.back(), gauge.traffic().size());
}

TEST(GaugeMemoryText, ReadsBackWhatItWrites) {
    // Uses the ends of the ranges, 255 for a byte and 0xFFFFFFFF for a coefficient, and an index
    // of zeros, which must not vanish from the text.
    const GaugeMemory memory{{{2, {1, 2, 3, 4, 255}}, {17, {0, 0, 0, 0, 0}}}, {{80, 0x3F800000U}, {115, 0xFFFFFFFFU}}};
    EXPECT_EQ(memoryOfText(memoryText(memory)), memory);
    // In turn: a byte too few, a byte above 255, seven hex digits instead of eight, and a key that
    // is neither an index nor a coefficient. Each must void the whole text.
    for (const char *bad : {"Index2=1 2 3 4", "Index2=1 2 3 4 256", "Coefficient80=3f80000", "Kind=1"}) {
        EXPECT_FALSE(memoryOfText(QString::fromLatin1(bad)).has_value()) << bad;
    }
}

}  // namespace
